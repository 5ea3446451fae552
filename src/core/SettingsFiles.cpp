#include "core/SettingsFiles.h"

#include <wx/convauto.h>
#include <wx/debug.h>
#include <wx/file.h>
#include <wx/fileconf.h>
#include <wx/filefn.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/wxcrt.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <system_error>

#include <sys/stat.h>

#include "core/TrFormat.h"
#include "core/Translation.h"

namespace {

class DiskFiles final : public SettingsFileOps {
  public:
    bool Exists(const wxString& path) override { return wxFileExists(path); }

    bool Remove(const wxString& path) override {
        wxLogNull quiet;  // the library would raise its own error box
        if (!wxFileExists(path))
            return true;
        return wxRemoveFile(path);
    }

    bool Copy(const wxString& from, const wxString& to) override {
        wxLogNull quiet;
        return wxCopyFile(from, to, true);
    }

    bool SyncToDisk(const wxString& path) override {
        wxLogNull quiet;
        wxFile file;
        if (!file.Open(path, wxFile::read))
            return false;
        return file.Flush();  // fsync on a disk file
    }

    bool Rename(const wxString& from, const wxString& to) override {
        // wxRenameFile falls back to copy-and-delete when the rename fails, which is exactly
        // the half-written file this avoids; rename(2) replaces `to` atomically or not at all.
        return wxRename(from, to) == 0;
    }
};

}  // namespace

SettingsFileOps& DiskSettingsFiles() {
    static DiskFiles files;
    return files;
}

bool CopyThroughTemp(SettingsFileOps& files, const wxString& from, const wxString& to) {
    const wxString temp = to + ".tmp";
    if (files.Copy(from, temp) && files.SyncToDisk(temp) && files.Rename(temp, to))
        return true;
    files.Remove(temp);
    return false;
}

std::unique_ptr<wxFileConfig> OpenSettingsFile(const wxString& path) {
    wxLogNull quiet;  // a damaged line is skipped without a message box
    auto file =
        std::make_unique<wxFileConfig>(wxEmptyString, wxEmptyString, path, wxEmptyString,
                                       wxCONFIG_USE_LOCAL_FILE | wxCONFIG_USE_RELATIVE_PATH);
    file->SetExpandEnvVars(false);
    file->DisableAutoSave();
    return file;
}

namespace {

// A line the library reads without complaint: blank, a comment, "[group]" (anything may
// follow the closing bracket) or "key=value" with a key before the "=". A "/" in the key is
// no key: the library keeps the entry, but a read takes the "/" as a group path, so nothing
// can ever read it back.
bool IsSettingsLine(const wxString& raw) {
    wxString line = raw;
    line.Trim(false).Trim(true);
    if (line.empty() || line[0] == ';' || line[0] == '#')
        return true;
    if (line[0] == '[')
        return line.find(']') != wxString::npos && line.find(']') > 1;
    const size_t equals = line.find('=');
    return equals != wxString::npos && equals > 0 && line.find('/') > equals;
}

// Asserts raised while the parser runs, on this thread.
thread_local int parserAsserts = 0;
void CountParserAssert(const wxString&, int, const wxString&, const wxString&, const wxString&) {
    ++parserAsserts;
}

// Values as they stand: the library would expand "$HOME" and "%PATH%" in them.
std::shared_ptr<const wxFileConfig> ConfigFromText(const wxScopedCharBuffer& utf8) {
    wxMemoryInputStream stream(utf8.data(), utf8.length());
    wxLogNull quiet;  // a damaged line is skipped without a message box
    auto config = std::make_shared<wxFileConfig>(stream, wxConvUTF8);
    config->SetExpandEnvVars(false);
    return config;
}

std::shared_ptr<const wxFileConfig> EmptyConfig() {
    return ConfigFromText(wxScopedCharBuffer::CreateNonOwned("", 0));
}

SettingsFileRead ParseSettingsFile(const std::filesystem::path& path, std::uintmax_t size) {
    SettingsFileRead read;
    read.config = EmptyConfig();
    if (size > kMaxSettingsFileBytes) {
        read.state = SettingsFileState::TooLarge;
        return read;
    }
    std::ifstream in(path, std::ios::binary);
    std::string bytes;
    if (in) {
        // At most one byte beyond the limit, in case the file grew since its size was taken.
        bytes.resize(kMaxSettingsFileBytes + 1);
        in.read(bytes.data(), std::streamsize(bytes.size()));
        bytes.resize(size_t(in.gcount()));
    }
    if (!in && !in.eof()) {
        read.state = SettingsFileState::Unreadable;
        return read;
    }
    if (bytes.size() > kMaxSettingsFileBytes) {
        read.state = SettingsFileState::TooLarge;
        return read;
    }
    // The library's own decoding: UTF-8 unless a byte-order mark says otherwise (and Latin-1
    // for bytes that are not UTF-8). A cut UTF-16 file decodes to nothing.
    const wxString text =
        bytes.empty() ? wxString() : wxString(bytes.data(), wxConvAuto(), bytes.size());
    if ((!bytes.empty() && text.empty()) || text.find(wxUniChar(0)) != wxString::npos) {
        read.state = SettingsFileState::NotText;
        return read;
    }
    read.state = SettingsFileState::Ok;
    // The parser gets the good lines only: it would keep some bad ones (a key with a "/") as
    // entries that no read reaches.
    wxString good;
    good.reserve(text.length());
    size_t lineNumber = 0;
    for (size_t start = 0; start <= text.length();) {
        size_t end = text.find('\n', start);
        if (end == wxString::npos)
            end = text.length();
        ++lineNumber;
        const wxString line = text.substr(start, end - start);
        if (IsSettingsLine(line)) {
            good += line;
            good += '\n';
        } else if (read.badLine == 0) {
            read.badLine = lineNumber;
        }
        start = end + 1;
    }

    parserAsserts = 0;
    const wxAssertHandler_t previous = wxSetAssertHandler(CountParserAssert);
    read.config = ConfigFromText(good.utf8_str());
    wxSetAssertHandler(previous);
    if (parserAsserts > 0 && read.badLine == 0)
        read.badLine = lineNumber;  // the parser itself objected; no line of its own to show
    if (read.badLine != 0)
        read.state = SettingsFileState::BadLine;
    return read;
}

// Which file version a parse belongs to. Every writer of settings.ini renames a new file over
// it, so the file number changes even when size and time (coarse on some file systems) do not.
struct FileVersion {
    std::string path;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    long long modifiedNs = 0;
    bool operator==(const FileVersion&) const = default;
};

struct KeptParse {
    std::mutex lock;
    FileVersion version;
    SettingsFileRead read;
};
KeptParse& Kept() {
    static KeptParse kept;
    return kept;
}

}  // namespace

SettingsFileRead ReadSettingsFile(const wxString& name) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path path = fs::absolute(fs::path(std::string(name.utf8_str())), ec);
    SettingsFileRead read;
    struct stat info {};
    if (ec || ::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        read.state = !ec && fs::exists(path, ec) ? SettingsFileState::Unreadable
                                                 : SettingsFileState::Missing;
        read.config = EmptyConfig();
        return read;
    }
    const FileVersion version{path.string(), info.st_dev, info.st_ino, info.st_size,
                              info.st_mtim.tv_sec * 1000000000LL + info.st_mtim.tv_nsec};
    KeptParse& kept = Kept();
    std::lock_guard<std::mutex> g(kept.lock);
    if (kept.read.config && kept.version == version)
        return kept.read;
    kept.read = ParseSettingsFile(path, std::uintmax_t(info.st_size));
    kept.version = version;
    return kept.read;
}

wxString SettingsFileProblem(const SettingsFileRead& read) {
    switch (read.state) {
        case SettingsFileState::Unreadable:
            return Tr("message.settings_file_unreadable");
        case SettingsFileState::TooLarge:
            return TrFormat("message.settings_file_too_large", int(kMaxSettingsFileBytes / 1024));
        case SettingsFileState::NotText:
            return Tr("message.settings_file_not_text");
        case SettingsFileState::BadLine:
            return TrFormat("message.settings_file_bad_line", int(read.badLine));
        case SettingsFileState::Missing:
        case SettingsFileState::Ok:
            break;
    }
    return wxString();
}

bool CopyReadableSettingsLines(const wxString& from, const wxString& to) {
    const SettingsFileRead read = ReadSettingsFile(from);
    std::ofstream out(std::string(to.utf8_str()), std::ios::binary | std::ios::trunc);
    if (read.state == SettingsFileState::BadLine) {
        std::ifstream in(std::string(from.utf8_str()), std::ios::binary);
        std::string line;
        while (std::getline(in, line)) {
            if (IsSettingsLine(wxString::FromUTF8(line.data(), line.size())))
                out << line << '\n';
        }
    }
    out.flush();
    return bool(out);
}

bool ReadSettingsSwitch(const char* key, bool fallback) {
    bool on = fallback;
    ReadSettingsFile().config->Read(key, &on, fallback);
    return on;
}

bool WriteSettingsSwitch(const char* key, bool on) {
    if (ReadSettingsFile().Damaged())
        return false;
    wxLogNull quiet;  // the caller reports a failure
    const std::unique_ptr<wxFileConfig> config = OpenSettingsFile(kSettingsFile);
    config->Write(key, on);
    return config->Flush();
}
