/*
 * Tests the scopes that ask the current tool before a state change, the timers, and the listeners
 * that forward new values of global sources through a table of hooks. The current tool, the count
 * of open scopes, the hook table and the sources are all global. Tests therefore install what they
 * need through scoped helpers or write the old values back, because anything left behind would
 * alter the tests that follow.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/foundation/databinding/static_sources.h"
#include "engine/foundation/panels/bound_listeners.h"
#include "engine/foundation/panels/timer.h"
#include "engine/foundation/panels/tool_selector.h"
#include "engine/foundation/toolbox/fixed_math.h"

namespace {

using Ombrix::Tinvolo::Tools::CToolSelector;
using Ombrix::Tinvolo::Tools::ITool;

struct ToolLog {
  std::vector<std::string> calls;
};

class FakeTool : public ITool {
 public:
  // The two flags are fixed answers. Each question is logged before it is answered, so the log
  // shows what was asked and in which order.
  FakeTool(ToolLog* log, bool interested, bool accepts) : log(log), interested(interested), accepts(accepts) {}
  bool IsInterestedInStateChange(unsigned change) override {
    log->calls.push_back("interested " + std::to_string(change));
    return interested;
  }
  bool AcceptsStateChange(unsigned change) override {
    log->calls.push_back("accept " + std::to_string(change));
    return accepts;
  }
  void BeginStateChange(unsigned change) override { log->calls.push_back("begin " + std::to_string(change)); }
  void EndStateChange() override { log->calls.push_back("end"); }

 private:
  ToolLog* log;
  bool interested;
  bool accepts;
};

// Installs a tool for one test and removes it afterwards.
class WithTool {
 public:
  // The tool writes to the log, so tests declare the log first and it outlives this object.
  WithTool(ToolLog* log, bool interested, bool accepts) {
    CToolSelector::Instance()->SetCurrentTool(new FakeTool(log, interested, accepts));
  }
  ~WithTool() { CToolSelector::Instance()->SetCurrentTool(nullptr); }
};

TEST(StateManager, WithoutAToolEveryChangeIsAccepted) {
  ASSERT_EQ(CToolSelector::GetCurrentTool(), nullptr);
  EXPECT_EQ(CToolSelector::Instance(), &CToolSelector::g_Tool);
  {
    // An open scope raises the count by one and lowers it on closing. Back at 0, the next scope is
    // the outermost again.
    CToolSelector::StateManager scope;
    EXPECT_EQ(CToolSelector::StateManager::sInstanceCount, 1);
    EXPECT_TRUE(scope.AcceptStateChange());
  }
  EXPECT_EQ(CToolSelector::StateManager::sInstanceCount, 0);
}

TEST(StateManager, OnlyTheOutermostScopeAsksAndOnlyTheLastReportsTheEnd) {
  ToolLog log;
  WithTool tool(&log, true, true);
  {
    CToolSelector::StateManager outer;
    EXPECT_TRUE(outer.AcceptStateChange());
    EXPECT_TRUE(outer.AcceptStateChange());  // asked once only
    {
      CToolSelector::StateManager inner;
      EXPECT_EQ(CToolSelector::StateManager::sInstanceCount, 2);
      // The inner scope answers from the decision already made, so its 12 does not reach the tool.
      EXPECT_TRUE(inner.AcceptStateChange(12));
    }
    // Without an argument, AcceptStateChange() passes 856. There is no "end" yet: the inner scope
    // has closed, but the outer one is still open.
    EXPECT_EQ(log.calls, (std::vector<std::string>{"interested 856", "accept 856", "begin 856"}));
  }
  EXPECT_EQ(log.calls.back(), "end");
  EXPECT_EQ(log.calls.size(), 4u);
}

TEST(StateManager, ARefusalIsKeptAndNothingBegins) {
  ToolLog log;
  WithTool tool(&log, true, false);
  {
    CToolSelector::StateManager scope;
    // The second call gets the stored refusal instead of a new question. As no begin was sent,
    // closing the scope sends no end.
    EXPECT_FALSE(scope.AcceptStateChange(7));
    EXPECT_FALSE(scope.AcceptStateChange(7));
  }
  EXPECT_EQ(log.calls, (std::vector<std::string>{"interested 7", "accept 7"}));
}

TEST(StateManager, AnUninterestedToolIsNotAsked) {
  ToolLog log;
  WithTool tool(&log, false, false);
  {
    CToolSelector::StateManager scope;
    // Lack of interest counts as consent: the tool's refusal is not asked for, and no begin or end
    // follows.
    EXPECT_TRUE(scope.AcceptStateChange());
  }
  EXPECT_EQ(log.calls, std::vector<std::string>{"interested 856"});
}

TEST(StateManager, AnInnerScopeOpenedFirstDoesNotAskEither) {
  ToolLog log;
  WithTool tool(&log, true, true);
  {
    CToolSelector::StateManager outer;
    CToolSelector::StateManager inner;
    // Being outermost is not enough; the scope must also be the only one open when it asks. With
    // inner already open, both calls accept without the tool hearing of it, and as nothing began,
    // no end is sent either.
    EXPECT_TRUE(inner.AcceptStateChange());
    EXPECT_TRUE(outer.AcceptStateChange());
  }
  EXPECT_TRUE(log.calls.empty());
}

class CountingClient : public Ombrix::Tinvolo::Framework::ITimerClient {
 public:
  void Tick() override { ++ticks; }
  int ticks = 0;
};

TEST(Timer, NeverTicks) {
  CountingClient client;
  {
    // The count is read once both timers have ended, so it covers construction, StartTimer() and
    // destruction.
    Ombrix::Tinvolo::Framework::Timer timer(&client, 1000);
    Ombrix::Tinvolo::Framework::Mac::Timer platform(&client, 1);
    platform.StartTimer(1);
  }
  EXPECT_EQ(client.ticks, 0);
}

// Records what the bound listeners forward; the conversions are simple stand-ins.
struct Forwarded {
  // Each pair is in the order HSV, RGB, as UpdateCurrentColor receives them.
  std::vector<std::pair<UInt32, UInt32>> colors;
  std::vector<float> radii;
  std::vector<float> opacities;
};
// The hook lambdas capture nothing, so they reach the records through this pointer. Only one
// WithHooks may exist at a time, as its destructor resets the pointer to null.
Forwarded* gForwarded = nullptr;

class WithHooks {
 public:
  WithHooks() : saved(gBoundListenerHooks) {
    gForwarded = &forwarded;
    // Each conversion flips its own bits, so a result shows which one ran: 0x00123456 becomes
    // 0xA0123456 here, and 0x55FF8001 becomes 0x55FF800A in the next.
    gBoundListenerHooks.rgb2hsv = [](UInt32 rgb) { return rgb ^ 0xA0000000u; };
    gBoundListenerHooks.hsv2rgb = [](UInt32 hsv) { return hsv ^ 0x0000000Bu; };
    gBoundListenerHooks.UpdateCurrentColor = [](UInt32 hsv, UInt32 rgb) { gForwarded->colors.emplace_back(hsv, rgb); };
    gBoundListenerHooks.setSubstitutionRadius = [](float r) { gForwarded->radii.push_back(r); };
    gBoundListenerHooks.setSubstitutionOpacity = [](float o) { gForwarded->opacities.push_back(o); };
  }
  ~WithHooks() {
    // The saved hooks go back before the pointer is cleared, so these lambdas are out of the table
    // when gForwarded becomes null.
    gBoundListenerHooks = saved;
    gForwarded = nullptr;
  }
  Forwarded forwarded;

 private:
  BoundListenerHooks saved;
};

TEST(BoundListeners, CurrentColourSourcesForwardBothForms) {
  const UInt32 rgbBefore = g_CurrentColorRGB.getValue();
  const UInt32 hsvBefore = g_CurrentColorHSV.getValue();
  {
    WithHooks hooks;
    g_CurrentColorRGB = 0x00123456u;
    // 0x55FF8000 is the start value, and writing an equal value would notify nobody, hence the +
    // 1.
    g_CurrentColorHSV = 0x55FF8000u + 1;
    EXPECT_EQ(hooks.forwarded.colors, (std::vector<std::pair<UInt32, UInt32>>{
                                          {0xA0123456u, 0x00123456u},  // rgb2hsv(value), value
                                          {0x55FF8001u, 0x55FF800Au},  // value, hsv2rgb(value)
                                      }));
    // The old values go back only after the comparison, since these writes are forwarded as well.
    g_CurrentColorRGB = rgbBefore;
    g_CurrentColorHSV = hsvBefore;
  }
  // Without the hooks filled the listeners do nothing.
  g_CurrentColorRGB = 0x00654321u;
  g_CurrentColorRGB = rgbBefore;
}

TEST(BoundListeners, SubstitutionSourcesForwardRadiusAndOpacity) {
  WithHooks hooks;
  // The value 2 in 16.16 is 131072, and e^2 is about 7.389. The source starts at 0, so this write
  // is a change; the later write of 0 is another and gives e^0 = 1.
  subst_max_radius_log = 2 * 65536;  // ln of the radius, 16.16
  // 0x8000 / 65536 = 0.5.
  subst_opacity = 0x8000;
  subst_max_radius_log = 0;
  subst_opacity = 0;
  ASSERT_EQ(hooks.forwarded.radii.size(), 2u);
  // Compared exactly with the fixed-point result, then within a tolerance with the true value, as
  // FixExp returns whole steps of 1/65536.
  EXPECT_EQ(hooks.forwarded.radii[0], static_cast<float>(FixExp(2 * 65536)) / 65536.0f);
  EXPECT_NEAR(hooks.forwarded.radii[0], 7.389f, 0.001f);
  EXPECT_EQ(hooks.forwarded.radii[1], 1.0f);
  EXPECT_EQ(hooks.forwarded.opacities, (std::vector<float>{0.5f, 0.0f}));
}

TEST(BoundListeners, AreBoundToTheirSourcesFromProgramStart) {
  // Exactly one listener on each source: it is bound before any test runs, and a test must not
  // leave one of its own behind.
  EXPECT_EQ(g_CurrentColorRGB.changeListenerCount(), 1u);
  EXPECT_EQ(g_CurrentColorHSV.changeListenerCount(), 1u);
  EXPECT_EQ(subst_max_radius_log.changeListenerCount(), 1u);
  EXPECT_EQ(subst_opacity.changeListenerCount(), 1u);
}

}  // namespace
