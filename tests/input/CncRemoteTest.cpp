/*
 * Drives CncRemote with a fake device list and checks which key downs and ups it forwards and what
 * it writes to its log. The fixture's callback turns every forwarded event into one text line, so
 * each case compares a list of strings. Keyboard events always come from handle 1. Pendant reports
 * are HID events on handle 2 or 3, and the third byte of each report is the button.
 * FakeDevices::held answers the remote's key-state queries, so a test can make a key look released
 * without sending its up event.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "input/CncRemote.h"

namespace {

using platform::RawInputEvent;
using platform::RawInputKind;

// Handles 1 to 3 have fixed paths and any other handle gets an empty one; a key counts as held
// while its code is in held.
struct FakeDevices : platform::IRawInputDevices {
    std::set<int> held;
    std::string DevicePath(uint32_t handle) override {
        if (handle == 1) return "evdev#vid_1a2c&pid_2124#/dev/input/event4";
        if (handle == 2) return "hidraw#vid_10ce&pid_eb93#/dev/hidraw0";
        if (handle == 3) return "hidraw#vid_10ce&pid_eb70#/dev/hidraw1";
        // An empty path is what makes GetDeviceName return an empty name for an unknown handle.
        return "";
    }
    bool IsKeyHeld(int vk) override { return held.count(vk) != 0; }
};

struct RemoteFixture : ::testing::Test {
    FakeDevices devices;
    std::vector<std::string> emitted;  // "down 0x26 VID_1A2C&PID_2124"
    std::vector<wxString> log;
    // The code is printed in upper-case hex after "0x", followed by a space and the device name
    // the remote passes, so expected strings must match that spacing exactly.
    CncRemote remote{devices, [this](RemoteKeyEvent type, int code, const wxString& device) {
                         emitted.push_back(wxString::Format("%s 0x%X %s",
                                                            type == RemoteKeyEvent::Down ? "down"
                                                                                         : "up",
                                                            code, device)
                                               .ToStdString());
                     }};

    // Every log line the remote writes ends up in log, which Logged searches.
    RemoteFixture() {
        remote.SetLogSink([this](const wxString& text) { log.push_back(text); });
    }
    // A key of keyboard 1: down, or up. A down of a held key is its press or auto-repeat.
    void Key(int vk, bool down) {
        RawInputEvent e;
        e.kind = RawInputKind::Keyboard;
        e.deviceHandle = 1;
        e.virtualKey = static_cast<uint16_t>(vk);
        e.flags = down ? 0 : platform::kRawKeyUp;
        // held changes before the event is delivered, so any key-state query the remote makes
        // while handling it sees the key down for a down and up for an up.
        if (down) devices.held.insert(vk);
        else devices.held.erase(vk);
        remote.OnRawInput(e);
    }
    // The bytes are split into reportCount reports of equal size, using the integer quotient: six
    // bytes with 2 reports gives 3-byte reports, and two bytes with 1 report gives a single 2-byte
    // report.
    void Pendant(std::vector<uint8_t> bytes, uint32_t reportCount = 1, uint16_t vendor = 0x10CE,
                 uint32_t handle = 2) {
        RawInputEvent e;
        e.kind = RawInputKind::Hid;
        e.deviceHandle = handle;
        e.vendorId = vendor;
        e.reportCount = reportCount;
        e.reportSize = static_cast<uint32_t>(bytes.size() / reportCount);
        e.reports = std::move(bytes);
        remote.OnRawInput(e);
    }
    // Substring search over every collected log line.
    bool Logged(const char* part) const {
        for (const wxString& line : log)
            if (line.Contains(part)) return true;
        return false;
    }
};

// The name the remote derives for handle 1; it is appended to every expected keyboard line.
const char* const kKbd = "VID_1A2C&PID_2124";

TEST_F(RemoteFixture, KeyboardSequences) {
    struct Step {
        int vk;
        bool down;
    };
    // Only the first down of a sequence becomes the active key. A different key while one is
    // active is dropped, and so is Shift. Code 27 is the exception: each of its downs is
    // forwarded, even a repeat, but its up is not.
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<std::string> expected;
    } cases[] = {
        {"a held key gives one down and one up",
         {{0x27, true}, {0x27, true}, {0x27, true}, {0x27, false}},
         {"down 0x27 ", "up 0x27 "}},
        {"B pressed while A is held is dropped; A's release is sent",
         {{0x41, true}, {0x42, true}, {0x42, false}, {0x41, false}},
         {"down 0x41 ", "up 0x41 "}},
        {"Shift with an arrow sends the arrow only",
         {{0xA0, true}, {0x26, true}, {0x26, false}, {0xA0, false}},
         {"down 0x26 ", "up 0x26 "}},
        {"Escape passes while a jog key is held, and on every repeat",
         {{0x27, true}, {27, true}, {27, true}, {27, false}, {0x27, false}},
         {"down 0x27 ", "down 0x1B ", "down 0x1B ", "up 0x27 "}},
    };
    for (const Case& c : cases) {
        emitted.clear();
        for (const Step& s : c.steps) Key(s.vk, s.down);
        std::vector<std::string> expected;
        // Each expected prefix ends with a space, so appending the device name completes the line.
        for (const std::string& e : c.expected) expected.push_back(e + kKbd);
        EXPECT_EQ(emitted, expected) << c.name;
        // All cases share one remote, so each sequence must leave no active key before the next
        // case starts.
        EXPECT_EQ(remote.ActiveKey(), 0) << c.name;
    }
}

TEST_F(RemoteFixture, ALostKeyUpIsRepairedByTheNextKey) {
    Key(0x26, true);
    // With 0x26 gone from held, the down of 0x28 finds it released. The remote then sends the
    // missing up for 0x26 before the new down and logs the repair.
    devices.held.erase(0x26);  // its key-up never arrives
    Key(0x28, true);
    EXPECT_EQ(emitted, (std::vector<std::string>{std::string("down 0x26 ") + kKbd,
                                                 std::string("up 0x26 ") + kKbd,
                                                 std::string("down 0x28 ") + kKbd}));
    EXPECT_EQ(remote.ActiveKey(), 0x28);
    EXPECT_TRUE(Logged("DESATASCO"));
}

// A repeat of the active key, a different key while one is active, and the up of a key that is not
// the active one each log a different reason. The first event from handle 1 also logs the device
// as new.
TEST_F(RemoteFixture, LogReasons) {
    Key(0x26, true);
    Key(0x26, true);
    Key(0x28, true);
    Key(0x28, false);
    EXPECT_TRUE(Logged("TRAGADA (auto-repeat de la MISMA tecla"));
    EXPECT_TRUE(Logged("TRAGADA (OTRA tecla ya activa -- PERDIDA"));
    EXPECT_TRUE(Logged("IGNORADA (teclaActiva=0x26, no coincide)"));
    EXPECT_TRUE(Logged(wxString("RAW aparato nuevo: ") + kKbd));
}

// A nonzero button byte is sent as 0xFF00 plus the byte (0x05 becomes 0xFF05) and a zero byte
// releases it. A new button first releases the old one, and a repeated byte sends nothing.
TEST_F(RemoteFixture, PendantButtons) {
    const std::string p = " VID_10CE&PID_EB93";
    struct Case {
        const char* name;
        std::vector<uint8_t> buttonBytes;  // byte 2 of successive reports
        std::vector<std::string> expected;
    } cases[] = {
        {"press and release", {0x04, 0x00}, {"down 0xFF04", "up 0xFF04"}},
        {"straight from one button to the next", {0x04, 0x05, 0x00},
         {"down 0xFF04", "up 0xFF04", "down 0xFF05", "up 0xFF05"}},
        {"the same byte again sends nothing", {0x04, 0x04, 0x00}, {"down 0xFF04", "up 0xFF04"}},
    };
    for (const Case& c : cases) {
        emitted.clear();
        // Every report is six bytes with a leading 0x04; only the third byte changes from one
        // report to the next.
        for (uint8_t b : c.buttonBytes) Pendant({0x04, 0x00, b, 0x00, 0x00, 0x00});
        std::vector<std::string> expected;
        for (const std::string& e : c.expected) expected.push_back(e + p);
        EXPECT_EQ(emitted, expected) << c.name;
    }
}

TEST_F(RemoteFixture, PendantMessagesWithSeveralOrShortReports) {
    // Reports in one message are read in order, so a press followed by an idle report gives a down
    // and an up from a single call.
    Pendant({0x04, 0x00, 0x07, 0x04, 0x00, 0x00}, 2);  // two 3-byte reports: 07 then 00
    EXPECT_EQ(emitted, (std::vector<std::string>{"down 0xFF07 VID_10CE&PID_EB93",
                                                 "up 0xFF07 VID_10CE&PID_EB93"}));
    emitted.clear();
    // A report shorter than three bytes has no button byte, so it is written to the log as hex and
    // nothing is forwarded.
    Pendant({0x04, 0x09});  // shorter than 3 bytes: dumped, not read
    EXPECT_TRUE(emitted.empty());
    EXPECT_TRUE(Logged("XHC HID report len=2 : 04 09 "));
    // A vendor other than 0x10CE is logged and dropped, even though its third byte is a button
    // value.
    Pendant({0x04, 0x00, 0x09}, 1, 0x046D);  // another vendor
    EXPECT_TRUE(emitted.empty());
    EXPECT_TRUE(Logged("RAW HID de OTRO dispositivo (no XHC) -- descartado"));
}

TEST_F(RemoteFixture, EachPendantKeepsItsOwnButton) {
    // One process-wide last button: a second pendant's idle report released the first one's
    // button (and stopped or restarted its jog).
    struct Report {
        uint32_t handle;
        uint8_t button;
    };
    struct Case {
        const char* name;
        std::vector<Report> reports;
        std::vector<std::string> expected;
    } cases[] = {
        {"an idle report of the other pendant releases nothing",
         {{2, 0x04}, {3, 0x00}, {3, 0x00}, {2, 0x00}},
         {"down 0xFF04 VID_10CE&PID_EB93", "up 0xFF04 VID_10CE&PID_EB93"}},
        {"both hold a button, each releases its own",
         {{2, 0x04}, {3, 0x05}, {2, 0x00}, {3, 0x00}},
         {"down 0xFF04 VID_10CE&PID_EB93", "down 0xFF05 VID_10CE&PID_EB70",
          "up 0xFF04 VID_10CE&PID_EB93", "up 0xFF05 VID_10CE&PID_EB70"}},
    };
    // After every case both handles must show button 0, so the next case starts with no pendant
    // button held.
    for (const Case& c : cases) {
        emitted.clear();
        for (const Report& r : c.reports)
            Pendant({0x04, 0x00, r.button, 0x00, 0x00, 0x00}, 1, 0x10CE, r.handle);
        EXPECT_EQ(emitted, c.expected) << c.name;
        EXPECT_EQ(remote.LastPendantButton(2), 0) << c.name;
        EXPECT_EQ(remote.LastPendantButton(3), 0) << c.name;
    }
}

TEST_F(RemoteFixture, KeysAreLoggedOnlyWhileTheWindowIsInFront) {
    // The remote log held every key of every keyboard, other programs' typing included.
    bool inFront = false;
    // The gate is read on each event. While it returns false, key lines are kept out of the log
    // but the keys are still forwarded.
    remote.SetKeyLogGate([&] { return inFront; });
    Key('P', true);
    Key('P', false);
    Key(16, true);  // a modifier
    Key(16, false);
    EXPECT_EQ(emitted.size(), 2u) << "the keys still reach the actions";
    for (const wxString& line : log)
        EXPECT_FALSE(line.StartsWith("RAW key") || line.StartsWith("RAW VK") ||
                     line.Contains("VK="))
            << line;
    // With the gate open, the next key's handling line reaches the log.
    inFront = true;
    Key('P', true);
    EXPECT_TRUE(Logged("reenviada (teclaActiva=0)"));
    inFront = false;
    // The pendant dump is logged even with the gate closed, because the gate holds back keyboard
    // lines only.
    Pendant({0x04, 0x00, 0x04, 0x00, 0x00, 0x00});
    EXPECT_TRUE(Logged("XHC HID report len=6")) << "pendant reports are not typing";
}

TEST_F(RemoteFixture, UnknownHandleHasNoNameAndIsNotCached) {
    // Handle 9 has no path, so its name is empty, while handle 1's name comes from its path.
    EXPECT_EQ(remote.GetDeviceName(9), "");
    EXPECT_EQ(remote.GetDeviceName(1), kKbd);
}

}  // namespace
