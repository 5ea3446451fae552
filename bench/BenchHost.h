#pragma once
// The feed thread's side of the window for the benchmarks that stream to the simulator: M codes
// succeed, no macros, the planner limits given at construction.

#include <cstdio>

#include "machine/SessionHost.h"

class BenchHost : public ISessionHost {
  public:
    explicit BenchHost(const PlannerLimits& limits) : limits_(limits) {}
    bool ExecuteMcode(int, int) override { return true; }
    bool RunMcodeMacro(int, bool*) override { return false; }
    void MacroFallida(int) override {}
    void OnCommandSendAbort() override { std::fprintf(stderr, "feed: send aborted\n"); }
    void OnReverseSendFailed() override {}
    PlannerLimits* GetPlannerLimits(PlannerLimits* out) override {
        *out = limits_;
        return out;
    }
    void OnFeedWaitAbandoned(uint32_t, uint32_t) override {}
    void ReleaseFeedWaits() override {}

  private:
    PlannerLimits limits_;
};
