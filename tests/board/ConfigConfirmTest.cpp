// SetConfig confirmed by reading it back: lost SetConfigs and lost read-backs are sent again until
// the board shows the configuration; a board that keeps another one, or never answers, is told
// apart from one that took it.
#include <gtest/gtest.h>

#include <string>

#include "board/ConfigConfirm.h"
#include "core/Translation.h"

namespace {

using Outcome = ConfigConfirmation::Outcome;

// A board behind a link that loses what the script says. Attempt k (from 0) loses the SetConfig
// when lostSets has 'x' at k, the read-back when lostReads has 'x' at k.
struct ScriptedBoard {
    std::string lostSets, lostReads;
    bool refuses = false;    // keeps its own configuration whatever it gets
    bool sendFails = false;  // the socket refuses every send
    MachineConfig held{};
    int sets = 0, reads = 0;

    static bool Lost(const std::string& script, int k) {
        return k < static_cast<int>(script.size()) && script[k] == 'x';
    }
    ConfigLink Link() {
        return {[this](const MachineConfig& c) {
                    if (sendFails) return false;
                    if (!Lost(lostSets, sets++) && !refuses) held = c;
                    return true;
                },
                [this](MachineConfig& out) {
                    if (Lost(lostReads, reads++)) return false;
                    out = held;
                    return true;
                }};
    }
};

MachineConfig Tuned() {
    MachineConfig c{};
    c.xStepsPerMm = 400;
    c.zMaxAccelMmS2 = 25;
    c.zDirInverted = 1;
    return c;
}

TEST(ConfigConfirm, RepeatsUntilTheBoardShowsTheConfiguration) {
    struct Case {
        const char* what;
        std::string lostSets, lostReads;
        bool refuses;
        Outcome outcome;
        int sends;
    } cases[] = {
        {"nothing lost", "", "", false, Outcome::Confirmed, 1},
        {"the SetConfig lost once", "x", "", false, Outcome::Confirmed, 2},
        {"the SetConfig lost twice", "xx", "", false, Outcome::Confirmed, 3},
        {"the read-back lost once", "", "x", false, Outcome::Confirmed, 2},
        {"SetConfig, then read-back lost", "x.", ".x", false, Outcome::Confirmed, 3},
        {"lost every time but the last", "xxxx", "", false, Outcome::Confirmed, 5},
        {"every SetConfig lost", "xxxxx", "", false, Outcome::Differs, 5},
        {"every read-back lost", "", "xxxxx", false, Outcome::NoAnswer, 5},
        {"a board that keeps its own", "", "", true, Outcome::Differs, 5},
    };
    for (const Case& c : cases) {
        ScriptedBoard board{c.lostSets, c.lostReads, c.refuses};
        const ConfigConfirmation pushed = PushConfigConfirmed(board.Link(), Tuned());
        EXPECT_EQ(c.outcome, pushed.outcome) << c.what;
        EXPECT_EQ(c.sends, pushed.sends) << c.what;
        if (c.outcome == Outcome::Confirmed) {
            EXPECT_EQ(400.0f, board.held.xStepsPerMm) << c.what;
        }
        if (c.outcome == Outcome::Differs) {
            EXPECT_EQ(board.held.xStepsPerMm, pushed.board.xStepsPerMm)
                << c.what << ": the answer is kept for the report";
        }
    }
}

TEST(ConfigConfirm, ASendThatFailsIsNotRepeated) {
    ScriptedBoard board;
    board.sendFails = true;
    const ConfigConfirmation pushed = PushConfigConfirmed(board.Link(), Tuned());
    EXPECT_EQ(Outcome::NotSent, pushed.outcome);
    EXPECT_EQ(0, pushed.sends);
    EXPECT_EQ(0, board.reads) << "nothing is read back after a send that never went out";
}

// The operator is told about a push that went out unconfirmed, with the number of sends; a
// confirmed one says nothing, and a failed send is left to the caller's own text.
TEST(ConfigConfirm, TheOperatorIsToldOnlyAboutAnUnconfirmedPush) {
    const auto saved = TranslationTable;
    TranslationTable = {{"message.config_not_confirmed", "silent %d"},
                        {"message.config_readback_differs", "differs %d"}};
    ConfigConfirmation pushed;
    pushed.sends = 5;
    const struct {
        Outcome outcome;
        const char* text;
    } cases[] = {{Outcome::Confirmed, ""},
                 {Outcome::NotSent, ""},
                 {Outcome::NoAnswer, "silent 5"},
                 {Outcome::Differs, "differs 5"}};
    for (const auto& c : cases) {
        pushed.outcome = c.outcome;
        EXPECT_EQ(wxString(c.text), UnconfirmedConfigText(pushed));
        EXPECT_EQ(*c.text == 0, UnconfirmedConfigLog(pushed).empty());
    }
    TranslationTable = saved;
}

}  // namespace
