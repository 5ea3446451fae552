#pragma once
// Text for a developer watching the program, outside every log file: written to stderr at once
// (no buffering), from any thread.

#include <string_view>

namespace platform {

void DebugOutput(std::string_view text);

}  // namespace platform
