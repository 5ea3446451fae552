/*
 * Runs each job on its own thread, kept as a Job in jobs_, and lets only current_ deliver its
 * completion. StartWork cancels the current job and reaps finished ones before starting the next,
 * so cancelled workers run out on their own and are joined later by Reap or the destructor.
 * Completions go through post_ carrying a weak pointer to self_ and the job number, so one that
 * arrives after the loader is gone or after a newer job started does nothing. Prepare is a load's
 * work: read, parse, build geometry.
 */
#include "job/ProgramLoader.h"

#include <filesystem>

#include "gcode/ProgramText.h"

namespace {

std::filesystem::path FilePath(const wxString& path) {
    return std::filesystem::path(static_cast<const char*>(path.fn_str()));
}

}  // namespace

bool ReadProgramText(const wxString& path, std::string& text,
                     const std::function<bool(double fraction)>& progress) {
    return ReadProgramFile(FilePath(path), text, progress);
}

bool ProgramLoader::Prepare(LoadedProgram& program, const std::atomic<bool>* cancel,
                            std::atomic<int>* progress) {
    auto cancelled = [cancel] { return cancel != nullptr && cancel->load(); };
    auto tell = [progress](double permille) {
        if (progress != nullptr)
            progress->store(static_cast<int>(permille));
    };
    std::string text;
    // The read fills 0 to kReadEnd: a fraction of 0.5 tells 75 per mille; returning false asks the
    // read to stop.
    program.read = ReadProgramText(program.path, text, [&](double fraction) {
        tell(fraction * kReadEnd);
        return !cancelled();
    });
    if (cancelled())
        return false;
    tell(kReadEnd);
    // An unreadable file is not a cancel: true with `read` false, so the completion still runs and
    // reports it, with no lines.
    if (!program.read)
        return true;
    program.lines = program.parser.ParseFileText(std::move(text));
    if (cancelled())
        return false;
    tell(kParseEnd);
    const double lineCount = static_cast<double>(program.lines.size());
    // Empty lines skip the build, so lineCount is never a divisor of zero; with 1000 lines and 500
    // done the progress is 450 + 550 × 0.5 = 725.
    if (!program.lines.empty() &&
        !program.geometry.Build(program.lines, [&](size_t linesDone) {
            tell(kParseEnd + (1000 - kParseEnd) * double(linesDone) / lineCount);
            return !cancelled();
        }))
        return false;
    tell(1000);
    return true;
}

ProgramLoader::ProgramLoader(Post post)
    : post_(std::move(post)), self_(std::make_shared<ProgramLoader*>(this)) {}

ProgramLoader::~ProgramLoader() {
    // Expiring the weak pointers first makes any completion that runs later find no loader.
    self_.reset();  // completions still queued drop themselves
    for (const std::unique_ptr<Job>& job : jobs_)
        job->cancel.store(true);
    for (const std::unique_ptr<Job>& job : jobs_) {
        if (job->thread.joinable())
            job->thread.join();
    }
}

void ProgramLoader::Start(LoadedProgram program, Done done) {
    auto shared = std::make_shared<LoadedProgram>(std::move(program));
    StartWork(
        [shared](const std::atomic<bool>& cancel, std::atomic<int>& progress) {
            return Prepare(*shared, &cancel, &progress);
        },
        [shared, done = std::move(done)] { done(*shared); });
}

void ProgramLoader::StartWork(Work work, std::function<void()> finish) {
    // The old job is cancelled and no longer current, so Reap may join it once its worker has set
    // `finished`.
    Cancel();
    Reap();
    auto job = std::make_unique<Job>();
    job->number = ++lastNumber_;
    Job* raw = job.get();
    jobs_.push_back(std::move(job));
    current_ = raw;
    raw->thread = std::thread(&ProgramLoader::Run, this, raw, std::weak_ptr<ProgramLoader*>(self_),
                              std::move(work), std::move(finish));
}

void ProgramLoader::Cancel() {
    if (current_ == nullptr)
        return;
    current_->cancel.store(true);
    current_ = nullptr;
}

int ProgramLoader::Progress() const { return current_ != nullptr ? current_->progress.load() : 0; }

void ProgramLoader::Run(Job* job, std::weak_ptr<ProgramLoader*> loader, Work work,
                        std::function<void()> finish) {
    // Only post_ (set before any worker starts) and the job's own atomics are touched here.
    if (work(job->cancel, job->progress) && !job->cancel.load()) {
        // The completion may run after this job was joined and freed: it knows the job only by
        // its number.
        post_([loader, number = job->number, finish = std::move(finish)] {
            const std::shared_ptr<ProgramLoader*> alive = loader.lock();
            // Dropped when the loader is gone, the job was cancelled (nothing current) or a newer
            // job is current.
            if (!alive || (*alive)->current_ == nullptr || (*alive)->current_->number != number)
                return;
            (*alive)->current_ = nullptr;
            finish();
            (*alive)->Reap();
        });
    }
    // A cancelled job's result goes here, off the UI thread.
    work = nullptr;
    finish = nullptr;
    // Set only after the closures are released: Reap joins a thread with nothing left but to
    // return.
    job->finished.store(true);
}

void ProgramLoader::Reap() {
    for (auto it = jobs_.begin(); it != jobs_.end();) {
        Job* job = it->get();
        if (job != current_ && job->finished.load()) {
            job->thread.join();
            it = jobs_.erase(it);
        } else {
            ++it;
        }
    }
}
