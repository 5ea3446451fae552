#include "platform/HidrawPendant.h"

#include <fcntl.h>
#include <linux/hidraw.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/EvdevKeyboards.h"

namespace platform {
namespace {

std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Printf(const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

}  // namespace

bool DescriptorHasReportIds(const uint8_t* d, size_t size) {
    constexpr uint8_t kLongItem = 0xFE;
    constexpr uint8_t kReportIdTag = 0x84;  // global item 8, size bits masked off
    size_t i = 0;
    while (i < size) {
        const uint8_t prefix = d[i];
        if (prefix == kLongItem) {
            if (i + 1 >= size) break;
            i += 3 + d[i + 1];  // prefix, data size, long tag, data
            continue;
        }
        const size_t dataSize = (prefix & 3) == 3 ? 4 : (prefix & 3);
        if ((prefix & 0xFC) == kReportIdTag)
            return true;
        i += 1 + dataSize;
    }
    return false;
}

std::unique_ptr<HidrawDevice> HidrawDevice::Open(const std::string& node) {
    const int fd = ::open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    hidraw_devinfo info{};
    if (ioctl(fd, HIDIOCGRAWINFO, &info) < 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return nullptr;
    }
    // A descriptor that cannot be read leaves the reports as they come.
    bool numbered = true;
    int descriptorSize = 0;
    if (ioctl(fd, HIDIOCGRDESCSIZE, &descriptorSize) >= 0 && descriptorSize > 0) {
        hidraw_report_descriptor descriptor{};
        descriptor.size = static_cast<uint32_t>(
            std::min<int>(descriptorSize, static_cast<int>(sizeof descriptor.value)));
        if (ioctl(fd, HIDIOCGRDESC, &descriptor) >= 0)
            numbered = DescriptorHasReportIds(descriptor.value, descriptor.size);
    }
    return std::make_unique<HidrawDevice>(fd, node, static_cast<uint16_t>(info.vendor),
                                          static_cast<uint16_t>(info.product), numbered);
}

bool HidrawDevice::ReadIds(const std::string& node, uint16_t& vendorId, uint16_t& productId) {
    // The ids need no read access: sysfs tells them for every node ("HID_ID=0003:000010CE:...").
    const std::string name = node.substr(node.find_last_of('/') + 1);
    FILE* file = std::fopen(("/sys/class/hidraw/" + name + "/device/uevent").c_str(), "r");
    if (!file)
        return false;
    char line[256];
    bool found = false;
    while (std::fgets(line, sizeof line, file)) {
        unsigned bus = 0, vendor = 0, product = 0;
        if (std::sscanf(line, "HID_ID=%x:%x:%x", &bus, &vendor, &product) == 3) {
            vendorId = static_cast<uint16_t>(vendor);
            productId = static_cast<uint16_t>(product);
            found = true;
            break;
        }
    }
    std::fclose(file);
    return found;
}

HidrawDevice::HidrawDevice(int fd, std::string node, uint16_t vendorId, uint16_t productId,
                           bool numberedReports)
    : fd_(fd), node_(std::move(node)), path_(RawDevicePath("HIDRAW", vendorId, productId, node_)),
      vendorId_(vendorId), productId_(productId), numberedReports_(numberedReports) {}

HidrawDevice::~HidrawDevice() {
    if (fd_ >= 0)
        ::close(fd_);
}

bool HidrawDevice::Read(uint32_t handle, std::vector<RawInputEvent>& out) {
    uint8_t report[256];
    for (;;) {
        const ssize_t n = ::read(fd_, report, sizeof report);
        if (n == 0)
            return false;
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno == EAGAIN || errno == EWOULDBLOCK;
        }
        RawInputEvent event;
        event.kind = RawInputKind::Hid;
        event.deviceHandle = handle;
        event.vendorId = vendorId_;
        event.productId = productId_;
        if (!numberedReports_)
            event.reports.push_back(0);  // the report-id byte of an unnumbered report
        event.reports.insert(event.reports.end(), report, report + n);
        event.reportSize = static_cast<uint32_t>(event.reports.size());
        event.reportCount = 1;
        lastReportSize_ = event.reportSize;
        out.push_back(std::move(event));
    }
}

std::vector<std::string> ListHidrawNodes(const std::string& folder) {
    return ListDeviceNodes(folder, "hidraw");
}

std::vector<std::unique_ptr<HidrawDevice>> RegisterXhcPendants(
    const std::vector<std::string>& alreadyOpen, const std::function<void(const std::string&)>& log,
    const std::string& folder) {
    auto say = [&](const std::string& text) {
        if (log) log(text);
    };
    std::vector<std::unique_ptr<HidrawDevice>> opened;
    const std::vector<std::string> nodes = ListHidrawNodes(folder);
    if (nodes.empty()) {
        say("XHC: no se pudo enumerar dispositivos Raw Input (o lista vacia)");
        return opened;
    }
    bool found = false;
    for (const std::string& node : nodes) {
        uint16_t vendor = 0, product = 0;
        if (!HidrawDevice::ReadIds(node, vendor, product) || vendor != kXhcVendorId)
            continue;
        if (std::find(alreadyOpen.begin(), alreadyOpen.end(), node) != alreadyOpen.end()) {
            found = true;
            continue;
        }
        std::unique_ptr<HidrawDevice> device = HidrawDevice::Open(node);
        if (!device) {
            say(Printf("XHC pendant hallado pero no se pudo abrir %s (%s)", node.c_str(),
                       std::strerror(errno)));
            continue;
        }
        found = true;
        say(Printf("XHC pendant DETECTADO VID=0x%04X PID=0x%04X %s -> registrado (mueve el "
                   "volante para volcar bytes)",
                   device->VendorId(), device->ProductId(), node.c_str()));
        opened.push_back(std::move(device));
    }
    if (!found)
        say(Printf("XHC pendant NO encontrado (familia VID=0x%04X). Enchufa el dongle ANTES de "
                   "abrir la app.",
                   kXhcVendorId));
    return opened;
}

}  // namespace platform
