#pragma once
// Reads, parses and prepares a program file on a worker thread, so that a program of a million
// lines never holds up the window: the UI thread only starts a load, shows its progress, may
// cancel it, and installs what a finished load hands back (ProgramFile does that). The same
// worker writes the edit's copy of the loaded program (StartWork, from ProgramFile): one job at
// a time, whichever it is, with the same progress, Cancel and completion.
//
// A load runs three stages, each telling the load's progress (per mille) as it goes:
//   1. the file is read whole (ReadProgramText), 0 to kReadEnd;
//   2. the parser reads the text into program lines, kReadEnd to kParseEnd (one step: the parse
//      of a million lines is a fraction of a second);
//   3. the preview's geometry is built from the lines, kParseEnd to 1000 (skipped when the
//      parser rejected the program).
// Cancel is seen between the stages and within the read and the geometry; a cancelled or
// replaced load's result is destroyed on its worker and never reaches the UI thread.
//
// At most one load is current: Start cancels the one before. A cancelled worker may still be
// finishing its parse; it is joined once it has finished (at the next Start or completion) or
// in the destructor.
//
// Threads: Start, Cancel, Busy, Progress and the destructor on the UI thread. The worker writes
// only its own job's progress (atomic) and the result it owns, then queues the completion
// through `post`, which runs it on the UI thread; the completion drops itself when its load is
// no longer current or the loader is gone.

#include <wx/string.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "gcode/GcodeParser.h"
#include "gcode/ProgramLine.h"
#include "preview/ToolpathGeometry.h"

// ReadProgramFile (gcode/ProgramText.h) of a path in the window's own string; the text is parsed
// with GcodeParser::ParseFileText.
bool ReadProgramText(const wxString& path, std::string& text,
                     const std::function<bool(double fraction)>& progress = nullptr);

// What a load produced.
struct LoadedProgram {
    wxString path;
    bool read = false;     // the file was read whole
    GcodeParser parser;    // settings written before the load; its warnings after it
    std::vector<ProgramLine> lines;
    ToolpathGeometry geometry;  // of `lines` (empty when the program was rejected)
};

class ProgramLoader {
  public:
    static constexpr int kReadEnd = 150;   // per mille
    static constexpr int kParseEnd = 450;  // per mille

    // Queues a call to the UI thread (callable from any thread).
    using Post = std::function<void(std::function<void()>)>;
    using Done = std::function<void(LoadedProgram&)>;
    // A job's work, run on its worker: polls `cancel`, tells `progress` (per mille); false when
    // it stopped for the cancel.
    using Work = std::function<bool(const std::atomic<bool>& cancel, std::atomic<int>& progress)>;

    explicit ProgramLoader(Post post);
    ~ProgramLoader();
    ProgramLoader(const ProgramLoader&) = delete;
    ProgramLoader& operator=(const ProgramLoader&) = delete;

    // Starts loading `program.path` with `program.parser` (cancelling a load under way); `done`
    // runs on the UI thread with the result unless the load is cancelled or replaced first.
    void Start(LoadedProgram program, Done done);
    // Starts `work` on a worker as a load is (cancelling a job under way); `finish` runs on the
    // UI thread after it unless the job is cancelled or replaced first. A job that ends without
    // its completion destroys both on its worker, and with them what they hold.
    void StartWork(Work work, std::function<void()> finish);
    // The current load, if any, is dropped: its result never arrives.
    void Cancel();
    // A load is current (started, neither finished nor cancelled).
    bool Busy() const { return current_ != nullptr; }
    // The current load's progress, 0 to 1000 (0 when none).
    int Progress() const;

    // The three stages, run on the calling thread. `cancel` (may be null) is polled; `progress`
    // (may be null) receives per mille. False when cancelled.
    static bool Prepare(LoadedProgram& program, const std::atomic<bool>* cancel,
                        std::atomic<int>* progress);

  private:
    struct Job {
        uint64_t number = 0;  // unique per loader: a freed job's address may come back
        std::atomic<bool> cancel{false};
        std::atomic<bool> finished{false};
        std::atomic<int> progress{0};
        std::thread thread;
    };
    void Run(Job* job, std::weak_ptr<ProgramLoader*> loader, Work work,
             std::function<void()> finish);
    // Joins the jobs whose workers have finished.
    void Reap();

    Post post_;
    std::vector<std::unique_ptr<Job>> jobs_;
    Job* current_ = nullptr;
    uint64_t lastNumber_ = 0;
    // Completions hold a weak reference: they run only while the loader lives.
    std::shared_ptr<ProgramLoader*> self_;
};
