#pragma once
// The XHC wireless pendant read through hidraw (/dev/hidraw*), the Linux stand-in for raw HID
// input. Every hidraw device of the XHC vendor (0x10CE) is opened; each read() gives one input
// report, delivered as a HID RawInputEvent with a report count of 1.
//
// Report-id byte: hidraw starts a report with its id only when the device numbers its reports
// (its descriptor has Report ID items); the remote logic reads the button at byte 2 counting
// that byte, as raw HID input has always given it. So a device without numbered reports gets a
// 0 byte in front of each report, and both kinds read the same.
//
// Threads: one reader thread per object (RawInputPump).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/RawInput.h"

namespace platform {

inline constexpr uint16_t kXhcVendorId = 0x10CE;

class HidrawDevice {
public:
    // Opens `node` read-only and non-blocking and reads its ids; null when it cannot be opened
    // (errno tells why) or its ids cannot be read.
    static std::unique_ptr<HidrawDevice> Open(const std::string& node);
    // Reads the ids of `node` without keeping it open; false when they cannot be read.
    static bool ReadIds(const std::string& node, uint16_t& vendorId, uint16_t& productId);
    // Adopts an open descriptor (tests feed a pipe: one write is one report).
    HidrawDevice(int fd, std::string node, uint16_t vendorId, uint16_t productId,
                 bool numberedReports = true);
    ~HidrawDevice();
    HidrawDevice(const HidrawDevice&) = delete;
    HidrawDevice& operator=(const HidrawDevice&) = delete;

    int Fd() const { return fd_; }
    const std::string& Node() const { return node_; }
    const std::string& Path() const { return path_; }
    uint16_t VendorId() const { return vendorId_; }
    uint16_t ProductId() const { return productId_; }
    // Whether its reports start with a report-id byte.
    bool NumberedReports() const { return numberedReports_; }
    // Size of the latest report read (0 before the first).
    uint32_t LastReportSize() const { return lastReportSize_; }

    // Appends one HID event per report waiting. False when the device is gone.
    bool Read(uint32_t handle, std::vector<RawInputEvent>& out);

private:
    int fd_;
    std::string node_, path_;
    uint16_t vendorId_, productId_;
    bool numberedReports_;
    uint32_t lastReportSize_ = 0;
};

// Whether a HID report descriptor declares a Report ID (main, global and local short items are
// walked by their sizes, long items skipped, so a data byte is never taken for an item).
bool DescriptorHasReportIds(const uint8_t* descriptor, size_t size);

// The hidraw nodes that exist now ("/dev/hidrawN"), sorted.
std::vector<std::string> ListHidrawNodes(const std::string& folder = "/dev");

// Finds and opens every XHC pendant, logging each step through `log` (may be empty). This is
// XhcPendant::Register of the remote handling: a pendant plugged in later is found only by the
// next call. `alreadyOpen` lists the nodes the caller holds open; they are reported, not reopened.
std::vector<std::unique_ptr<HidrawDevice>> RegisterXhcPendants(
    const std::vector<std::string>& alreadyOpen, const std::function<void(const std::string&)>& log,
    const std::string& folder = "/dev");

}  // namespace platform
