#pragma once
// The settings store: reads settings.ini into MachineConfig, the application values, the
// language index and the inch flag, and writes them back.
//
// A save never writes settings.ini in place. It copies the current file to "settings.ini.tmp"
// (so that keys this version does not know, and the three keys other parts write straight
// into the file, survive), updates the copy, syncs it to disk and renames it over settings.ini.
// Whatever fails, settings.ini keeps its previous content.
//
// After a configuration import (`MarkConfigImported`) no save writes settings.ini again until
// the application restarts: the imported file takes effect at the next start and must not be
// overwritten by the running values in between (a connect, for one, always saves).
//
// Threads: everything runs on the UI thread, except the two published values that worker
// threads read: the spin-up dwell (atomic; the feed thread) and the axis limits snapshot (under
// `publishedLock_`; copied by the motion side). MachineConfig is written by a load only, which
// runs before the worker threads start.

#include <wx/string.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "core/MachineConfig.h"
#include "core/SettingsFiles.h"
#include "core/SettingsKeys.h"
#include "core/SettingsView.h"

class wxFileConfig;

// The nine X, Y and Z values the planner copies from MachineConfig.
struct AxisLimitsSnapshot {
    double stepsPerMm[3] = {0, 0, 0};     // X, Y, Z
    double maxSpeedMmMin[3] = {0, 0, 0};  // mm/min
    double maxAccelMmS2[3] = {0, 0, 0};   // mm/s^2

    bool operator==(const AxisLimitsSnapshot&) const = default;
};
AxisLimitsSnapshot AxisLimitsFromConfig(const MachineConfig& config);

// How a save that could not write settings.ini tells it.
enum class SaveFailureReport {
    Warn,       // "log.ini_write_failed" through WarnAndLog: logged and shown to the operator
    LogStderr,  // logged under "AVISO" and written to stderr, no box: the close of a window that
                // goes away without an operator to answer (SIGTERM, the session ending)
};

class SettingsStore {
  public:
    explicit SettingsStore(MachineConfig& config, SettingsFileOps& files = DiskSettingsFiles());
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    // The window that shows the values; null (the start) means no controls.
    void SetView(ISettingsView* view) { view_ = view; }

    SettingsValues& Values() { return values_; }
    const SettingsValues& Values() const { return values_; }
    MachineConfig& Config() { return config_; }

    // Reads settings.ini from the working folder into the values and the controls. Without the
    // file nothing is read and no control is touched.
    void LoadSettings();
    // What a save takes from the window besides the values held. WithEntries: the probe page's
    // entries (a refused one refuses the save, with its message) and the latest texts of the
    // few entries a full save reads. HeldValues: nothing; the save of a change the operator has
    // just seen accepted (an Apply, an immediate value, a choice), which a half-typed entry
    // elsewhere must neither block nor sneak into the file.
    enum class SaveScope { WithEntries, HeldValues };
    // Writes the values to settings.ini; true when the file was replaced. False when the probe
    // values were refused, a configuration was imported since the start (with the warning
    // "message.settings_not_saved_imported", which says to restart), or the file could not be
    // written (with the warning "log.ini_write_failed", told as `report` says).
    bool SaveSettings(SaveScope scope = SaveScope::WithEntries,
                      SaveFailureReport report = SaveFailureReport::Warn);
    // Re-labels the unit-dependent labels and re-shows the length entries in display units.
    void RefreshUnitFields();
    // Reads the find-corner diameter entry into millimetres; false without the entry or when
    // its text is not a number. An entry still showing the stored value's text gives the
    // stored value itself, so an untouched entry never loses precision through its rounding.
    bool ReadLengthEntry(double& mm) const;

    // True once LoadSettings has read a settings.ini. Until then the machine values are the
    // compiled-in start values, which must not overwrite the board's own configuration.
    bool SettingsWereLoaded() const { return settingsLoaded_; }

    // How settings.ini was found by the load (Missing until a load found the file).
    SettingsFileState StartFileState() const { return startFileState_; }
    // A settings.ini that was damaged at start is not saved over (every save is refused, with a
    // log line) until the operator agrees: KeepDamagedFile(false).
    bool HoldsDamagedFile() const { return holdDamagedFile_; }
    void KeepDamagedFile(bool keep) { holdDamagedFile_ = keep; }
    // True while the last save that wrote settings.ini failed (told to the operator again
    // before the program ends).
    bool LastSaveFailed() const { return lastSaveFailed_; }

    bool ConfigImported() const { return configImported_; }
    void MarkConfigImported() { configImported_ = true; }

    // Published to worker threads.
    int SpinUpDwellMs() const { return spinUpDwellMs_.load(std::memory_order_relaxed); }
    void SetSpinUpDwellMs(int ms) { spinUpDwellMs_.store(ms, std::memory_order_relaxed); }
    AxisLimitsSnapshot AxisLimits() const;
    // Takes a new snapshot of the axis values from MachineConfig.
    void PublishAxisLimits();

  private:
    void ReadKey(const wxFileConfig& file, const SettingKey& key, uint8_t limitPair[2]);
    void RefuseValue(const wxFileConfig& file, const SettingKey& key);
    void WriteKey(wxFileConfig& file, const SettingKey& key) const;
    void ShowLoadedValues();
    void TakeLatestControlValues();
    bool WriteThroughTemp(SaveScope scope);

    MachineConfig& config_;
    SettingsFileOps& files_;
    ISettingsView* view_ = nullptr;
    SettingsValues values_;
    bool settingsLoaded_ = false;
    bool configImported_ = false;
    SettingsFileState startFileState_ = SettingsFileState::Missing;
    bool holdDamagedFile_ = false;
    bool lastSaveFailed_ = false;
    std::vector<wxString> refusedValues_;  // of the last load, for its notice

    std::atomic<int> spinUpDwellMs_{0};
    mutable std::mutex publishedLock_;
    AxisLimitsSnapshot axisLimits_;  // guarded by publishedLock_
};
