#include "core/SettingsFiles.h"

#include <wx/convauto.h>
#include <wx/debug.h>
#include <wx/file.h>
#include <wx/fileconf.h>
#include <wx/filefn.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/wxcrt.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>

#include <sys/stat.h>

#include "core/SettingsKeys.h"
#include "core/TrFormat.h"
#include "core/Translation.h"
#include "platform/NumberText.h"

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

// Calls `each(line, number, ended)` for every line of `text` as the toolkit's parser splits it:
// at LF, at CR LF and at a lone CR (a file from an old Mac editor). Lines are counted from 1, the
// way an editor shows them; `ended` is false for a last line that has no line end. Nothing is
// called for the empty rest after a final line end.
template <class Each>
void ForEachSettingsLine(const wxString& text, Each&& each) {
    size_t number = 0;
    for (size_t start = 0; start < text.length();) {
        size_t end = text.find_first_of("\r\n", start);
        const bool ended = end != wxString::npos;
        if (!ended)
            end = text.length();
        each(text.substr(start, end - start), ++number, ended);
        if (ended && text[end] == '\r' && end + 1 < text.length() && text[end + 1] == '\n')
            ++end;
        start = end + 1;
    }
}

// An entry whose value is empty or made of the characters of a number only ("40", "17.7",
// "1e"): what is left of a number when the file was cut inside it.
bool MayBeACutNumber(const wxString& raw) {
    wxString line = raw;
    line.Trim(false).Trim(true);
    if (!IsSettingsLine(line) || line.empty() || line[0] == '[' || line[0] == ';' ||
        line[0] == '#') {
        return false;
    }
    wxString value = line.Mid(line.find('=') + 1);
    value.Trim(false);
    for (const wxUniChar c : value) {
        if (!wxString("0123456789+-.eE").Contains(wxString(c)))
            return false;
    }
    return true;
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

// Step 1 of a parse: the file's bytes, at most one beyond the limit (in case the file grew since
// its size was taken). Ok, TooLarge or Unreadable.
SettingsFileState ReadSettingsBytes(const std::filesystem::path& path, std::uintmax_t size,
                                    std::string& bytes) {
    if (size > kMaxSettingsFileBytes)
        return SettingsFileState::TooLarge;
    std::ifstream in(path, std::ios::binary);
    if (in) {
        bytes.resize(kMaxSettingsFileBytes + 1);
        in.read(bytes.data(), std::streamsize(bytes.size()));
        bytes.resize(size_t(in.gcount()));
    }
    if (!in && !in.eof())
        return SettingsFileState::Unreadable;
    if (bytes.size() > kMaxSettingsFileBytes)
        return SettingsFileState::TooLarge;
    return SettingsFileState::Ok;
}

// Step 2: the text of the bytes, with the library's own decoding: UTF-8 unless a byte-order
// mark says otherwise (and Latin-1 for bytes that are not UTF-8). A cut UTF-16 file decodes to
// nothing. Nothing when the bytes are not text.
std::optional<wxString> DecodeSettingsText(const std::string& bytes) {
    const wxString text =
        bytes.empty() ? wxString() : wxString(bytes.data(), wxConvAuto(), bytes.size());
    if ((!bytes.empty() && text.empty()) || text.find(wxUniChar(0)) != wxString::npos)
        return std::nullopt;
    return text;
}

// Step 3: whether a save may copy the bytes as they stand: UTF-8 (a UTF-16 file would be
// written back by the library in UTF-16 without its byte-order mark, which no later start can
// read).
bool CopyableAsUtf8(const std::string& bytes) {
    auto startsWith = [&](std::string_view mark) { return bytes.compare(0, mark.size(), mark) == 0; };
    const bool otherMark = startsWith("\xFF\xFE") || startsWith("\xFE\xFF") ||
                           startsWith(std::string_view("\0\0\xFE\xFF", 4));
    return !otherMark && (bytes.empty() || !wxString::FromUTF8(bytes.data(), bytes.size()).empty());
}

// Step 4: the lines the parser gets, the good ones only: it would keep some bad ones (a key
// with a "/") as entries that no read reaches. Of a key given twice in a group only the last
// line is kept, the one the parser would use. Notes the first bad or cut line and the keys
// given twice in `read`; `lastLine` is the number of the last line.
wxString KeepGoodLines(const wxString& text, SettingsFileRead& read, size_t& lastLine) {
    struct Line {
        wxString text;
        size_t number;
        wxString entry;  // "/group/key" in lower case (the library ignores the case); empty for
                         // a line that is no entry
    };
    std::vector<Line> lines;
    struct Seen {
        size_t first = 0;  // index into lines of the first and the last line of an entry
        size_t last = 0;
        wxString path;     // as the first line spells it
    };
    std::map<wxString, Seen> entries;
    std::vector<wxString> entryOrder;
    wxString group, groupAsWritten;
    ForEachSettingsLine(text, [&](const wxString& line, size_t number, bool ended) {
        lastLine = number;
        if (!ended && MayBeACutNumber(line)) {
            if (read.badLine == 0) {
                read.badLine = number;
                read.state = SettingsFileState::CutShort;
            }
            return;
        }
        if (!IsSettingsLine(line)) {
            if (read.badLine == 0)
                read.badLine = number;
            return;
        }
        wxString trimmed = line;
        trimmed.Trim(false).Trim(true);
        wxString entry;
        if (!trimmed.empty() && trimmed[0] == '[') {
            groupAsWritten = trimmed.Mid(1, trimmed.find(']') - 1).Trim(false).Trim(true);
            group = groupAsWritten.Lower();
        } else if (!trimmed.empty() && trimmed[0] != ';' && trimmed[0] != '#' &&
                   !trimmed.Contains("\\")) {
            // (A backslash quotes the next character of a key for the library, "\=" included:
            // such keys are left as they are.)
            const wxString key = trimmed.Left(trimmed.find('=')).Trim(true);
            entry = (group.empty() ? wxString() : "/" + group) + "/" + key.Lower();
            const auto [it, added] = entries.try_emplace(entry);
            if (added) {
                it->second.first = lines.size();
                it->second.path = (group.empty() ? wxString() : "/" + groupAsWritten) + "/" + key;
                entryOrder.push_back(entry);
            }
            it->second.last = lines.size();
        }
        lines.push_back({line, number, entry});
    });
    wxString good;
    good.reserve(text.length());
    for (size_t i = 0; i < lines.size(); ++i) {
        if (!lines[i].entry.empty() && entries[lines[i].entry].last != i)
            continue;  // given again further down
        good += lines[i].text;
        good += '\n';
    }
    for (const wxString& entry : entryOrder) {
        const Seen& seen = entries[entry];
        if (seen.first != seen.last)
            read.duplicates.push_back({seen.path, lines[seen.first].number, lines[seen.last].number});
    }
    return good;
}

// Step 5: the library's parse of the good lines. An assert the parser raises counts as a bad
// line (the last one: it names none).
void ParseGoodLines(const wxString& good, size_t lastLine, SettingsFileRead& read) {
    const wxScopedCharBuffer goodUtf8 = good.utf8_str();
    read.keptText = std::make_shared<const std::string>(goodUtf8.data(), goodUtf8.length());
    parserAsserts = 0;
    const wxAssertHandler_t previous = wxSetAssertHandler(CountParserAssert);
    read.config = ConfigFromText(goodUtf8);
    wxSetAssertHandler(previous);
    if (parserAsserts > 0 && read.badLine == 0)
        read.badLine = std::max<size_t>(lastLine, 1);
    if (read.badLine != 0 && read.state != SettingsFileState::CutShort)
        read.state = SettingsFileState::BadLine;
}

SettingsFileRead ParseSettingsFile(const std::filesystem::path& path, std::uintmax_t size) {
    SettingsFileRead read;
    read.config = EmptyConfig();
    std::string bytes;
    read.state = ReadSettingsBytes(path, size, bytes);
    if (read.state != SettingsFileState::Ok)
        return read;
    const std::optional<wxString> text = DecodeSettingsText(bytes);
    if (!text) {
        read.state = SettingsFileState::NotText;
        return read;
    }
    read.utf8 = CopyableAsUtf8(bytes);
    size_t lastLine = 0;
    const wxString good = KeepGoodLines(*text, read, lastLine);
    ParseGoodLines(good, lastLine, read);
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

bool PassesSettingsTest(const SettingsFileRead& read) {
    auto steps = [&](const char* path) {
        wxString text;
        double value = -1;
        if (!read.config->Read(path, &text) ||
            !numtext::ParseDouble(std::string(text.utf8_str()), value)) {
            return -1.0;
        }
        return value;
    };
    return read.state == SettingsFileState::Ok && steps("/Motion/XStepsPerMm") > 0 &&
           steps("/Motion/YStepsPerMm") > 0;
}

namespace {

bool IsSavedFileKey(const SettingKey& key) {
    const auto* special = std::get_if<SpecialValue>(&key.target);
    const bool link = special != nullptr &&
                      (*special == SpecialValue::BoardAddress || *special == SpecialValue::BoardPort);
    return key.role == KeyRole::Saved && !link;
}

}  // namespace

std::vector<wxString> MissingSavedKeys(const wxFileConfig& file) {
    std::vector<wxString> missing;
    for (const SettingKey& key : SettingsKeyTable()) {
        if (IsSavedFileKey(key) && !file.HasEntry(key.path))
            missing.push_back(key.path);
    }
    return missing;
}

int SavedKeysHeld(const wxFileConfig& file) {
    int held = 0;
    for (const SettingKey& key : SettingsKeyTable()) {
        if (IsSavedFileKey(key) && file.HasEntry(key.path))
            ++held;
    }
    return held;
}

SettingsFileRead ReadSettingsAtStart() {
    SettingsFileRead read = ReadSettingsFile(kSettingsFile);
    if (read.state != SettingsFileState::Ok)
        return read;
    const SettingsFileRead backup = ReadSettingsFile(kSettingsBackupFile);
    if (!PassesSettingsTest(backup))
        return read;
    read.keysHeld = SavedKeysHeld(*read.config);
    read.keysInBackup = SavedKeysHeld(*backup.config);
    if (read.keysHeld < read.keysInBackup)
        read.state = SettingsFileState::FewerKeys;
    return read;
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
        case SettingsFileState::CutShort:
            return TrFormat("message.settings_file_cut", int(read.badLine));
        case SettingsFileState::FewerKeys:
            return TrFormat("message.settings_file_fewer_keys", read.keysHeld, read.keysInBackup);
        case SettingsFileState::Missing:
        case SettingsFileState::Ok:
            break;
    }
    return wxString();
}

bool CopyReadableSettingsLines(const wxString& from, const wxString& to) {
    const SettingsFileRead read = ReadSettingsFile(from);
    std::ofstream out(std::string(to.utf8_str()), std::ios::binary | std::ios::trunc);
    if (read.keptText)
        out << *read.keptText;
    out.flush();
    return bool(out);
}

bool ReadSettingsSwitch(const char* key, bool fallback) {
    bool on = fallback;
    ReadSettingsFile().config->Read(key, &on, fallback);
    return on;
}

bool WriteSettingsSwitch(const char* key, bool on) {
    if (ReadSettingsAtStart().Damaged())
        return false;
    return RewriteSettingsFile(DiskSettingsFiles(),
                               [&](wxFileConfig& config) { config.Write(key, on); });
}

wxString SettingsWritePath() {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path link(kSettingsFile);
    if (!fs::is_symlink(link, ec))
        return kSettingsFile;
    const fs::path target = fs::weakly_canonical(fs::absolute(link, ec), ec);
    if (ec)
        return kSettingsFile;  // a loop of links: written as a file of its own
    return wxString::FromUTF8(target.string());
}

bool RewriteSettingsFile(SettingsFileOps& files, const std::function<void(wxFileConfig&)>& edit) {
    const wxString target = SettingsWritePath();
    const wxString temp = target + ".tmp";
    auto fail = [&] {
        files.Remove(temp);  // nothing half-written stays behind
        return false;
    };
    if (files.Exists(kSettingsFile)) {
        const SettingsFileRead read = ReadSettingsFile(kSettingsFile);
        const bool started = read.CopiesAsIs() ? files.Copy(kSettingsFile, temp)
                                               : CopyReadableSettingsLines(kSettingsFile, temp);
        if (!started)
            return fail();
    } else if (!files.Remove(temp)) {
        return false;  // a left-over temporary file would bring back stale keys
    }
    bool flushed = false;
    {
        const std::unique_ptr<wxFileConfig> file = OpenSettingsFile(temp);
        edit(*file);
        wxLogNull quiet;  // a failure is reported once, by the caller
        flushed = file->Flush();
    }
    if (!flushed || !files.SyncToDisk(temp) || !files.Rename(temp, target))
        return fail();
    return true;
}
