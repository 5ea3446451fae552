#pragma once
// What the connect sequence (board/ConnectSequence.h) needs from the window: IConnectView
// (controls, dialogs, progress), IConnectHost (the machine runtime) and ConnectEnvironment
// (what it reaches outside the board link). The window implements the two interfaces
// (ui/views/ConnectViewAdapter, ConnectHostAdapter); tests fake them.

#include <wx/arrstr.h>
#include <wx/string.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "core/MessageKind.h"
#include "platform/NetInterfaces.h"

// --- What the sequence needs from the window -------------------------------------------------

// Boxes are asked for by their kind (core/MessageKind.h); answers are the toolkit's (wxYES,
// wxNO, wxOK, wxCANCEL from wx/defs.h).
// UI thread only (the attempt's worker reaches it through UiThreadConnectView).
class IConnectView {
  public:
    virtual ~IConnectView() = default;

    // --- Connect button and banner ---
    // `connectButton` label Tr("button.connecting") when `relabelButton`; bannerText set to
    // "banner.connecting" with SetLabelTr.
    virtual void ShowConnecting(bool relabelButton) = 0;
    // The success end: `connectButton` label Tr("button.disconnect_spaced") on
    // ThemePalette::StateGreen; bannerText := TrFormat("banner.connected_firmware", major,
    // minor); blinking of the "banner" entries stopped. With a `blockedBannerKey` (connected
    // without the session this PC requires: BlockedKeyTextsFor's banner of the signing-key
    // outcome, such as "banner.motion_blocked_key" when it refused the board's signing key or
    // "banner.motion_blocked_hello" when a board with a pinned key answered no hello) the button
    // reads Tr("button.disconnect_blocked") on StateRed and the banner that text.
    virtual void ShowConnected(unsigned fwMajor, unsigned fwMinor,
                               const char* blockedBannerKey) = 0;
    // The failure end: `connectButton` label Tr("button.connect_spaced"); bannerText emptied.
    virtual void ShowConnectFailed() = 0;
    // The disconnect: blinking of "btnRun", "btnPause" and "banner" stopped; `runButton` label
    // Tr("button.run") on StateGreen; output-1 button on Accent; `bannerPanel` (200, 200, 200);
    // `connectButton` Tr("button.connect_spaced") on Accent; `pauseButton` disabled, label
    // Tr("button.pause"), system button face; bannerText emptied; each repainted.
    virtual void ShowDisconnected() = 0;

    // --- Settings tab ---
    // `ipEntry` := FormatIPv4(address) (board/BoardAddress.h), `portEntry` := "%u" of the port.
    virtual void ShowBoardAddress(uint32_t address, uint16_t port) = 0;
    // `serialNumberEntry` and `firmwareVersionEntry`.
    virtual void ShowBoardIdentity(const wxString& serialNumber, const wxString& firmware) = 0;
    // After a sync: `axisChoice` on its first item (X) with X's values shown ("%.3f" steps,
    // "%.1f" speed and acceleration, in display units), `inputChoice` on its first item when it
    // has no selection with its two check boxes, `junctionDeviationEntry` := FormatLength(.., 3).
    virtual void RefreshSyncedSettings() = 0;

    // --- Dialogs ---
    // Through the message-box wrapper (`ShowMessageBox`): in self-test mode it answers by
    // itself. Keys are translated by the window.
    virtual int ShowMessageBox(const wxString& messageKey, const wxString& captionKey,
                               MessageKind kind) = 0;
    // A message box shown directly with ready texts: it waits for an operator in every mode.
    virtual int ShowMessageDirect(const wxString& message, const wxString& caption,
                                  MessageKind kind) = 0;
    // A single-choice list with the main window as parent and the first line preselected; the
    // chosen index, or -1 when cancelled.
    virtual int ChooseOne(const wxString& message, const wxString& caption,
                          const wxArrayString& choices) = 0;
    virtual void SetBusyCursor(bool busy) = 0;
    // Logs under "AVISO" and raises a warning for the operator (core WarnAndLog).
    virtual void WarnAndLog(const wxString& text) = 0;

    // --- Firmware page ---
    // File dialog titled Tr("caption.update_firmware"), wildcard
    // "Firmware (*.bin;*.trq)|*.bin;*.trq", existing files only; empty when cancelled.
    virtual wxString ChooseFirmwareFile() = 0;
    // A modal progress dialog: title Tr("caption.update_firmware"), this message, maximum 100,
    // can abort, shows the elapsed time.
    virtual void BeginProgress(const wxString& message) = 0;
    // Updates the dialog; false once the operator pressed Cancel.
    virtual bool UpdateProgress(int percent, const wxString& text) = 0;
    virtual void EndProgress() = 0;
    // SetLabelTr(bannerText, "banner.ota_rebooting").
    virtual void ShowFirmwareRebooting() = 0;

    // --- Serial reset box ---
    // The selected item of `resetPortChoice`, or empty without a selection.
    virtual wxString SelectedResetPort() = 0;
    // `bannerPanel` (200, 200, 200); bannerText := " Reset por serie enviado (<port>) —
    // reconecta " in black; `startLineEntry` := "0"; the preview repainted.
    virtual void ShowSerialResetDone(const wxString& port) = 0;
};

// The machine runtime as the connect sequence sees it. UI thread only (the attempt's worker
// reaches it through UiThreadConnectHost).
class IConnectHost {
  public:
    virtual ~IConnectHost() = default;

    virtual bool Connected() const = 0;
    virtual void SetConnected(bool connected) = 0;
    // The process-wide self-test flag: connect saves nothing and the discovery is skipped.
    virtual bool SelfTestMode() const = 0;

    // A job is running (run set, reversing included) or paused.
    virtual bool JobRunning() const = 0;
    virtual bool JobPaused() const = 0;
    // Any of the three outputs on, or the spindle commanded above 0.
    virtual bool OutputsOn() const = 0;
    // The firmware update's refusal: run, paused or pausePend set, E-stop active or latched, a
    // limit active, the software E-stop latch, or output 1 on.
    virtual bool MachineBusyForFirmware() const = 0;

    // The disconnect's clearing: the run flags (feedEnable, pausePend, resumePend, stopPend,
    // resetPend, run, paused, stop, the reverse flags), the output-1 and probe-input states,
    // boardJogging and the held jog key; under the program lock the segment list emptied, the
    // segment-number map cleared, send position and last sent segment number 0.
    virtual void ClearRunState() = 0;
    // After a serial reset: the run flags as above, softEStopLatch and the held jog key;
    // currentLine and startLine 0; the segment list as above; the planning thread joined. The
    // link stays open and `connected` is not touched.
    virtual void ClearRunStateAfterSerialReset() = 0;

    // MachineRuntime::StartThreads: the status thread, then the feed thread.
    virtual void StartThreads() = 0;
    // MachineRuntime::StopThreads (feed, then status), then joins the planning thread.
    virtual void StopThreads() = 0;
    // Copies the store's axis snapshot into the planner's axis limits.
    virtual void RefreshPlannerAxisLimits() = 0;
    // MyFrame::SaveSettings; false when nothing was written.
    virtual bool SaveSettings() = 0;
    // The stored feed override, percent.
    virtual uint16_t FeedOverridePercent() const = 0;
};

// What the sequence reaches outside the board link. Tests replace each part so that no probe
// ever leaves this machine and no real serial port is opened.
struct ConnectEnvironment {
    std::function<std::vector<IPv4Interface>()> interfaces = EnumerateIPv4Interfaces;
    // The serial ports to query when the discovery finds nothing (ListComPorts).
    std::function<wxArrayString()> serialPorts;
    // The discovery report, replaced at each discovery. In the working folder: the program's
    // own folder is read-only once installed.
    wxString discoverReportPath = "discover_log.txt";
    int discoveryCollectMs = 900;
    // Queues a call to the UI thread (callable from any thread). With it a connect attempt runs
    // on a worker of its own (the window); without it on the calling thread (tests).
    std::function<void(std::function<void()>)> postToUi;
};
