/*
 * Runs each render request on a worker thread and keeps only the newest one. Request numbers each
 * request by raising newest_ and leaves it in pending_. Run takes the request, renders it with a
 * cancel check that compares newest_ with the request's id, and keeps the result only if that id
 * is still the newest. Take hands the result out only while its id equals newest_. Cancel and the
 * destructor also raise newest_, which stops a render under way.
 */
#include "preview/ToolpathRenderer.h"

#include <utility>

ToolpathRenderer::ToolpathRenderer(std::function<void()> ready, Render render)
    : ready_(std::move(ready)), render_(std::move(render)) {
    if (!render_) {
        // raster_ is touched only through this lambda, so only the worker thread uses it.
        render_ = [this](const ToolpathRenderRequest& r, const ToolpathCancelCheck& cancelled,
                         ToolpathImage& out) {
            return raster_.Render(r.geometry.get(), r.generation, r.view, r.width, r.height,
                                  r.style, cancelled, out);
        };
    }
    // Started last, after render_ is set, because Run uses it at once.
    thread_ = std::thread([this] { Run(); });
}

ToolpathRenderer::~ToolpathRenderer() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Makes Run return at its next wait and keeps a finished render from being stored.
        stopping_ = true;
        pending_.reset();
        newest_.fetch_add(1);  // the render under way stops at its next check
    }
    wake_.notify_all();
    // Joined before the members the worker uses are destroyed.
    thread_.join();
}

uint64_t ToolpathRenderer::Request(ToolpathRenderRequest request) {
    uint64_t id = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The id is the new value of newest_: newest_ 3 gives id 4, so ids start at 1 and skip the
        // numbers taken by Cancel.
        id = newest_.fetch_add(1) + 1;
        pending_ = std::move(request);
        pendingId_ = id;
        // A finished picture of an older id could no longer be taken.
        finished_.reset();
    }
    wake_.notify_all();
    return id;
}

void ToolpathRenderer::Cancel() {
    // Declared outside the lock, so the dropped request's geometry and the stale image are freed
    // after the mutex is released.
    std::optional<ToolpathRenderRequest> dropped;
    std::optional<ToolpathRendered> stale;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        newest_.fetch_add(1);
        dropped = std::move(pending_);
        pending_.reset();
        stale = std::move(finished_);
        finished_.reset();
    }
}

std::optional<ToolpathRendered> ToolpathRenderer::Take() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!finished_ || finished_->id != newest_.load())
        return std::nullopt;
    std::optional<ToolpathRendered> out = std::move(finished_);
    finished_.reset();
    return out;
}

void ToolpathRenderer::SetGate(Gate gate) {
    std::lock_guard<std::mutex> lock(mutex_);
    gate_ = std::move(gate);
}

void ToolpathRenderer::Run() {
    for (;;) {
        ToolpathRenderRequest request;
        uint64_t id = 0;
        Gate gate;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // The predicate covers spurious wakeups and a request made before the wait began.
            wake_.wait(lock, [&] { return stopping_ || pending_.has_value(); });
            if (stopping_)
                return;
            request = std::move(*pending_);
            pending_.reset();
            id = pendingId_;
            gate = gate_;
        }
        // Called without the lock, so a test can block here while the owner keeps making requests.
        if (gate)
            gate(request);
        const ToolpathCancelCheck cancelled = [this, id] { return newest_.load() != id; };
        ToolpathRendered rendered;
        rendered.id = id;
        rendered.generation = request.generation;
        rendered.view = request.view;
        // Checked before starting, so a request overtaken while waiting at the gate is not
        // rendered.
        const bool ok = !cancelled() && render_(request, cancelled, rendered.image);
        // A replaced program's geometry is freed here, on the worker, when this was its last
        // holder.
        request.geometry.reset();
        bool deliver = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Checked again under the lock: a request or Cancel that came after the render ended
            // still causes it to be dropped.
            if (ok && !stopping_ && newest_.load() == id) {
                finished_ = std::move(rendered);
                deliver = true;
            }
        }
        // Called without the lock, so the owner may call Take from within `ready`.
        if (deliver && ready_)
            ready_();
    }
}
