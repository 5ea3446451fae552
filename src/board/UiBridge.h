#pragma once
// Calls from a worker into the UI thread, waited for: the connect attempt runs on a worker of its
// own and reaches the window, the settings store and the runtime's UI-thread parts only through
// here, each call at the point of the sequence where it stood when everything ran on the UI
// thread, so the order of what the operator sees and what the board receives stays the same.
//
// - Call runs `call` at once when it comes from the UI thread (the thread that built the bridge)
//   or when the bridge has no way to post (tests run the whole sequence on their own thread).
//   From any other thread it is queued to the UI thread through `post`, and the caller waits
//   until it ran.
// - Abandon (UI thread: the window closes while an attempt runs) ends every wait at once: a call
//   not yet begun never runs, and a caller waiting for one that runs (a box inside which the
//   window is being closed) stops waiting. Such a caller gets `fallback`. Calls therefore capture
//   what they use by value (or objects that outlive the window's close), never the waiting
//   caller's stack by reference.
// - Rearm makes the bridge usable again for the next attempt (UI thread, no worker running).

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

class UiBridge {
  public:
    // Queues a call to the UI thread (callable from any thread).
    using Post = std::function<void(std::function<void()>)>;

    explicit UiBridge(Post post = {});

    // `call`'s result, or `fallback` when the bridge was abandoned before it ended.
    template <class R>
    R Call(std::function<R()> call, R fallback) {
        auto result = std::make_shared<std::optional<R>>();
        const bool done = Run([call = std::move(call), result] { *result = call(); });
        return done && result->has_value() ? std::move(**result) : std::move(fallback);
    }
    // False when the bridge was abandoned before `call` ended (it may then never have run).
    bool Run(std::function<void()> call);

    void Abandon();
    void Rearm();
    bool Abandoned() const;
    // The caller is on the UI thread, or no worker is in play (calls run where they are made).
    bool Direct() const { return !post_ || std::this_thread::get_id() == uiThread_; }

  private:
    struct Shared {
        std::mutex lock;
        std::condition_variable changed;
        bool abandoned = false;
    };
    Post post_;
    std::thread::id uiThread_;
    std::shared_ptr<Shared> shared_;
};
