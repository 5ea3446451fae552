#pragma once
// The feed carried from one program build to the next (per-minute or per-revolution mode and the
// feed of each mode). Run control copies the process-wide values into one before a build and
// writes them back afterwards, so the feed in force at the end of a program stays in force.

#include <cstdint>

struct FeedState {
    int32_t perRevMode = 0;     // 0 per minute (G94), 1 per revolution (G95)
    double feedMmMin = 10.0;    // mm/min
    double feedPerRevMm = 1.0;  // mm per spindle revolution
};
