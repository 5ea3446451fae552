#pragma once
// The preview's render worker: makes the picture of a view (ToolpathRaster) on a thread of its
// own, so that a picture of a million-line program (seconds of stroking) never holds the UI
// thread.
//
// Only the newest request counts. A request replaces one not yet started; a render under way of
// an older request stops at its next check (ToolpathRaster asks between pieces of its paths) and
// its picture is dropped; a finished picture that a newer request or a Cancel overtook before
// the owner took it is dropped too. Take therefore hands out only the picture of the newest
// request, and never one of a view or a program the owner has moved on from.
//
// The request holds the geometry it draws by a shared pointer: a program replaced while it is
// drawn stays alive until the render ends, and is then freed on the worker.
//
// Threads: Request, Cancel and Take from one owner thread (the preview's UI thread). `ready` is
// called on the worker, without a lock held, when the newest request's picture is finished: the
// owner queues a call to its own thread there and takes the picture with Take. The destructor
// stops the render under way, joins the worker and calls `ready` no more; the mutex guards the
// request, the finished picture and the stop flag; `newest_` is atomic because a render under
// way reads it without the lock.

#include "preview/ToolpathRaster.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

struct ToolpathRenderRequest {
    std::shared_ptr<const ToolpathGeometry> geometry;  // null: the grid and the axes only
    int generation = 0;                                // of the program `geometry` draws
    PreviewTransform view;
    int width = 0, height = 0;
    ToolpathStyle style;
};

struct ToolpathRendered {
    uint64_t id = 0;  // Request's answer
    int generation = 0;
    PreviewTransform view;
    ToolpathImage image;
};

class ToolpathRenderer {
  public:
    // How a picture is made; ToolpathRaster::Render unless a test gives its own. False: no
    // picture (cancelled or failed).
    using Render = std::function<bool(const ToolpathRenderRequest&, const ToolpathCancelCheck&,
                                      ToolpathImage&)>;

    // Called on the worker before each render with its request (tests hold a render under way).
    using Gate = std::function<void(const ToolpathRenderRequest&)>;

    explicit ToolpathRenderer(std::function<void()> ready, Render render = {});
    ~ToolpathRenderer();
    ToolpathRenderer(const ToolpathRenderer&) = delete;
    ToolpathRenderer& operator=(const ToolpathRenderer&) = delete;

    // Asks for the picture of `request`, replacing every older request; its id (from 1).
    uint64_t Request(ToolpathRenderRequest request);
    // Drops every request made so far, started or not.
    void Cancel();
    // The picture of the newest request once it is finished (handed out once), else nothing.
    std::optional<ToolpathRendered> Take();
    void SetGate(Gate gate);

  private:
    void Run();

    std::function<void()> ready_;
    Render render_;
    ToolpathRaster raster_;  // the worker's own (the default Render)
    std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<ToolpathRenderRequest> pending_;
    uint64_t pendingId_ = 0;
    std::atomic<uint64_t> newest_{0};
    std::optional<ToolpathRendered> finished_;
    Gate gate_;
    bool stopping_ = false;
    std::thread thread_;
};
