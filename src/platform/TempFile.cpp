/*
 * Wraps the descriptor and path of one temporary file so that the file is closed and unlinked
 * unless it is handed over. Create builds the name and opens the file with mkostemp; Write and
 * Close record the first errno through Fail. Discard closes and unlinks whatever is still held,
 * and it runs from the destructor, Remove, a new Create and move assignment.
 */
#include "platform/TempFile.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace platform {

TempFile::~TempFile() { Discard(); }

// The source gives up its descriptor and path, so its own destructor removes nothing.
TempFile::TempFile(TempFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      path_(std::exchange(other.path_, std::string())),
      error_(other.error_) {}

TempFile& TempFile::operator=(TempFile&& other) noexcept {
    if (this != &other) {
        Discard();
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::exchange(other.path_, std::string());
        error_ = other.error_;
    }
    return *this;
}

bool TempFile::Create(const std::string& folder, const std::string& prefix) {
    Discard();
    error_ = 0;
    std::string name = folder;
    if (!name.empty() && name.back() != '/')
        name += '/';
    name += prefix + "XXXXXX";
    // mkostemp replaces the six X in place. O_CLOEXEC keeps the descriptor out of any program
    // started later.
    const int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        Fail(errno);
        return false;
    }
    fd_ = fd;
    path_ = std::move(name);
    return true;
}

bool TempFile::Write(const char* data, size_t size) {
    if (fd_ < 0) {
        Fail(EBADF);
        return false;
    }
    while (size > 0) {
        // A short write advances data and loops for the rest; EINTR retries the same piece.
        const ssize_t n = ::write(fd_, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            Fail(errno);
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool TempFile::Close() {
    if (fd_ < 0) {
        Fail(EBADF);
        return false;
    }
    // A file system that writes late (a network share) tells a full disk at the close.
    const int result = ::close(std::exchange(fd_, -1));
    if (result != 0 && errno != EINTR) {
        Fail(errno);
        return false;
    }
    return true;
}

void TempFile::Fail(int error) {
    if (error_ == 0)
        error_ = error;
}

void TempFile::Discard() {
    if (fd_ >= 0)
        ::close(std::exchange(fd_, -1));
    if (!path_.empty())
        ::unlink(std::exchange(path_, std::string()).c_str());
}

}  // namespace platform
