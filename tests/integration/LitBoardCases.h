#pragma once
// The three ways a board stands with output 1 on that a lost link or a lost session must leave
// dark: cutting (a job running), paused in a cut (held, its queue kept), idle with output 1
// switched on (no job). The tests that stop such a board run each of them.

namespace integrationtest {

enum class LitBoard { Cutting, PausedInACut, IdleLit };

struct LitBoardCase {
    const char* what;
    LitBoard at;
};

inline constexpr LitBoardCase kLitBoardCases[] = {
    {"cutting", LitBoard::Cutting},
    {"paused in a cut", LitBoard::PausedInACut},
    {"idle with output 1 on", LitBoard::IdleLit},
};

}  // namespace integrationtest
