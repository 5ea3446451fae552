// Fuzz target: any bytes as settings.ini. The reader must never crash, never let a toolkit
// assert through (each is counted as a bad line), and must classify the file consistently:
// a damaged file reads as nothing beyond its good lines, an oversized one is never parsed.

#include <wx/debug.h>
#include <wx/fileconf.h>
#include <wx/init.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include <unistd.h>

#include "core/SettingsFiles.h"

namespace {

void Require(bool condition) {
    if (!condition)
        __builtin_trap();
}

// Any assert that escapes the reader ends the run.
void TrapOnAssert(const wxString&, int, const wxString&, const wxString&, const wxString&) {
    __builtin_trap();
}

std::string WorkFile() {
    static const std::string path = [] {
        char folder[] = "/tmp/quilm-fuzz-settings-XXXXXX";
        Require(mkdtemp(folder) != nullptr);
        return std::string(folder) + "/settings.ini";
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static wxInitializer toolkit;
    Require(toolkit.IsOk());
    wxSetAssertHandler(TrapOnAssert);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = WorkFile();
    {
        std::FILE* file = std::fopen(path.c_str(), "wb");
        Require(file != nullptr);
        Require(size == 0 || std::fwrite(data, 1, size, file) == size);
        Require(std::fclose(file) == 0);
    }
    const SettingsFileRead read = ReadSettingsFile(wxString::FromUTF8(path));
    Require(read.config != nullptr);
    Require(read.state != SettingsFileState::Missing);
    Require((read.state == SettingsFileState::BadLine ||
             read.state == SettingsFileState::CutShort) == (read.badLine > 0));
    Require(read.state != SettingsFileState::FewerKeys);  // ReadSettingsAtStart's only
    // What a save over the file starts from exists exactly when lines were read.
    Require((read.keptText != nullptr) == (read.state == SettingsFileState::Ok ||
                                           read.state == SettingsFileState::BadLine ||
                                           read.state == SettingsFileState::CutShort));
    Require(read.state != SettingsFileState::TooLarge || size > kMaxSettingsFileBytes);
    Require(read.Damaged() == !SettingsFileProblem(read).empty());
    // Every entry the parse kept can be read back as text.
    wxString group, entry, value;
    long g = 0;
    for (bool more = read.config->GetFirstGroup(group, g); more;
         more = read.config->GetNextGroup(group, g)) {
    }
    long e = 0;
    for (bool more = read.config->GetFirstEntry(entry, e); more;
         more = read.config->GetNextEntry(entry, e)) {
        Require(read.config->Read(entry, &value));
    }
    return 0;
}
