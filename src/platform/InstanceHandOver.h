#pragma once
// Hand-over between the running instance of the application and a later start by the same user.
//
// The running instance listens on a local (Unix-domain) socket in a folder only its user can
// enter: $XDG_RUNTIME_DIR, or a private folder /tmp/quilm-<uid> when that is not set. A later
// start connects, sends the one request "raise\n" and waits for "ok\n"; the running instance
// then brings its window to the front. Both sides check that the peer runs as the same user, so
// another account can neither send requests nor pose as the running instance.
//
// Which process may listen is decided by the caller's single-instance lock, taken before
// InstanceListener::Start; holding it, the listener may replace a socket file left by a crashed
// instance.
//
// Threads: Start and Stop on one thread (the UI thread); the handler runs on the listener's own
// thread and must only queue work for the UI thread.

#include <functional>
#include <string>
#include <thread>

#include "platform/WakePipe.h"

namespace platform {

// The user's private folder for the socket (and the single-instance lock), without a trailing
// "/", or empty when none can be found or made.
std::string InstanceRuntimeDir();
// The socket path for an instance name ("Quilm-<user>"), or empty when there is no private
// folder.
std::string InstanceSocketPath(const std::string& instanceName);

class InstanceListener {
  public:
    InstanceListener() = default;
    ~InstanceListener();
    InstanceListener(const InstanceListener&) = delete;
    InstanceListener& operator=(const InstanceListener&) = delete;

    // Listens at `path` and calls `onRaise` for each raise request from a process of this user.
    // False when the socket cannot be made (the application then runs without hand-over).
    bool Start(const std::string& path, std::function<void()> onRaise);
    // Stops the thread and removes the socket file. Safe to call twice.
    void Stop();

  private:
    void Run();

    std::string path_;
    std::function<void()> onRaise_;
    int listenFd_ = -1;
    WakePipe stop_;
    std::thread thread_;
};

// Asks the instance listening at `path` to come to the front. True when it confirmed within
// `timeoutMs`; false when nothing listens there, the peer is another user, or it did not answer.
bool AskRunningInstanceToRaise(const std::string& path, int timeoutMs);

}  // namespace platform
