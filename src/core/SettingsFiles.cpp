#include "core/SettingsFiles.h"

#include <wx/file.h>
#include <wx/fileconf.h>
#include <wx/filefn.h>
#include <wx/log.h>
#include <wx/wxcrt.h>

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

wxFileConfig WorkingFolderSettings() {
    return wxFileConfig(wxEmptyString, wxEmptyString, kSettingsFile, wxEmptyString,
                        wxCONFIG_USE_LOCAL_FILE | wxCONFIG_USE_RELATIVE_PATH);
}

}  // namespace

bool ReadSettingsSwitch(const char* key, bool fallback) {
    bool on = fallback;
    WorkingFolderSettings().Read(key, &on, fallback);
    return on;
}

void WriteSettingsSwitch(const char* key, bool on) {
    wxFileConfig config = WorkingFolderSettings();
    config.Write(key, on);
    config.Flush();
}
