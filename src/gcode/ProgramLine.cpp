#include "gcode/ProgramLine.h"

#include <algorithm>

std::vector<int32_t> RecordFileLines(const std::vector<ProgramLine>& lines) {
    std::vector<int32_t> out;
    if (lines.empty())
        return out;
    out.reserve(lines.size());
    const std::string* source = lines.empty() ? nullptr : lines.front().source.get();
    auto ownText = [source](const ProgramLine& line) {
        return source != nullptr && line.source.get() == source &&
               line.text.data() >= source->data() &&
               line.text.data() + line.text.size() <= source->data() + source->size();
    };
    const bool shared = std::all_of(lines.begin(), lines.end(), ownText);
    if (!shared) {
        for (size_t k = 0; k < lines.size(); ++k)
            out.push_back(static_cast<int32_t>(k + 1));
        return out;
    }
    // Only the gaps between the records' texts are read: their line ends and blank lines.
    const char* at = source->data();
    int32_t fileLine = 1;
    for (const ProgramLine& line : lines) {
        const char* start = line.text.data();
        for (; at < start; ++at) {
            if (*at == '\n' || (*at == '\r' && (at + 1 >= start || at[1] != '\n')))
                ++fileLine;
        }
        out.push_back(fileLine);
        at = std::max(at, start + line.text.size());
        // A carriage return kept at the end of a record's text (a CR LF pair parsed from memory)
        // is counted with its line feed, in the gap.
    }
    return out;
}

int ProgramLines::RecordAtFileLine(int64_t fileLine) const {
    const auto at = std::lower_bound(fileLines_->begin(), fileLines_->end(), fileLine);
    return at == fileLines_->end() ? -1 : static_cast<int>(at - fileLines_->begin());
}
