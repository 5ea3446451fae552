// The run state derived from the run flags, its names, the combo-fantasma line and the display
// rounding of lengths.

#include "job/RunControlTestFakes.h"
#include "job/RunState.h"

namespace runcontroltest {
namespace {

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
    for (const Case& c : cases) EXPECT_EQ(DeriveRunState(c.flags), c.state) << c.name;
}

TEST(RunState, Names) {
    const char* names[] = {"Parado",        "Corriendo", "Pausando",   "Pausado",
                           "Reanudando",    "Retrocediendo", "Parando", "Reseteando",
                           "Abortado",      "INCOHERENTE"};
    for (int i = 0; i < 10; ++i) EXPECT_STREQ(RunStateName(static_cast<RunState>(i)), names[i]);
    EXPECT_STREQ(RunStateName(static_cast<RunState>(10)), "?");
    EXPECT_STREQ(RunStateName(static_cast<RunState>(-1)), "?");
}

TEST(RunState, PhantomComboIsLoggedOncePerFlagSet) {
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
    EXPECT_EQ(phantom[0],
              "FSM: combo FANTASMA: run=0 stop=0 paused=1 pausePend=1 resumePend=0 stopPend=0 "
              "resetPend=0 reverse=0");
    EXPECT_EQ(Join(f.Fsm()).find("Parado -> INCOHERENTE"), 0u);
}

// 1.9 - 1 is just under 0.9 in binary, so 1.9 keeps its decimals.
TEST(RunState, FormatLengthValue) {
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

}  // namespace
}  // namespace runcontroltest
