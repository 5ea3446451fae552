#include "platform/DebugOutput.h"

#include <cstdio>

namespace platform {

void DebugOutput(std::string_view text) {
    // One fwrite per call: stdio locks the stream, so lines of two threads do not mix.
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

}  // namespace platform
