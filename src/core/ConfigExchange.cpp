#include "core/ConfigExchange.h"

#include <wx/defs.h>
#include <wx/fileconf.h>

#include <fstream>
#include <iterator>
#include <string>
#include <variant>

#include "core/LogFile.h"
#include "core/SettingsKeys.h"
#include "core/SettingsStore.h"
#include "core/Translation.h"
#include "platform/NumberText.h"

namespace {

double StepsOrMinusOne(const wxFileConfig& file, const char* path) {
    wxString text;
    double value = -1;
    if (!file.Read(path, &text) || !numtext::ParseDouble(std::string(text.utf8_str()), value)) {
        return -1;
    }
    return value;
}

bool PassesSettingsTest(const SettingsFileRead& read) {
    return read.state == SettingsFileState::Ok &&
           StepsOrMinusOne(*read.config, "/Motion/XStepsPerMm") > 0 &&
           StepsOrMinusOne(*read.config, "/Motion/YStepsPerMm") > 0;
}

// How many of the keys every save writes the file holds. The board address and port are left
// out: a save writes them only while both are set.
int WrittenKeysHeld(const wxFileConfig& file) {
    int held = 0;
    for (const SettingKey& key : SettingsKeyTable()) {
        const auto* special = std::get_if<SpecialValue>(&key.target);
        const bool link = special != nullptr && (*special == SpecialValue::BoardAddress ||
                                                 *special == SpecialValue::BoardPort);
        if (key.role == KeyRole::Saved && !link && file.HasEntry(key.path))
            ++held;
    }
    return held;
}

bool SameContent(const wxString& a, const wxString& b) {
    auto read = [](const wxString& path) {
        std::ifstream in(std::string(path.utf8_str()), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    return read(a) == read(b);
}

}  // namespace

bool IsSettingsFile(const wxString& path) {
    return PassesSettingsTest(ReadSettingsFile(path));
}

bool BackUpSettingsFile(SettingsFileOps& files) {
    if (files.Exists(kSettingsBackupFile) && !SameContent(kSettingsFile, kSettingsBackupFile) &&
        !CopyThroughTemp(files, kSettingsBackupFile, kSettingsPreviousBackupFile)) {
        return false;
    }
    return CopyThroughTemp(files, kSettingsFile, kSettingsBackupFile);
}

StartBackup BackupSettingsAtStart(SettingsFileOps& files) {
    if (!files.Exists(kSettingsFile))
        return StartBackup::NoFile;
    const SettingsFileRead current = ReadSettingsFile(kSettingsFile);
    if (current.Damaged())
        return StartBackup::Damaged;
    if (!PassesSettingsTest(current)) {
        LogTagged("CONFIG",
                  "settings.ini sin pasos por mm de X e Y: NO se actualiza settings.ini.bak");
        return StartBackup::Kept;
    }
    const SettingsFileRead backup = ReadSettingsFile(kSettingsBackupFile);
    if (PassesSettingsTest(backup)) {
        const int held = WrittenKeysHeld(*current.config);
        const int heldByBackup = WrittenKeysHeld(*backup.config);
        if (held < heldByBackup) {
            LogTagged("CONFIG", wxString::Format("settings.ini tiene %d claves y settings.ini.bak "
                                                 "%d: se conserva settings.ini.bak",
                                                 held, heldByBackup));
            return StartBackup::Kept;
        }
        if (SameContent(kSettingsFile, kSettingsBackupFile))
            return StartBackup::BackedUp;
    }
    return BackUpSettingsFile(files) ? StartBackup::BackedUp : StartBackup::Kept;
}

ConfigExchange::ConfigExchange(SettingsStore& store, IConfigExchangeView& view,
                               SettingsFileOps& files)
    : store_(store), view_(view), files_(files) {}

void ConfigExchange::Show(const char* messageKey, long style) {
    view_.ShowMessage(Tr(messageKey), Tr("caption.config_backup"), style);
}

void ConfigExchange::ExportConfig() {
    // The file then holds the current values; when the save is refused or fails, the export
    // still copies the file as it is on disk.
    store_.SaveSettings();
    if (!files_.Exists(kSettingsFile)) {
        Show("message.config_export_failed", wxOK | wxICON_ERROR);
        return;
    }
    wxString path;
    if (!view_.ChooseFile({Tr("dialog.export_config"), kExportDefaultFile, kConfigFileFilter, true},
                          path)) {
        return;
    }
    if (CopyThroughTemp(files_, kSettingsFile, path)) {
        Show("message.config_exported", wxOK | wxICON_INFORMATION);
    } else {
        Show("message.config_export_failed", wxOK | wxICON_ERROR);
    }
}

void ConfigExchange::ImportConfig(bool jobRunningOrPaused) {
    if (jobRunningOrPaused) {
        Show("message.config_import_busy", wxOK | wxICON_WARNING);
        return;
    }
    wxString path;
    if (!view_.ChooseFile({Tr("dialog.import_config"), wxString(), kConfigFileFilter, false},
                          path)) {
        return;
    }
    if (!IsSettingsFile(path)) {
        Show("message.config_import_invalid", wxOK | wxICON_ERROR);
        return;
    }
    if (files_.Exists(kSettingsFile))
        BackUpSettingsFile(files_);
    if (!CopyThroughTemp(files_, path, kSettingsFile)) {
        Show("message.config_import_failed", wxOK | wxICON_ERROR);
        return;
    }
    store_.MarkConfigImported();
    Show("message.config_imported_restart", wxOK | wxICON_INFORMATION);
}
