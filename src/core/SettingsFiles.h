#pragma once
// File operations of the settings store, behind an interface so that tests can make one of
// them fail and check that settings.ini survives.
//
// Paths are as given: relative names are in the working folder. None of the operations shows
// or logs anything; the callers report failures.

#include <wx/string.h>

#include <memory>

class wxFileConfig;

inline constexpr const char* kSettingsFile = "settings.ini";
inline constexpr const char* kSettingsTempFile = "settings.ini.tmp";
inline constexpr const char* kSettingsBackupFile = "settings.ini.bak";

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

// A switch its owner keeps straight in settings.ini of the working folder, apart from the full
// saves ("/UI/LogsTab", "/UI/MacroEditor"): read with `fallback` when absent, written and
// flushed at once.
bool ReadSettingsSwitch(const char* key, bool fallback = false);
void WriteSettingsSwitch(const char* key, bool on);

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
