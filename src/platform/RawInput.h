#pragma once
// Per-device keyboard and HID input, read in the background whatever window has the focus.
//
// The input logic above this layer (input/CncRemote) works on RawInputEvent records in the form
// the remote handling has always used: keyboards report Windows-style virtual-key codes
// (1..254) with a make code and a flags word whose bit 0 is set on key-up; HID devices report
// their vendor and product ids and the raw report bytes. The Linux readers (EvdevKeyboards.h,
// HidrawPendant.h, RawInputPump.h) translate evdev key codes and hidraw reports into it.
//
// A device handle is a small number that names one opened device for as long as it stays
// plugged in; it is never reused within a run.

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

enum class RawInputKind : uint8_t { Keyboard = 1, Hid = 2 };

struct RawInputEvent {
    RawInputKind kind = RawInputKind::Keyboard;
    uint32_t deviceHandle = 0;
    // Keyboard.
    uint16_t virtualKey = 0;
    uint16_t makeCode = 0;       // the device's own key code (evdev KEY_*)
    uint16_t flags = 0;          // kRawKeyUp set on release
    // HID.
    uint16_t vendorId = 0, productId = 0;
    uint32_t reportSize = 0, reportCount = 0;  // reports holds reportSize x reportCount bytes
    std::vector<uint8_t> reports;
};

inline constexpr uint16_t kRawKeyUp = 0x0001;

// What the remote logic asks of the platform about devices and keys. Called on the UI thread;
// implementations are thread-safe against their reader thread.
class IRawInputDevices {
public:
    virtual ~IRawInputDevices() = default;
    // The device path of a handle, or "" for an unknown handle.
    virtual std::string DevicePath(uint32_t handle) = 0;
    // Whether the key with this virtual-key code is held down now on any keyboard.
    virtual bool IsKeyHeld(int virtualKey) = 0;
};

// The character the keyboard layout gives a virtual key that has no key code of its own in the
// toolkit (the punctuation keys), or 0. The layout is the US one: a reader of raw devices sees
// scan positions, not the desktop's layout.
int VirtualKeyChar(int virtualKey);

// The device nodes in `folder` whose names start with `prefix` ("event", "hidraw"), as full
// paths, sorted.
std::vector<std::string> ListDeviceNodes(const std::string& folder, const char* prefix);

}  // namespace platform
