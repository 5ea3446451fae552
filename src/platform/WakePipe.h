#pragma once
// Lets one thread stop another that waits for a file descriptor: the waiting thread blocks in
// WaitReadable, and Wake (from any thread) makes that wait return false for good.

namespace platform {

class WakePipe {
  public:
    WakePipe() = default;
    ~WakePipe();
    WakePipe(const WakePipe&) = delete;
    WakePipe& operator=(const WakePipe&) = delete;

    bool Open();
    void Close();
    void Wake();
    // Blocks until `fd` is readable (true), or until Wake was called or the wait failed (false).
    bool WaitReadable(int fd);

  private:
    int fds_[2] = {-1, -1};
};

}  // namespace platform
