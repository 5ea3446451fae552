#include "platform/Serial.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <set>

namespace {

namespace fs = std::filesystem;

speed_t BaudConstant(unsigned baud) {
    switch (baud) {
        case 9600:
            return B9600;
        case 19200:
            return B19200;
        case 38400:
            return B38400;
        case 57600:
            return B57600;
        case 115200:
            return B115200;
        case 230400:
            return B230400;
        case 460800:
            return B460800;
        case 921600:
            return B921600;
        default:
            return B0;
    }
}

int MsUntil(std::chrono::steady_clock::time_point until) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// poll() for one event, restarted after a signal. >0 ready, 0 time-out, <0 error.
int PollOne(int fd, short events, int timeoutMs) {
    pollfd p{fd, events, 0};
    for (;;) {
        const int r = ::poll(&p, 1, timeoutMs);
        if (r > 0 && !(p.revents & events)) {
            errno = EIO;  // hang-up or error without data
            return -1;
        }
        if (r >= 0 || errno != EINTR)
            return r;
    }
}

std::vector<std::string> SortedMatches(const fs::path& folder, const std::string& prefix) {
    std::vector<std::string> out;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0)
            out.push_back(it->path().string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::string Canonical(const std::string& path) {
    std::error_code ec;
    const fs::path p = fs::canonical(path, ec);
    return ec ? path : p.string();
}

}  // namespace

SerialPort::~SerialPort() {
    Close();
}

bool SerialPort::Fail() {
    lastError_ = errno;
    return false;
}

bool SerialPort::Open(const std::string& path) {
    if (fd_ >= 0) {
        lastError_ = EBUSY;
        return false;
    }
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return Fail();
    if (!::isatty(fd) || ::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::ioctl(fd, TIOCEXCL) != 0) {
        lastError_ = errno == EWOULDBLOCK ? EBUSY : errno;
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

void SerialPort::Close() {
    if (fd_ < 0)
        return;
    ::ioctl(fd_, TIOCNXCL);
    ::close(fd_);  // also releases the flock
    fd_ = -1;
}

bool SerialPort::ConfigureRaw8N1(unsigned baud) {
    const speed_t speed = BaudConstant(baud);
    if (fd_ < 0 || speed == B0) {
        lastError_ = fd_ < 0 ? EBADF : EINVAL;
        return false;
    }
    termios t{};
    if (::tcgetattr(fd_, &t) != 0)
        return Fail();
    ::cfmakeraw(&t);
    t.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS | HUPCL);
    t.c_cflag |= CS8 | CLOCAL | CREAD;
    t.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK);
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    if (::cfsetispeed(&t, speed) != 0 || ::cfsetospeed(&t, speed) != 0)
        return Fail();
    if (::tcsetattr(fd_, TCSANOW, &t) != 0)
        return Fail();
    return true;
}

bool SerialPort::Purge() {
    if (fd_ < 0) {
        lastError_ = EBADF;
        return false;
    }
    return ::tcflush(fd_, TCIOFLUSH) == 0 || Fail();
}

bool SerialPort::SetModemLines(bool rts, bool dtr) {
    if (fd_ < 0) {
        lastError_ = EBADF;
        return false;
    }
    int lines = 0;
    if (::ioctl(fd_, TIOCMGET, &lines) != 0)
        return Fail();
    lines = (lines & ~(TIOCM_RTS | TIOCM_DTR)) | (rts ? TIOCM_RTS : 0) | (dtr ? TIOCM_DTR : 0);
    if (::ioctl(fd_, TIOCMSET, &lines) != 0)
        return Fail();
    int now = 0;
    if (::ioctl(fd_, TIOCMGET, &now) != 0)
        return Fail();
    if ((now & (TIOCM_RTS | TIOCM_DTR)) != (lines & (TIOCM_RTS | TIOCM_DTR))) {
        lastError_ = EIO;
        return false;
    }
    return true;
}

bool SerialPort::Write(const void* data, size_t length, int timeoutMs) {
    if (fd_ < 0) {
        lastError_ = EBADF;
        return false;
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    const auto* p = static_cast<const uint8_t*>(data);
    while (length > 0) {
        const ssize_t n = ::write(fd_, p, length);
        if (n > 0) {
            p += n;
            length -= static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return Fail();
        const int r = PollOne(fd_, POLLOUT, MsUntil(until));
        if (r < 0)
            return Fail();
        if (r == 0) {
            lastError_ = ETIMEDOUT;
            return false;
        }
    }
    return true;
}

int SerialPort::Read(void* buffer, size_t capacity, int totalMs, int interByteMs) {
    if (fd_ < 0) {
        lastError_ = EBADF;
        return -1;
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(totalMs);
    auto* p = static_cast<uint8_t*>(buffer);
    size_t got = 0;
    while (got < capacity) {
        const int wait = got == 0 ? MsUntil(until) : std::min(interByteMs, MsUntil(until));
        const int r = PollOne(fd_, POLLIN, wait);
        if (r < 0) {
            // A pseudo-terminal whose other side closed reports POLLHUP: what came still counts.
            if (got > 0)
                break;
            lastError_ = errno ? errno : EIO;
            return -1;
        }
        if (r == 0)
            break;
        const ssize_t n = ::read(fd_, p + got, capacity - got);
        if (n > 0) {
            got += static_cast<size_t>(n);
        } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
            if (got > 0)
                break;
            lastError_ = n == 0 ? EIO : errno;
            return -1;
        }
    }
    return static_cast<int>(got);
}

std::vector<std::string> ListSerialPortPaths(const std::string& devRoot) {
    const fs::path root(devRoot);
    std::vector<std::string> out;
    std::set<std::string> named;
    std::error_code ec;
    std::vector<std::string> byId;
    for (fs::directory_iterator it(root / "serial" / "by-id", ec), end; !ec && it != end;
         it.increment(ec))
        byId.push_back(it->path().string());
    std::sort(byId.begin(), byId.end());
    for (const std::string& link : byId) {
        out.push_back(link);
        named.insert(Canonical(link));
    }
    for (const char* prefix : {"ttyUSB", "ttyACM"})
        for (const std::string& dev : SortedMatches(root, prefix))
            if (!named.count(Canonical(dev)))
                out.push_back(dev);
    return out;
}
