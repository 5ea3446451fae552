#include "gcode/ProgramText.h"

#include <fstream>
#include <system_error>
#include <vector>

#include "platform/LargeBlock.h"

bool ReadProgramFile(const std::filesystem::path& path, std::string& text,
                     const std::function<bool(double fraction)>& progress) {
    text.clear();
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    // The size only when the file has one (a folder or a pipe has none).
    std::error_code ec;
    const uintmax_t size = std::filesystem::file_size(path, ec);
    const bool sized = !ec && size > 0 && size < text.max_size();
    if (sized) {
        text.reserve(static_cast<size_t>(size));
        platform::AdviseHugePages(text.data(), text.capacity());  // a large program's first touch
    }
    // Pieces of 1 MiB: a progress step per piece costs nothing beside the read.
    std::vector<char> chunk(1 << 20);
    while (in.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) || in.gcount() > 0) {
        text.append(chunk.data(), static_cast<size_t>(in.gcount()));
        if (progress && !progress(sized ? double(text.size()) / double(size) : 0))
            return false;
    }
    return !in.bad() && in.eof();
}
