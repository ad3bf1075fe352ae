// The tool selector and the scope that lets the current tool veto or observe a state change.
//
// A StateManager is opened on the stack around an operation that changes a document's state. Only
// the outermost open scope asks the current tool, once, whether it accepts the change; when it does,
// the tool is told that the change begins, and when the last open scope closes, that it has ended.
// With no current tool (the case in this system) every change is accepted and nothing is called.
#pragma once

#include <list>

namespace Ombrix::Tinvolo::Tools {

// What the selector needs of a tool.
class ITool {
 public:
  virtual ~ITool() = default;
  // Whether the tool wants to be asked about the numbered change.
  virtual bool IsInterestedInStateChange(unsigned change) = 0;
  // Whether the tool lets the numbered change happen.
  virtual bool AcceptsStateChange(unsigned change) = 0;
  virtual void BeginStateChange(unsigned change) = 0;
  virtual void EndStateChange() = 0;
};

class CToolSelector {
 public:
  struct EnteredTool {
    ~EnteredTool() {}
  };

  class StateManager {
   public:
    // The change asked about by the argument-less AcceptStateChange.
    static constexpr unsigned kDefaultStateChange = 856;

    StateManager();
    StateManager(const StateManager&) = delete;
    StateManager& operator=(const StateManager&) = delete;
    ~StateManager();

    bool AcceptStateChange();
    bool AcceptStateChange(unsigned change);

    // Open scopes.
    static inline int sInstanceCount = 0;

   private:
    bool changeBegun = false;
    bool asked = false;
    bool accepted = true;
  };

  CToolSelector() = default;
  CToolSelector(const CToolSelector&) = delete;
  CToolSelector& operator=(const CToolSelector&) = delete;
  ~CToolSelector();

  static CToolSelector* Instance();
  static ITool* GetCurrentTool();
  ITool* operator->() const { return currentTool; }

  // Makes tool (owned from now on, may be null) the current tool; the earlier one is deleted.
  void SetCurrentTool(ITool* tool);

  static CToolSelector g_Tool;

 private:
  ITool* currentTool = nullptr;
  std::list<EnteredTool> enteredTools;
};

}  // namespace Ombrix::Tinvolo::Tools
