#pragma once
// A planning thread held before it publishes a stretch until the test lets it go on: the test
// waits until the thread is held, meets the job in that state, then releases it. Records the
// stretches the thread published.

#include <condition_variable>
#include <cstddef>
#include <limits>
#include <mutex>
#include <vector>

#include "job/RunControlTestFakes.h"

namespace runcontroltest {

struct HeldPlan {
    // Held before every stretch until Release.
    static constexpr size_t kAnyStretch = std::numeric_limits<size_t>::max();

    explicit HeldPlan(RunControlFixture& f, size_t holdAt = kAnyStretch) : holdAt(holdAt) {
        f.rc.SetBeforePublish([this](size_t stretch) {
            std::unique_lock<std::mutex> lock(m);
            seen.push_back(stretch);
            if (this->holdAt != kAnyStretch && stretch != this->holdAt) return;
            waiting = true;
            cv.notify_all();
            cv.wait(lock, [&] { return released; });
        });
    }
    void WaitUntilHeld() {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return waiting; });
    }
    void Release() {
        std::lock_guard<std::mutex> lock(m);
        released = true;
        cv.notify_all();
    }
    std::vector<size_t> Seen() {
        std::lock_guard<std::mutex> lock(m);
        return seen;
    }

    const size_t holdAt;
    std::mutex m;
    std::condition_variable cv;
    bool waiting = false, released = false;
    std::vector<size_t> seen;
};

}  // namespace runcontroltest
