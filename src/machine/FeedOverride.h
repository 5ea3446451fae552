#pragma once
// The feed override as a factor on the programmed feed (MachineRuntime::feedOverridePercent):
// percent / 100, never below 0.01, so that a 0 % override still leaves a feed the feed field can
// divide back by (the field turns a feed the operator types into the stored one by dividing).

#include <algorithm>

inline double FeedOverrideFactor(int percent) { return std::max(percent / 100.0, 0.01); }
