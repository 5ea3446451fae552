#pragma once
// The background reader of every keyboard (evdev) and XHC pendant (hidraw). It runs one thread
// that waits on all open devices and hands each batch of RawInputEvents to the sink; the main
// window's sink queues them to the UI thread, where CncRemote filters them.
//
// Devices come and go: keyboards are looked for again every 2 s, so a keyboard remote plugged in
// later is read too; pendants are looked for at Start and on RequestPendantScan (the remote type
// XHC chosen in the settings). A device that disappears is closed, and the keys it held are
// released first: its keyboard keys get a key-up each and a pendant gets an all-zero report
// (no button held), so a jog started from it always stops.
//
// Threads: Start, Stop and RequestPendantScan on the UI thread; the sink and the log run on the
// pump thread; DevicePath and IsKeyHeld on any thread (under the device lock).

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/EvdevKeyboards.h"
#include "platform/HidrawPendant.h"
#include "platform/RawInput.h"

namespace platform {

class RawInputPump final : public IRawInputDevices {
public:
    using Sink = std::function<void(std::vector<RawInputEvent>)>;
    using Log = std::function<void(const std::string&)>;

    static constexpr std::chrono::milliseconds kKeyboardRescan{2000};

    // `inputFolder` and `hidrawFolder` hold the device nodes (tests pass empty folders).
    explicit RawInputPump(std::string inputFolder = "/dev/input", std::string hidrawFolder = "/dev");
    ~RawInputPump() override;
    RawInputPump(const RawInputPump&) = delete;
    RawInputPump& operator=(const RawInputPump&) = delete;

    // Opens the devices found now and starts the thread. False when the wake pipe or the thread
    // cannot be made.
    bool Start(Sink sink, Log log);
    void Stop();
    void RequestPendantScan();

    // Adds a device that is already open (tests: a pipe standing in for a device node).
    uint32_t AdoptKeyboard(std::unique_ptr<EvdevKeyboard> keyboard);
    uint32_t AdoptPendant(std::unique_ptr<HidrawDevice> pendant);

    // Keyboards open now (0: no keyboard node could be read, the usual case for a user outside
    // the `input` group).
    size_t KeyboardCount();

    std::string DevicePath(uint32_t handle) override;
    bool IsKeyHeld(int virtualKey) override;

private:
    void Run();
    void ScanKeyboardsLocked();
    void ScanPendantsLocked();
    void ReadReady(const std::vector<int>& readyFds, std::vector<RawInputEvent>& out);
    void Wake();

    const std::string inputFolder_, hidrawFolder_;
    Sink sink_;
    Log log_;

    std::mutex lock_;  // the device lists and the path map
    std::map<uint32_t, std::unique_ptr<EvdevKeyboard>> keyboards_;
    std::map<uint32_t, std::unique_ptr<HidrawDevice>> pendants_;
    std::map<uint32_t, std::string> paths_;
    uint32_t nextHandle_ = 1;

    std::atomic<bool> running_{false};
    std::atomic<bool> pendantScanWanted_{false};
    int wakeFds_[2] = {-1, -1};
    std::thread thread_;
};

}  // namespace platform
