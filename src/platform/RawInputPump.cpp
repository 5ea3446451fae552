#include "platform/RawInputPump.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace platform {

RawInputPump::RawInputPump(std::string inputFolder, std::string hidrawFolder)
    : inputFolder_(std::move(inputFolder)), hidrawFolder_(std::move(hidrawFolder)) {}

RawInputPump::~RawInputPump() { Stop(); }

bool RawInputPump::Start(Sink sink, Log log) {
    if (running_.load())
        return true;
    sink_ = std::move(sink);
    log_ = std::move(log);
    if (::pipe2(wakeFds_, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    {
        std::lock_guard<std::mutex> guard(lock_);
        ScanKeyboardsLocked();
        ScanPendantsLocked();
    }
    running_ = true;
    try {
        thread_ = std::thread(&RawInputPump::Run, this);
    } catch (...) {
        running_ = false;
        return false;
    }
    return true;
}

void RawInputPump::Stop() {
    if (running_.exchange(false)) {
        Wake();
        if (thread_.joinable())
            thread_.join();
    }
    for (int& fd : wakeFds_) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
}

void RawInputPump::Wake() {
    if (wakeFds_[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t n = ::write(wakeFds_[1], &byte, 1);
    }
}

void RawInputPump::RequestPendantScan() {
    pendantScanWanted_ = true;
    Wake();
}

uint32_t RawInputPump::AdoptKeyboard(std::unique_ptr<EvdevKeyboard> keyboard) {
    std::lock_guard<std::mutex> guard(lock_);
    const uint32_t handle = nextHandle_++;
    paths_[handle] = keyboard->Path();
    keyboards_[handle] = std::move(keyboard);
    Wake();
    return handle;
}

uint32_t RawInputPump::AdoptPendant(std::unique_ptr<HidrawDevice> pendant) {
    std::lock_guard<std::mutex> guard(lock_);
    const uint32_t handle = nextHandle_++;
    paths_[handle] = pendant->Path();
    pendants_[handle] = std::move(pendant);
    Wake();
    return handle;
}

size_t RawInputPump::KeyboardCount() {
    std::lock_guard<std::mutex> guard(lock_);
    return keyboards_.size();
}

std::string RawInputPump::DevicePath(uint32_t handle) {
    std::lock_guard<std::mutex> guard(lock_);
    const auto it = paths_.find(handle);
    return it == paths_.end() ? std::string() : it->second;
}

bool RawInputPump::IsKeyHeld(int virtualKey) {
    std::lock_guard<std::mutex> guard(lock_);
    for (const auto& [handle, keyboard] : keyboards_)
        if (keyboard->HeldKeys().count(virtualKey) != 0)
            return true;
    return false;
}

void RawInputPump::ScanKeyboardsLocked() {
    for (const std::string& node : ListEvdevNodes(inputFolder_)) {
        const bool open = std::any_of(keyboards_.begin(), keyboards_.end(),
                                      [&](const auto& entry) { return entry.second->Node() == node; });
        if (open)
            continue;
        if (EvdevKeyboard* keyboard = EvdevKeyboard::Open(node)) {
            const uint32_t handle = nextHandle_++;
            paths_[handle] = keyboard->Path();
            keyboards_[handle].reset(keyboard);
        }
    }
}

void RawInputPump::ScanPendantsLocked() {
    std::vector<std::string> open;
    for (const auto& [handle, pendant] : pendants_)
        open.push_back(pendant->Node());
    for (auto& pendant : RegisterXhcPendants(open, log_, hidrawFolder_)) {
        const uint32_t handle = nextHandle_++;
        paths_[handle] = pendant->Path();
        pendants_[handle] = std::move(pendant);
    }
}

void RawInputPump::ReadReady(const std::vector<int>& readyFds, std::vector<RawInputEvent>& out) {
    auto ready = [&](int fd) {
        return std::find(readyFds.begin(), readyFds.end(), fd) != readyFds.end();
    };
    for (auto it = keyboards_.begin(); it != keyboards_.end();) {
        if (!ready(it->second->Fd()) || it->second->Read(it->first, out)) {
            ++it;
            continue;
        }
        // Gone: release every key it held, so that nothing keeps running from it.
        for (int vk : it->second->HeldKeys()) {
            RawInputEvent up;
            up.kind = RawInputKind::Keyboard;
            up.deviceHandle = it->first;
            up.virtualKey = static_cast<uint16_t>(vk);
            up.flags = kRawKeyUp;
            out.push_back(up);
        }
        it = keyboards_.erase(it);
    }
    for (auto it = pendants_.begin(); it != pendants_.end();) {
        if (!ready(it->second->Fd()) || it->second->Read(it->first, out)) {
            ++it;
            continue;
        }
        RawInputEvent released;
        released.kind = RawInputKind::Hid;
        released.deviceHandle = it->first;
        released.vendorId = it->second->VendorId();
        released.productId = it->second->ProductId();
        released.reportSize = std::max<uint32_t>(3, it->second->LastReportSize());
        released.reportCount = 1;
        released.reports.assign(released.reportSize, 0);
        out.push_back(std::move(released));
        it = pendants_.erase(it);
    }
}

void RawInputPump::Run() {
    auto lastScan = std::chrono::steady_clock::now();
    while (running_.load()) {
        std::vector<pollfd> fds;
        fds.push_back({wakeFds_[0], POLLIN, 0});
        {
            std::lock_guard<std::mutex> guard(lock_);
            for (const auto& [handle, keyboard] : keyboards_)
                fds.push_back({keyboard->Fd(), POLLIN, 0});
            for (const auto& [handle, pendant] : pendants_)
                fds.push_back({pendant->Fd(), POLLIN, 0});
        }
        const int timeoutMs = static_cast<int>(kKeyboardRescan.count());
        const int n = ::poll(fds.data(), fds.size(), timeoutMs);
        if (n < 0 && errno != EINTR)
            break;
        if (fds[0].revents & POLLIN) {
            char drain[64];
            while (::read(wakeFds_[0], drain, sizeof drain) > 0) {
            }
        }
        std::vector<int> ready;
        for (size_t i = 1; i < fds.size(); ++i)
            if (fds[i].revents != 0)
                ready.push_back(fds[i].fd);
        std::vector<RawInputEvent> events;
        {
            std::lock_guard<std::mutex> guard(lock_);
            ReadReady(ready, events);
            const auto now = std::chrono::steady_clock::now();
            if (now - lastScan >= kKeyboardRescan) {
                lastScan = now;
                ScanKeyboardsLocked();
            }
            if (pendantScanWanted_.exchange(false))
                ScanPendantsLocked();
        }
        if (!events.empty() && sink_)
            sink_(std::move(events));
    }
}

}  // namespace platform
