/*
 * Implements IConnectHost by reading and changing the main window's runtime, run control and
 * settings. Each flag is an atomic integer holding 0 or 1. The methods only forward, so they hold
 * no state of their own.
 */
#include "ui/views/ConnectHostAdapter.h"

#include <wx/checkbox.h>
#include <wx/choicdlg.h>
#include <wx/ctrlsub.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/progdlg.h>
#include <wx/settings.h>
#include <wx/textctrl.h>
#include <wx/utils.h>
#include <chrono>
#include <mutex>
#include <thread>

#include "core/LogFile.h"
#include "core/Translation.h"
#include "ui/BlinkList.h"
#include "ui/FrameControls.h"
#include "ui/MessageBox.h"
#include "ui/MyFrame.h"
#include "ui/MyFrameViews.h"
#include "ui/TrLabel.h"
#include "ui/views/ViewHelpers.h"

bool FrameConnectHost::Connected() const { return f_.runtime.connected.load() != 0; }

void FrameConnectHost::SetConnected(bool connected) {
    f_.runtime.connected.store(connected ? 1 : 0);
    // The log header is published again after the flag changes, so it shows the new state.
    f_.PublishLogHeaderBoard();
}

bool FrameConnectHost::SelfTestMode() const { return selfTestMode; }

bool FrameConnectHost::JobRunning() const {
    return f_.runControl->BusyFor(JobUse::Motion);
}

bool FrameConnectHost::JobPaused() const { return f_.runControl->BusyFor(JobUse::Paused); }

bool FrameConnectHost::OutputsOn() const { return f_.runtime.AnyOutputOn(); }

bool FrameConnectHost::MachineBusyForFirmware() const {
    return f_.runControl->BusyForFirmwareUpdate();
}

void FrameConnectHost::ClearRunState() {
    // Drops the job, then clears the output-1 and probe-input flags and the board jogging mark.
    f_.runControl->AbandonJob();
    f_.runtime.output1On.store(0);
    f_.runtime.probeInput.store(0);
    f_.runControl->boardJogging = false;
}

void FrameConnectHost::ClearRunStateAfterSerialReset() {
    // Releases the soft e-stop latch, and joins any planning before the job is abandoned.
    f_.runControl->softEStopLatch.store(0);
    f_.runControl->JoinPlanning();
    f_.runControl->AbandonJob();
}

void FrameConnectHost::StartThreads() { f_.runtime.StartThreads(); }

void FrameConnectHost::StopThreads() {
    f_.runtime.StopThreads();
    // Runtime threads stop first, then any planning is joined.
    f_.runControl->JoinPlanning();
}

void FrameConnectHost::RefreshPlannerAxisLimits() {
    f_.settingsStore.PublishAxisLimits();
    // Axis limits are published first, then the planner's copy is taken from the machine
    // configuration.
    f_.plannerAxisLimits.StoreFromConfig(f_.runtime.machineConfig);
}

bool FrameConnectHost::SaveSettings() { return f_.SaveSettings(); }

uint16_t FrameConnectHost::FeedOverridePercent() const {
    const int32_t percent = f_.runtime.feedOverridePercent.load();
    // A negative override is reported as 0, e.g. -5 gives 0.
    return static_cast<uint16_t>(percent < 0 ? 0 : percent);
}
