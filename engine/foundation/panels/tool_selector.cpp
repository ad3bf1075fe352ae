/*
 * Holds the current tool in one static selector, which owns it, and reports state changes to it.
 * The scope count is shared by all StateManagers, while the asked, accepted and begun flags belong
 * to each.
 */
#include "engine/foundation/panels/tool_selector.h"

namespace Ombrix::Tinvolo::Tools {

CToolSelector CToolSelector::g_Tool;

CToolSelector::~CToolSelector() {
  delete currentTool;
  currentTool = nullptr;
}

CToolSelector* CToolSelector::Instance() { return &g_Tool; }

ITool* CToolSelector::GetCurrentTool() { return g_Tool.currentTool; }

void CToolSelector::SetCurrentTool(ITool* tool) {
  // Without this test, setting the same tool again would delete it and keep a dangling pointer.
  if (tool == currentTool) return;
  delete currentTool;
  currentTool = tool;
}

CToolSelector::StateManager::StateManager() { ++sInstanceCount; }

CToolSelector::StateManager::~StateManager() {
  --sInstanceCount;
  if (changeBegun && sInstanceCount == 0) {
    if (ITool* tool = GetCurrentTool()) tool->EndStateChange();
  }
}

bool CToolSelector::StateManager::AcceptStateChange() { return AcceptStateChange(kDefaultStateChange); }

bool CToolSelector::StateManager::AcceptStateChange(unsigned change) {
  ITool* tool = GetCurrentTool();
  // A nested scope sees a count of 2 or more and returns its initial true. An uninterested tool
  // leaves asked false, so a later change can still be put to it.
  if (tool && sInstanceCount == 1 && !asked && tool->IsInterestedInStateChange(change)) {
    accepted = tool->AcceptsStateChange(change);
    asked = true;
    if (accepted) {
      tool->BeginStateChange(change);
      changeBegun = true;
    }
  }
  return accepted;
}

}  // namespace Ombrix::Tinvolo::Tools
