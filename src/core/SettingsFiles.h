#pragma once
// File operations of the settings store, behind an interface so that tests can make one of
// them fail and check that settings.ini survives.
//
// Paths are as given: relative names are in the working folder. None of the operations shows
// or logs anything; the callers report failures.

#include <wx/string.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class wxFileConfig;

inline constexpr const char* kSettingsFile = "settings.ini";
inline constexpr const char* kSettingsTempFile = "settings.ini.tmp";
inline constexpr const char* kSettingsBackupFile = "settings.ini.bak";
// The backup before the last one: a start that replaces settings.ini.bak moves it here first.
inline constexpr const char* kSettingsPreviousBackupFile = "settings.ini.bak.1";
// A damaged settings.ini that the operator replaced with its backup at start.
inline constexpr const char* kDamagedSettingsFile = "settings.ini.damaged";

// A settings file is a few kilobytes; anything above this is refused unread (a file of tens of
// megabytes would take minutes and gigabytes to parse).
inline constexpr std::size_t kMaxSettingsFileBytes = 1024 * 1024;

class SettingsFileOps {
  public:
    virtual ~SettingsFileOps() = default;

    // True for an existing regular file.
    virtual bool Exists(const wxString& path) = 0;
    // Deletes a file; true when it is gone afterwards.
    virtual bool Remove(const wxString& path) = 0;
    // Copies the content of `from` over `to`, replacing it. Not atomic: use CopyThroughTemp for
    // a file that must never be seen half-written.
    virtual bool Copy(const wxString& from, const wxString& to) = 0;
    // Forces the file's content to the disk (fsync), so that a rename after it never exposes
    // an empty or partial file after a power loss.
    virtual bool SyncToDisk(const wxString& path) = 0;
    // Renames `from` over `to` in one step (both in the same folder).
    virtual bool Rename(const wxString& from, const wxString& to) = 0;
};

// The real file system.
SettingsFileOps& DiskSettingsFiles();

// What reading a settings file found.
enum class SettingsFileState {
    Missing,      // no such file
    Ok,           // read whole
    Unreadable,   // exists but cannot be opened or read
    TooLarge,     // above kMaxSettingsFileBytes; not read
    NotText,      // not text in any encoding it claims (cut UTF-16, a NUL byte)
    BadLine,      // a line that is neither a group, an entry, a comment nor blank
    CutShort,     // the last line is a number entry without its line end: every file a save
                  // writes ends with one, so the number may be cut ("YStepsPerMm=40" of 400);
                  // that line is not read
    FewerKeys,    // read whole, but holds fewer of the keys every save writes than a
                  // settings.ini.bak that passes the settings-file test (cut at a line end, or
                  // keys lost): ReadSettingsAtStart only
};

struct SettingsFileRead {
    SettingsFileState state = SettingsFileState::Missing;
    std::size_t badLine = 0;  // BadLine, CutShort: the first such line, counted from 1
    int keysHeld = 0;         // FewerKeys: the saved keys the file holds,
    int keysInBackup = 0;     // and those settings.ini.bak holds
    // What could be read: for BadLine every good line, else empty unless the state is Ok.
    std::shared_ptr<const wxFileConfig> config;
    // Bytes in UTF-8 (without a UTF-16 byte-order mark): a save may copy the file as it is.
    bool utf8 = true;
    // Keys given more than once in their group: the last line is the one read.
    struct Duplicate {
        wxString path;  // "/Group/Key" as its first line spells it
        std::size_t firstLine = 0;
        std::size_t usedLine = 0;
    };
    std::vector<Duplicate> duplicates;
    // The lines the parse was given, in UTF-8, each ended by "\n" (the lines are split as the
    // toolkit's parser splits them: at LF, CR LF and a lone CR; of a key given twice only the
    // last line). Null when nothing was read.
    std::shared_ptr<const std::string> keptText;

    // A save may start from a copy of the file's bytes: read whole, UTF-8, no key given twice.
    // Else it starts from keptText, which is all of that.
    bool CopiesAsIs() const {
        return state == SettingsFileState::Ok && utf8 && duplicates.empty();
    }
    bool Damaged() const {
        return state != SettingsFileState::Missing && state != SettingsFileState::Ok;
    }
};

// Reads and parses a settings file (relative paths in the working folder). The parse is kept
// and handed out again while the file's size and modification time stay the same, so that the
// several readers at start (language, settings, backup, the switches below) read settings.ini
// once. Never shows or logs anything; toolkit asserts raised by the parser count as a bad line.
SettingsFileRead ReadSettingsFile(const wxString& path = kSettingsFile);
// settings.ini as a start reads it: ReadSettingsFile, and FewerKeys for a file read whole that
// holds fewer of the keys every save writes than a settings.ini.bak passing the settings-file
// test (a save would make such a file look as full as the backup, and the next start would
// replace the good backup with it).
SettingsFileRead ReadSettingsAtStart();
// The settings-file test: a file read whole whose "/Motion/XStepsPerMm" and
// "/Motion/YStepsPerMm" are numbers above 0.
bool PassesSettingsTest(const SettingsFileRead& read);
// The keys every save writes that `file` lacks, in save order. The board address and port are
// left out: a save writes them only while both are set.
std::vector<wxString> MissingSavedKeys(const wxFileConfig& file);
// How many of the keys every save writes `file` holds.
int SavedKeysHeld(const wxFileConfig& file);

// Writes the lines of `from` that read as settings lines to `to` in UTF-8, replacing it: the
// start of a save over a damaged file the operator let go (a file that is no text or too large
// gives an empty start).
bool CopyReadableSettingsLines(const wxString& from, const wxString& to);
// The settings-file reason for the operator: "line 12 is neither a group nor an entry", ...
wxString SettingsFileProblem(const SettingsFileRead& read);

// A switch its owner keeps straight in settings.ini of the working folder, apart from the full
// saves ("/UI/LogsTab", "/UI/MacroEditor"): read with `fallback` when absent, written and
// flushed at once. A damaged settings.ini is not written (it would lose its unreadable lines);
// false then and when the write fails.
bool ReadSettingsSwitch(const char* key, bool fallback = false);
bool WriteSettingsSwitch(const char* key, bool on);

// Where a write of settings.ini goes: "settings.ini", or for a symbolic link the file it
// points to (through every link), so that a write replaces the target through a temporary file
// in the target's own folder and the link stays a link.
wxString SettingsWritePath();

// Rewrites settings.ini: a temporary file beside its target (SettingsWritePath, the name with
// ".tmp" added) starts as the current file (its bytes when ReadSettingsFile finds it
// CopiesAsIs, else its kept lines in UTF-8; nothing without a file), `edit` changes it, and it
// is flushed, synced and renamed over the target. Whatever fails, the temporary file is removed
// and settings.ini keeps its content. The caller decides whether a damaged file may be written.
bool RewriteSettingsFile(SettingsFileOps& files, const std::function<void(wxFileConfig&)>& edit);

// Copies `from` to `to` so that `to` is either its old content or the complete copy: the copy
// goes to `to` + ".tmp", which is synced to disk and renamed over `to`. On failure the temporary
// file is removed and `to` is untouched.
bool CopyThroughTemp(SettingsFileOps& files, const wxString& from, const wxString& to);

// Opens a settings file the way every reader and writer of settings.ini does: a local file
// whose relative path is taken in the working folder (without that flag the library would look
// in the home folder), text encoding detected (UTF-8 unless a byte-order mark says otherwise),
// values as they stand (no expansion of environment variables), and no automatic write when the
// object goes away: a writer flushes explicitly and checks the result.
std::unique_ptr<wxFileConfig> OpenSettingsFile(const wxString& path);
