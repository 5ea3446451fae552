#include "core/ConfigExchange.h"

#include <wx/defs.h>
#include <wx/fileconf.h>

#include "core/LogFile.h"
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

}  // namespace

bool IsSettingsFile(const wxString& path) {
    const auto file = OpenSettingsFile(path);
    return StepsOrMinusOne(*file, "/Motion/XStepsPerMm") > 0 &&
           StepsOrMinusOne(*file, "/Motion/YStepsPerMm") > 0;
}

void BackupSettingsAtStart(SettingsFileOps& files) {
    if (!files.Exists(kSettingsFile))
        return;
    if (IsSettingsFile(kSettingsFile)) {
        CopyThroughTemp(files, kSettingsFile, kSettingsBackupFile);
        return;
    }
    WarnAndLog(
        "settings.ini parece incompleto/corrupto al arrancar: NO se actualiza "
        "settings.ini.bak (se conserva la copia anterior).");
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
        CopyThroughTemp(files_, kSettingsFile, kSettingsBackupFile);
    if (!CopyThroughTemp(files_, path, kSettingsFile)) {
        Show("message.config_import_failed", wxOK | wxICON_ERROR);
        return;
    }
    store_.MarkConfigImported();
    Show("message.config_imported_restart", wxOK | wxICON_INFORMATION);
}
