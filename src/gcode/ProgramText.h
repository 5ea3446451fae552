#pragma once
// The one read of a program file: the loader (job/ProgramLoader, with its progress) and
// GcodeParser::ParseFile both read through ReadProgramFile and split the text with
// GcodeParser::ParseFileText, so a file gives the same lines whichever way it is loaded.
//
// Line ends of a file: LF, CR LF and a lone CR each end a line (a CR LF pair is one line end;
// its CR is not part of the line's text). The last line needs no line end.

#include <filesystem>
#include <functional>
#include <string>

// Reads the file whole, in binary, bytes unchanged. False when it cannot be opened or read to
// its end; `text` is then unspecified. `progress` (may be empty) is told the fraction read (0 to
// 1) after each piece of 1 MiB; when it answers false the read stops (false).
bool ReadProgramFile(const std::filesystem::path& path, std::string& text,
                     const std::function<bool(double fraction)>& progress = nullptr);
