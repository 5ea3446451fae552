#pragma once
// SIGTERM (a session logout, `kill`, a test ending the program) turned into an ordinary call.
//
// The signal handler only writes one byte into a pipe; a watcher thread of this class reads it
// and calls the callback, which runs on that thread and must only queue work for the UI thread.
// One watcher per process.

#include <functional>
#include <thread>

#include "platform/WakePipe.h"

namespace platform {

class TerminationWatcher {
  public:
    TerminationWatcher() = default;
    ~TerminationWatcher();
    TerminationWatcher(const TerminationWatcher&) = delete;
    TerminationWatcher& operator=(const TerminationWatcher&) = delete;

    // Installs the SIGTERM handler and starts the watcher. False when that is not possible.
    bool Start(std::function<void()> onTerminate);
    // Restores the default SIGTERM action and joins the watcher. Safe to call twice.
    void Stop();

  private:
    void Run();

    std::function<void()> onTerminate_;
    WakePipe stop_;
    std::thread thread_;
};

}  // namespace platform
