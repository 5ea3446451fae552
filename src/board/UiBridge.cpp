#include "board/UiBridge.h"

UiBridge::UiBridge(Post post)
    : post_(std::move(post)),
      uiThread_(std::this_thread::get_id()),
      shared_(std::make_shared<Shared>()) {}

bool UiBridge::Run(std::function<void()> call) {
    if (Direct()) {
        call();
        return true;
    }
    struct Pending {
        bool started = false;
        bool done = false;
    };
    auto pending = std::make_shared<Pending>();
    std::shared_ptr<Shared> shared = shared_;
    {
        std::lock_guard<std::mutex> hold(shared->lock);
        if (shared->abandoned)
            return false;
    }
    post_([shared, pending, call = std::move(call)] {
        {
            std::lock_guard<std::mutex> hold(shared->lock);
            if (shared->abandoned)
                return;
            pending->started = true;
        }
        // Not under the lock: the call may show a box, and the window's close may come inside
        // it and abandon the bridge.
        call();
        {
            std::lock_guard<std::mutex> hold(shared->lock);
            pending->done = true;
        }
        shared->changed.notify_all();
    });
    std::unique_lock<std::mutex> hold(shared->lock);
    shared->changed.wait(hold, [&] { return pending->done || shared->abandoned; });
    return pending->done;
}

void UiBridge::Abandon() {
    {
        std::lock_guard<std::mutex> hold(shared_->lock);
        shared_->abandoned = true;
    }
    shared_->changed.notify_all();
}

void UiBridge::Rearm() {
    // A fresh state: a call of the abandoned attempt still queued sees the old one and stays
    // dropped.
    shared_ = std::make_shared<Shared>();
}

bool UiBridge::Abandoned() const {
    std::lock_guard<std::mutex> hold(shared_->lock);
    return shared_->abandoned;
}
