// The run state derived from the run flags, its names, the combo-fantasma line and the display
// rounding of lengths.

#include "job/RunControlTestFakes.h"
#include "job/RunState.h"

#include <functional>

namespace runcontroltest {
namespace {

// Each row sets two flags to fix one step of the order in which DeriveRunState checks them. From
// strongest to weakest the order is resetPend, stopPend, reverse, pausePend, resumePend, paused,
// stop and run, and no flag at all gives Parado. The exception is pausePend together with paused
// or resumePend, which is Incoherente rather than either state.
TEST(RunState, FirstMatchingFlagWins) {
    struct Case {
        const char* name;
        RunFlags flags;
        RunState state;
    } cases[] = {
        {"nothing", {}, RunState::Parado},
        {"run", {.run = true}, RunState::Corriendo},
        {"stop beats run", {.run = true, .stop = true}, RunState::Abortado},
        {"paused beats stop", {.run = true, .stop = true, .paused = true}, RunState::Pausado},
        {"resumePend beats paused", {.paused = true, .resumePend = true}, RunState::Reanudando},
        {"pausePend", {.run = true, .pausePend = true}, RunState::Pausando},
        {"pausePend with paused", {.paused = true, .pausePend = true}, RunState::Incoherente},
        {"pausePend with resumePend", {.pausePend = true, .resumePend = true},
         RunState::Incoherente},
        {"reverse beats pausePend", {.pausePend = true, .reverse = true}, RunState::Retrocediendo},
        {"stopPend beats reverse", {.stopPend = true, .reverse = true}, RunState::Parando},
        {"resetPend beats stopPend", {.stopPend = true, .resetPend = true}, RunState::Reseteando},
    };
    // The case name is streamed into the failure message, so a failing row names itself instead of
    // only showing two enum values.
    for (const Case& c : cases) EXPECT_EQ(DeriveRunState(c.flags), c.state) << c.name;
}

// Each asker's rule as the window has always had it: a reverse moves the machine with run and
// paused clear, a pausing job is no paused one.
TEST(RunState, JobHoldsTheMachineForEachUse) {
    // Each row says, for each JobUse, whether JobHolds must report the machine as held. For
    // example, a reverse alone holds Motion and Board but not Trace or Firmware, and pausePend
    // alone holds only Firmware. Stop or stopPend alone holds nothing.
    struct Case {
        const char* name;
        RunFlags flags;
        bool motion, paused, board, trace, firmware;
    } cases[] = {
        {"nothing", {}, false, false, false, false, false},
        {"run", {.run = true}, true, false, true, true, true},
        {"paused", {.paused = true}, false, true, true, true, true},
        {"reverse alone", {.reverse = true}, true, false, true, false, false},
        {"pausing alone", {.pausePend = true}, false, false, false, false, true},
        {"stopped", {.stop = true}, false, false, false, false, false},
        {"stopping alone", {.stopPend = true}, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(JobHolds(c.flags, JobUse::Motion), c.motion) << c.name;
        EXPECT_EQ(JobHolds(c.flags, JobUse::Paused), c.paused) << c.name;
        EXPECT_EQ(JobHolds(c.flags, JobUse::Board), c.board) << c.name;
        EXPECT_EQ(JobHolds(c.flags, JobUse::Trace), c.trace) << c.name;
        EXPECT_EQ(JobHolds(c.flags, JobUse::Firmware), c.firmware) << c.name;
    }
}

TEST(RunState, Names) {
    // The array must follow the enumerator order, because the loop casts each index 0 to 9 to a
    // RunState and expects the name at that index.
    const char* names[] = {"Parado",        "Corriendo", "Pausando",   "Pausado",
                           "Reanudando",    "Retrocediendo", "Parando", "Reseteando",
                           "Abortado",      "INCOHERENTE"};
    for (int i = 0; i < 10; ++i) EXPECT_STREQ(RunStateName(static_cast<RunState>(i)), names[i]);
    // Values just past either end of the enum, 10 and -1, both read as "?" rather than indexing
    // outside the names.
    EXPECT_STREQ(RunStateName(static_cast<RunState>(10)), "?");
    EXPECT_STREQ(RunStateName(static_cast<RunState>(-1)), "?");
}

// Three calls show that CheckRunStateCombo logs a phantom combination only when the flag set
// changes. The first two calls see the same paused+pausePend set and log it once. Setting run
// makes a new set and a second line, so exactly two lines are expected.
TEST(RunState, PhantomComboIsLoggedOncePerFlagSet) {
    // The fixture is abstract until TestBody is defined, so a local subclass lets this test build
    // one directly.
    struct Instance : RunControlFixture {
        void TestBody() override {}
    } f;
    f.runtime.paused = 1;
    f.runtime.pausePend = 1;
    f.rc.CheckRunStateCombo();
    f.rc.CheckRunStateCombo();
    f.runtime.run = 1;
    f.rc.CheckRunStateCombo();
    std::vector<std::string> phantom;
    for (const auto& l : f.logs)
        if (l.find("combo FANTASMA") != std::string::npos) phantom.push_back(l);
    ASSERT_EQ(phantom.size(), 2u);
    // The first phantom line lists all eight flags as 0 or 1 in a fixed order, which is what makes
    // one flag set distinguishable from another in the log.
    EXPECT_EQ(phantom[0],
              "FSM: combo FANTASMA: run=0 stop=0 paused=1 pausePend=1 resumePend=0 stopPend=0 "
              "resetPend=0 reverse=0");
    // A find result of 0 means the joined FSM trace begins with the Parado to INCOHERENTE
    // transition, so that change is the first one recorded.
    EXPECT_EQ(Join(f.Fsm()).find("Parado -> INCOHERENTE"), 0u);
}

// 1.9 - 1 is just under 0.9 in binary, so 1.9 keeps its decimals.
TEST(RunState, FormatLengthValue) {
    // The rows show a value close to a whole number reading as that number, as 1.95 gives 2.00,
    // 3.049 gives 3.00 and 0.05 gives 0.00, while 1.9 and 1.89 keep their decimals. Any other
    // value shows two decimals, and a negative that ends up at zero loses its sign, as -0.04 gives
    // "0.00".
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        {0, "0.00"},      {0.12, "0.12"},   {0.05, "0.00"},     {1.95, "2.00"},
        {1.9, "1.90"},    {1.89, "1.89"},   {12.345, "12.35"},  {-0.12, "-0.12"},
        {-1.95, "-2.00"}, {-0.04, "0.00"},  {3.049, "3.00"},    {25.4, "25.40"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatLengthValue(c.value), c.text) << c.value;
}

// Inch read-outs showed two decimals (0.01 in = 0.25 mm) and snapped 0.95 in to 1.00.
TEST(RunState, FormatShownLength) {
    // Millimetres go through FormatLengthValue with two decimals, and inches are mm / 25.4 with
    // four decimals. For example, 1000 / 25.4 = 39.370078… reads as 39.3701, and 24.13 / 25.4 =
    // 0.95 stays 0.9500 instead of snapping to a whole inch.
    struct Case {
        double mm;
        bool inches;
        const char* text;
    } cases[] = {
        {12.345, false, "12.35"},   {1.95, false, "2.00"},     // millimetres: FormatLengthValue
        {25.4, true, "1.0000"},     {24.13, true, "0.9500"},   // 0.95 in stays 0.95 in
        {0.254, true, "0.0100"},    {0.0254, true, "0.0010"},  // a thousandth shows
        {-12.7, true, "-0.5000"},   {-0.001, true, "0.0000"},  // no "-0.0000"
        {1000, true, "39.3701"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatShownLength(c.mm, c.inches), c.text) << c.mm << (c.inches ? " in" : " mm");
}

}  // namespace
}  // namespace runcontroltest

namespace runcontroltest {
namespace {

// Rig is the fixture made concrete, so each table row can build a fresh one and no condition
// carries over from an earlier row.
struct Rig : RunControlFixture {
    void TestBody() override {}
};

// What the firmware button waits for: any job activity, any safety input or latch, the torch.
TEST(RunControlRules, BusyForFirmwareUpdate) {
    // Each row sets one condition on an idle rig. Only the idle rig and output 2 on its own leave
    // the firmware update free. Run, paused and pausePend, both E-stop flags, a limit input, the
    // software E-stop latch and output 1 each make BusyForFirmwareUpdate true.
    struct Case {
        const char* name;
        std::function<void(RunControlFixture&)> set;
        bool busy;
    } cases[] = {
        {"idle", [](RunControlFixture&) {}, false},
        {"running", [](RunControlFixture& f) { f.runtime.run = 1; }, true},
        {"paused", [](RunControlFixture& f) { f.runtime.paused = 1; }, true},
        {"pausing", [](RunControlFixture& f) { f.runtime.pausePend = 1; }, true},
        {"E-stop", [](RunControlFixture& f) { f.rc.eStopActive = true; }, true},
        {"E-stop latched", [](RunControlFixture& f) { f.rc.eStopLatched = true; }, true},
        {"Z limit", [](RunControlFixture& f) { f.rc.limitActive[2] = true; }, true},
        {"software E-stop", [](RunControlFixture& f) { f.rc.softEStopLatch = 1; }, true},
        {"torch on", [](RunControlFixture& f) { f.runtime.output1On = 1; }, true},
        {"output 2 only", [](RunControlFixture& f) { f.runtime.output2On = 1; }, false},
    };
    for (const Case& c : cases) {
        Rig f;
        c.set(f);
        EXPECT_EQ(c.busy, f.rc.BusyForFirmwareUpdate()) << c.name;
    }
}

// A closed link ends the job the same way every other path does: no flag survives, the list is
// empty and a plan still being built for the old job can no longer be installed.
TEST(RunControlRules, AbandonJobClearsEveryRunFlagAndTheJob) {
    Rig f;
    f.RunningJob({runtimetest::Straight(0, 0, 10, 0), runtimetest::Straight(10, 0, 20, 0)});
    // Every pending flag, the stop and paused flags and fromReverse are set first, so the checks
    // after AbandonJob show each one cleared by it and not merely never set.
    for (std::atomic<uint8_t>* flag :
         {&f.runtime.pausePend, &f.runtime.resumePend, &f.runtime.stopPend, &f.runtime.resetPend,
          &f.runtime.paused, &f.runtime.stop, &f.runtime.reverse.fromReverse})
        flag->store(1);
    // Go starts the reverse feeding, which Feeding() must report as stopped after the job is
    // abandoned.
    f.runtime.reverse.Go();
    // The generation is read before abandoning, so a change in it shows that a plan tagged with
    // the old generation no longer matches the current job.
    const uint32_t generation = f.rc.JobGeneration();

    f.rc.AbandonJob();

    // feedEnable and run are checked here as well, although this test never stored them itself.
    for (std::atomic<uint8_t>* flag :
         {&f.runtime.feedEnable, &f.runtime.pausePend, &f.runtime.resumePend, &f.runtime.stopPend,
          &f.runtime.resetPend, &f.runtime.run, &f.runtime.paused, &f.runtime.stop,
          &f.runtime.reverse.fromReverse})
        EXPECT_EQ(0, flag->load());
    EXPECT_FALSE(f.runtime.reverse.Feeding());
    EXPECT_NE(generation, f.rc.JobGeneration());
    // The segment list is read under programLock, the same lock the fixture's program state uses
    // for its segments.
    std::lock_guard<std::mutex> lock(f.runtime.programLock);
    EXPECT_TRUE(f.runtime.segments.empty());
}

}  // namespace
}  // namespace runcontroltest
