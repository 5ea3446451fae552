/*
 * Tests the Linux raw-input layer: how evdev key codes become virtual keys, how device paths carry
 * the ids, how an EvdevKeyboard and a HidrawDevice read events from a pipe that plays the device,
 * and how a RawInputPump delivers adopted devices' events to a callback on its own thread. Pipe
 * writes fake kernel records, Describe flattens events for comparison, and Collector gathers the
 * pump's batches under a lock. Together the tests show that held keys and buttons are released
 * when events are dropped or a device disappears.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/input.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/EvdevKeyboards.h"
#include "platform/HidrawPendant.h"
#include "platform/RawInputPump.h"

namespace {

using platform::RawInputEvent;

TEST(RawInputTest, EvdevKeysToVirtualKeys) {
    struct Case {
        const char* name;
        int code;
        bool numLock;
        int vk;
    } cases[] = {
        {"Escape", KEY_ESC, false, 27},      {"A", KEY_A, false, 'A'},
        {"M", KEY_M, false, 'M'},            {"1", KEY_1, false, '1'},
        {"0", KEY_0, false, '0'},            {"F1", KEY_F1, false, 112},
        {"F12", KEY_F12, false, 123},        {"F13", KEY_F13, false, 124},
        {"Up", KEY_UP, false, 38},           {"Page down", KEY_PAGEDOWN, false, 34},
        {"Insert", KEY_INSERT, false, 45},   {"Delete", KEY_DELETE, false, 46},
        {"left Shift", KEY_LEFTSHIFT, false, 160},
        {"right Alt", KEY_RIGHTALT, false, 165},
        {"left Windows", KEY_LEFTMETA, false, 91},
        {"Num * either way", KEY_KPASTERISK, true, 106},
        {"Num + ", KEY_KPPLUS, false, 107},  {"Num /", KEY_KPSLASH, false, 111},
        {"Num Enter is Enter", KEY_KPENTER, false, 13},
        // The keypad follows Num Lock.
        {"Num 8 off: Up", KEY_KP8, false, 38},
        {"Num 8 on", KEY_KP8, true, 104},
        {"Num 5 off: Clear", KEY_KP5, false, 12},
        {"Num 5 on", KEY_KP5, true, 101},
        {"Num 0 off: Insert", KEY_KP0, false, 45},
        {"Num . off: Delete", KEY_KPDOT, false, 46},
        {"Num . on", KEY_KPDOT, true, 110},
        {"semicolon", KEY_SEMICOLON, false, 186},
        {"a media key has none", KEY_VOLUMEUP, false, 0},
    };
    // With Num Lock off the keypad gives navigation keys and with it on gives digit keys; F1 to
    // F13 map to the consecutive numbers 112 to 124; a key with no mapping gives 0.
    for (const Case& c : cases)
        EXPECT_EQ(platform::EvdevKeyToVirtualKey(c.code, c.numLock), c.vk) << c.name;
    // VirtualKeyChar maps a virtual key back to its character and gives 0 where there is none.
    EXPECT_EQ(platform::VirtualKeyChar(186), ';');
    EXPECT_EQ(platform::VirtualKeyChar(19), 0);
}

TEST(RawInputTest, DevicePathCarriesTheIds) {
    // Vendor and product ids appear as four uppercase hex digits, and the whole path is
    // uppercased.
    EXPECT_EQ(platform::RawDevicePath("EVDEV", 0x1a2c, 0x2124, "/dev/input/event4"),
              "EVDEV#VID_1A2C&PID_2124#/DEV/INPUT/EVENT4");
}

// A non-blocking pipe whose write end plays the device: the test writes input_event records or raw
// reports into it, and the code under test reads the other end.
struct Pipe {
    int fds[2] = {-1, -1};
    Pipe() { EXPECT_EQ(::pipe2(fds, O_NONBLOCK | O_CLOEXEC), 0); }
    ~Pipe() {
        CloseWrite();
        if (fds[0] >= 0) ::close(fds[0]);
    }
    // Hands over the read end and forgets it, so the destructor won't close a descriptor the
    // reader is now using.
    int TakeRead() {
        const int fd = fds[0];
        fds[0] = -1;
        return fd;
    }
    // Closing the write end makes the reader see end of file, which these tests treat as an
    // unplugged device.
    void CloseWrite() {
        if (fds[1] >= 0) ::close(fds[1]);
        fds[1] = -1;
    }
    void Event(int type, int code, int value) {
        input_event ev{};
        ev.type = static_cast<uint16_t>(type);
        ev.code = static_cast<uint16_t>(code);
        ev.value = value;
        // One whole struct per write, so the reader only ever gets complete records.
        ASSERT_EQ(::write(fds[1], &ev, sizeof ev), static_cast<ssize_t>(sizeof ev));
    }
};

// Turns each event into "<virtual key> down" or "<virtual key> up" so whole sequences compare in
// one check.
std::vector<std::string> Describe(const std::vector<RawInputEvent>& events) {
    std::vector<std::string> out;
    for (const RawInputEvent& e : events)
        out.push_back(std::to_string(e.virtualKey) +
                      ((e.flags & platform::kRawKeyUp) ? " up" : " down"));
    return out;
}

TEST(RawInputTest, KeyboardReadsPressesRepeatsAndReleases) {
    Pipe pipe;
    platform::EvdevKeyboard keyboard(pipe.TakeRead(), "/dev/input/event9", 1, 2);
    pipe.Event(EV_KEY, KEY_KP8, 1);   // Num Lock off: Up
    pipe.Event(EV_SYN, 0, 0);
    pipe.Event(EV_KEY, KEY_KP8, 2);   // auto-repeat
    pipe.Event(EV_LED, LED_NUML, 1);  // Num Lock goes on while the key is held
    pipe.Event(EV_KEY, KEY_KP8, 0);   // the release matches the press
    pipe.Event(EV_KEY, KEY_KP8, 1);   // now a digit
    std::vector<RawInputEvent> events;
    // Read turns the queued records into events stamped with the given handle. The EV_SYN and
    // EV_LED records add no events, and the auto-repeat (value 2) counts as another down.
    ASSERT_TRUE(keyboard.Read(7, events));
    // The release after Num Lock comes on is still 38, so a release reports the key its press
    // produced instead of a fresh mapping; only the next press becomes digit 104.
    EXPECT_EQ(Describe(events),
              (std::vector<std::string>{"38 down", "38 down", "38 up", "104 down"}));
    EXPECT_EQ(events[0].deviceHandle, 7u);
    EXPECT_EQ(events[0].makeCode, KEY_KP8);
    EXPECT_EQ(keyboard.HeldKeys().count(104), 1u);
    EXPECT_EQ(keyboard.HeldKeys().count(38), 0u);
    pipe.CloseWrite();
    events.clear();
    EXPECT_FALSE(keyboard.Read(7, events)) << "end of file: the device is gone";
}

TEST(RawInputTest, ADroppedReleaseIsRepairedFromTheKeyState) {
    // A SYN_DROPPED (the kernel dropped events) could swallow a release and leave a jog running.
    struct Case {
        const char* name;
        std::vector<int> downAfterDrop;  // evdev codes the device reports down
        bool stateReadable;
        std::vector<std::string> expected;
    } cases[] = {
        {"the held keys were let go in the gap", {}, true, {"39 down", "38 down", "38 up", "39 up"}},
        {"one still down stays held", {KEY_UP}, true, {"39 down", "38 down", "39 up"}},
        {"no key state: every held key is released", {KEY_RIGHT, KEY_UP}, false,
         {"39 down", "38 down", "38 up", "39 up"}},
    };
    for (const Case& c : cases) {
        Pipe pipe;
        platform::EvdevKeyboard keyboard(pipe.TakeRead(), "/dev/input/event9", 1, 2);
        // The injected query stands in for reading the device's key bitmap, one bit per evdev
        // code: bit code % 8 of byte code / 8. Its return value says whether the state could be
        // read.
        keyboard.SetKeyStateQuery([&](std::vector<uint8_t>& bits) {
            bits.assign((KEY_MAX + 8) / 8, 0);
            for (int code : c.downAfterDrop) bits[code / 8] |= uint8_t(1u << (code % 8));
            return c.stateReadable;
        });
        pipe.Event(EV_KEY, KEY_RIGHT, 1);
        pipe.Event(EV_KEY, KEY_UP, 1);
        pipe.Event(EV_SYN, SYN_REPORT, 0);
        // After SYN_DROPPED, records up to the next SYN_REPORT are skipped, so this release of
        // KEY_RIGHT is lost and the keyboard has to repair its state from the query.
        pipe.Event(EV_SYN, SYN_DROPPED, 0);
        pipe.Event(EV_KEY, KEY_RIGHT, 0);  // the rest of the damaged packet is not read
        pipe.Event(EV_SYN, SYN_REPORT, 0);
        std::vector<RawInputEvent> events;
        ASSERT_TRUE(keyboard.Read(3, events)) << c.name;
        // Held keys that the bitmap shows as up are released and those shown down stay held; if
        // the state can't be read, every held key is released even though the bitmap lists them.
        EXPECT_EQ(Describe(events), c.expected) << c.name;
        EXPECT_EQ(keyboard.HeldKeys().count(39), 0u) << c.name;
        // After the repair the stream goes on as before.
        pipe.Event(EV_KEY, KEY_LEFT, 1);
        events.clear();
        ASSERT_TRUE(keyboard.Read(3, events)) << c.name;
        EXPECT_EQ(Describe(events), std::vector<std::string>{"37 down"}) << c.name;
    }
}

TEST(RawInputTest, ReportIdsInTheDescriptor) {
    struct Case {
        const char* name;
        std::vector<uint8_t> descriptor;
        bool numbered;
    } cases[] = {
        {"vendor page, report id 4",
         {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x04, 0x95, 0x07, 0x75, 0x08, 0x81,
          0x02, 0xC0},
         true},
        {"no report id",
         {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x95, 0x08, 0x75, 0x08, 0x81, 0x02, 0xC0},
         false},
        {"0x85 as a data byte is not an item", {0x26, 0x85, 0x00, 0x95, 0x85, 0x81, 0x02}, false},
        {"a long item's data is skipped", {0xFE, 0x02, 0x10, 0x85, 0x01, 0x81, 0x02}, false},
        {"four-byte data", {0x27, 0x85, 0x85, 0x85, 0x85, 0x85, 0x02}, true},
        {"empty", {}, false},
        {"cut short", {0x26, 0x85}, false},
    };
    // Only item prefix bytes may signal report ids. The cases check that data bytes, a long item's
    // data and four-byte data are all stepped over, and that an empty or truncated descriptor
    // counts as having none.
    for (const Case& c : cases)
        EXPECT_EQ(platform::DescriptorHasReportIds(c.descriptor.data(), c.descriptor.size()),
                  c.numbered)
            << c.name;
}

TEST(RawInputTest, ReportsWithAndWithoutReportIdReadAlike) {
    struct Case {
        const char* name;
        bool numbered;
        std::vector<uint8_t> written;
    } cases[] = {
        {"numbered: the id comes first", true, {0x04, 0x3A, 0x06, 0x00, 0x00, 0x00}},
        {"unnumbered: a 0 id byte is put in front", false, {0x3A, 0x06, 0x00, 0x00, 0x00}},
    };
    for (const Case& c : cases) {
        Pipe pipe;
        // The last argument says whether this device's reports begin with a report id.
        platform::HidrawDevice pendant(pipe.TakeRead(), "/dev/hidraw2", 0x10ce, 0xeb93,
                                       c.numbered);
        ASSERT_EQ(::write(pipe.fds[1], c.written.data(), c.written.size()),
                  static_cast<ssize_t>(c.written.size()));
        std::vector<RawInputEvent> events;
        ASSERT_TRUE(pendant.Read(1, events)) << c.name;
        ASSERT_EQ(events.size(), 1u) << c.name;
        // Both layouts give a 6-byte report, because the 5 unnumbered bytes gain a leading 0; the
        // button byte therefore sits at index 2 either way.
        EXPECT_EQ(events[0].reportSize, 6u) << c.name;
        EXPECT_EQ(events[0].reports.size(), 6u) << c.name;
        EXPECT_EQ(events[0].reports[2], 0x06) << c.name << ": the button byte";
    }
}

// Collects the pump's batches for the test thread.
struct Collector {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<RawInputEvent> events;

    // Takes the batch by value and moves its events in under the lock, then wakes every WaitFor.
    void Add(std::vector<RawInputEvent> batch) {
        std::lock_guard<std::mutex> guard(lock);
        for (auto& e : batch) events.push_back(std::move(e));
        changed.notify_all();
    }
    // Waits generously (the suite runs under load) until `count` events arrived.
    bool WaitFor(size_t count) {
        std::unique_lock<std::mutex> guard(lock);
        // The predicate lets the wait survive spurious wakeups and return at once if enough events
        // are already there; false means 30 seconds passed.
        return changed.wait_for(guard, std::chrono::seconds(30),
                                [&] { return events.size() >= count; });
    }
};

TEST(RawInputTest, AVanishedDeviceReleasesWhatItHeld) {
    // Both search paths don't exist, so the only devices are the two adopted below.
    platform::RawInputPump pump("/nonexistent-input", "/nonexistent-dev");
    Collector collector;
    ASSERT_TRUE(pump.Start([&](std::vector<RawInputEvent> b) { collector.Add(std::move(b)); },
                           nullptr));
    Pipe keys, pendantPipe;
    // Each Adopt call returns the handle that the pump stamps on that device's events and uses for
    // DevicePath.
    const uint32_t keyboard = pump.AdoptKeyboard(std::make_unique<platform::EvdevKeyboard>(
        keys.TakeRead(), "/dev/input/event5", 0x1a2c, 0x2124));
    const uint32_t pendant = pump.AdoptPendant(std::make_unique<platform::HidrawDevice>(
        pendantPipe.TakeRead(), "/dev/hidraw3", 0x10ce, 0xeb93));
    EXPECT_EQ(pump.DevicePath(keyboard), "EVDEV#VID_1A2C&PID_2124#/DEV/INPUT/EVENT5");

    keys.Event(EV_KEY, KEY_RIGHT, 1);
    // Each WaitFor makes sure the previous input reached the callback before the next step, so
    // events 0 and 1 are the key press and the pendant report.
    ASSERT_TRUE(collector.WaitFor(1));
    EXPECT_TRUE(pump.IsKeyHeld(39));
    const uint8_t report[6] = {0x04, 0x00, 0x04, 0x00, 0x00, 0x00};  // button 0x04 held
    ASSERT_EQ(::write(pendantPipe.fds[1], report, sizeof report), 6);
    ASSERT_TRUE(collector.WaitFor(2));

    keys.CloseWrite();  // both devices unplugged with their key and button held
    pendantPipe.CloseWrite();
    // Closing both pipes must produce two more events: the pump's own release for each vanished
    // device.
    ASSERT_TRUE(collector.WaitFor(4));
    pump.Stop();

    std::lock_guard<std::mutex> guard(collector.lock);
    bool keyReleased = false, buttonReleased = false;
    // Events from index 2 on come after the unplug, and for each device the last matching event
    // decides its flag.
    for (size_t i = 2; i < collector.events.size(); ++i) {
        const RawInputEvent& e = collector.events[i];
        if (e.deviceHandle == keyboard)
            keyReleased = e.virtualKey == 39 && (e.flags & platform::kRawKeyUp);
        // A released pendant is reported as one 6-byte report with the button byte cleared.
        if (e.deviceHandle == pendant)
            buttonReleased = e.reportCount == 1 && e.reportSize == 6 && e.reports[2] == 0;
    }
    EXPECT_TRUE(keyReleased);
    EXPECT_TRUE(buttonReleased);
    EXPECT_FALSE(pump.IsKeyHeld(39));
    EXPECT_EQ(pump.DevicePath(keyboard), "EVDEV#VID_1A2C&PID_2124#/DEV/INPUT/EVENT5")
        << "a handle keeps its path for the name cache";
}

TEST(RawInputTest, NoPendantIsLogged) {
    std::vector<std::string> lines;
    // With no candidates and a missing device folder, nothing is opened and exactly one line is
    // logged, with its exact text pinned.
    auto opened = platform::RegisterXhcPendants({}, [&](const std::string& l) { lines.push_back(l); },
                                                "/nonexistent-dev");
    EXPECT_TRUE(opened.empty());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "XHC: no se pudo enumerar dispositivos Raw Input (o lista vacia)");
}

}  // namespace
