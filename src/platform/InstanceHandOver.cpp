#include "platform/InstanceHandOver.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace platform {
namespace {

constexpr char kRequest[] = "raise\n";
constexpr char kReply[] = "ok\n";

// A folder that is ours alone: a directory (not a link) owned by us with no access for others.
bool IsPrivateDir(const std::string& dir) {
    struct stat st {};
    if (lstat(dir.c_str(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 077) == 0;
}

bool FillAddress(const std::string& path, sockaddr_un& addr) {
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof addr.sun_path)
        return false;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return true;
}

bool PeerIsSameUser(int fd) {
    ucred cred{};
    socklen_t len = sizeof cred;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0)
        return false;
    return cred.uid == getuid();
}

// Reads until `expected` has arrived, the peer closes, or the time is up.
bool ReadExactly(int fd, const char* expected, int timeoutMs) {
    const size_t want = std::strlen(expected);
    std::string got;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (got.size() < want) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0)
            return false;
        pollfd p{fd, POLLIN, 0};
        const int r = poll(&p, 1, static_cast<int>(left));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        char buf[16];
        const ssize_t n = read(fd, buf, std::min(sizeof buf, want - got.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        got.append(buf, static_cast<size_t>(n));
    }
    return got == expected;
}

bool WriteAll(int fd, const char* text) {
    size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t n = send(fd, text, left, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        text += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

std::string InstanceRuntimeDir() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        if (IsPrivateDir(runtime))
            return runtime;
    }
    const std::string dir = "/tmp/quilm-" + std::to_string(getuid());
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        return std::string();
    // An existing folder of that name made by someone else is not used.
    if (!IsPrivateDir(dir))
        return std::string();
    return dir;
}

std::string InstanceSocketPath(const std::string& instanceName) {
    const std::string dir = InstanceRuntimeDir();
    if (dir.empty())
        return std::string();
    return dir + "/" + instanceName + ".sock";
}

InstanceListener::~InstanceListener() {
    Stop();
}

bool InstanceListener::Start(const std::string& path, std::function<void()> onRaise) {
    Stop();
    sockaddr_un addr{};
    if (!FillAddress(path, addr))
        return false;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // We hold the single-instance lock: a socket file still there belongs to a dead instance.
    unlink(path.c_str());
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 4) != 0 ||
        !stop_.Open()) {
        close(fd);
        unlink(path.c_str());
        return false;
    }
    chmod(path.c_str(), 0600);
    path_ = path;
    onRaise_ = std::move(onRaise);
    listenFd_ = fd;
    thread_ = std::thread(&InstanceListener::Run, this);
    return true;
}

void InstanceListener::Stop() {
    if (thread_.joinable()) {
        stop_.Wake();
        thread_.join();
    }
    stop_.Close();
    if (listenFd_ >= 0)
        close(listenFd_);
    listenFd_ = -1;
    if (!path_.empty())
        unlink(path_.c_str());
    path_.clear();
}

void InstanceListener::Run() {
    while (stop_.WaitReadable(listenFd_)) {
        const int client = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        // A short wait for the request: a silent peer must not block later starts for long.
        if (PeerIsSameUser(client) && ReadExactly(client, kRequest, 2000)) {
            if (onRaise_)
                onRaise_();
            WriteAll(client, kReply);
        }
        close(client);
    }
}

bool AskRunningInstanceToRaise(const std::string& path, int timeoutMs) {
    sockaddr_un addr{};
    if (!FillAddress(path, addr))
        return false;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
                    PeerIsSameUser(fd) && WriteAll(fd, kRequest) &&
                    ReadExactly(fd, kReply, timeoutMs);
    close(fd);
    return ok;
}

}  // namespace platform
