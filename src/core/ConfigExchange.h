#pragma once
// The start-up backup of settings.ini and the export and import of a configuration file.
//
// A file counts as a settings file when it holds "/Motion/XStepsPerMm" and
// "/Motion/YStepsPerMm" with values greater than 0; the backup and the import both apply this
// test. Every copy that replaces a file goes through a temporary file beside it, synced to disk
// and renamed, so settings.ini and settings.ini.bak are never left half-written.
//
// An import replaces settings.ini and marks the store: from then on no save overwrites the
// imported file, which takes effect at the next start. Nothing is reloaded.
//
// UI thread only.

#include <wx/string.h>

#include "core/MessageKind.h"
#include "core/SettingsFiles.h"

class SettingsStore;

// The texts of the export and import file dialogs.
struct ConfigFileDialog {
    wxString message;      // translated
    wxString defaultFile;  // empty: none
    wxString filter;       // "Config (*.ini)|*.ini|Todos (*.*)|*.*"
    bool save = false;     // save dialog asking before it overwrites; else an open dialog for
                           // an existing file
};

// The window side of the export and import: the file dialogs and the message boxes.
class IConfigExchangeView {
  public:
    virtual ~IConfigExchangeView() = default;
    // Shows the dialog; false when the operator cancels. No default folder.
    virtual bool ChooseFile(const ConfigFileDialog& dialog, wxString& path) = 0;
    // A plain message box on the main window, shown in every mode, also in self-test mode.
    // `kind` is Information, Warning or Error.
    virtual void ShowMessage(const wxString& text, const wxString& caption, MessageKind kind) = 0;
};

inline constexpr const char* kConfigFileFilter = "Config (*.ini)|*.ini|Todos (*.*)|*.*";
inline constexpr const char* kExportDefaultFile = "Quilm_config.ini";

// Whether the file at `path` passes the settings-file test.
bool IsSettingsFile(const wxString& path);

// Copies settings.ini over settings.ini.bak, after moving a different settings.ini.bak to
// settings.ini.bak.1 (the backup before it); false when a copy failed.
bool BackUpSettingsFile(SettingsFileOps& files);

enum class StartBackup {
    NoFile,    // no settings.ini
    BackedUp,  // settings.ini.bak holds settings.ini (copied, or already the same)
    Kept,      // settings.ini.bak kept as it was: settings.ini fails the test, or the copy
               // failed; logged, no message
    Damaged,   // settings.ini is damaged as ReadSettingsAtStart finds it (also: it holds fewer
               // of the keys a save writes than a good backup); nothing copied, the caller
               // tells the operator
};

// The start-up backup. A settings.ini that passes the test replaces settings.ini.bak; a
// damaged one never does (ReadSettingsAtStart), so a cut or partial file that a save filled up
// again cannot outrank the good backup.
StartBackup BackupSettingsAtStart(SettingsFileOps& files = DiskSettingsFiles());

// A damaged settings.ini replaced by settings.ini.bak at the operator's word: the damaged file
// is kept as settings.ini.damaged first (nothing lost), then the backup is copied over
// settings.ini (through a temporary file; a symlinked settings.ini is followed). False, with
// nothing replaced, when the backup does not pass the settings-file test or a copy fails.
bool RestoreSettingsBackup(SettingsFileOps& files = DiskSettingsFiles());

class ConfigExchange {
  public:
    ConfigExchange(SettingsStore& store, IConfigExchangeView& view,
                   SettingsFileOps& files = DiskSettingsFiles());

    // The export button: saves, then copies settings.ini to a file the operator chooses.
    void ExportConfig();
    // The import button: replaces settings.ini with a settings file the operator chooses, after
    // backing the current one up. Refused while a program runs or is paused, and for a file
    // that is damaged (the reason named) or lacks any key a save writes (the keys named).
    void ImportConfig(bool jobRunningOrPaused);

  private:
    void Show(const char* messageKey, MessageKind kind);
    void ShowText(const wxString& text, MessageKind kind);

    SettingsStore& store_;
    IConfigExchangeView& view_;
    SettingsFileOps& files_;
};
