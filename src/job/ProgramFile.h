#pragma once
// The G-code page's file buttons: load a program file and install it as the loaded program,
// edit the loaded program in the system text editor and read it back, close it, and keep the
// G-code list and the start-line entry in step with the program lines. MyFrame owns one and
// forwards OnBtnLoadFile (after its file dialog), OnBtnEditFile, OnBtnCloseFile and
// OnGcodeListSelect here; the self-test loads its program through StartLoad, as the button.
//
// Never losing work:
//   - A program is installed only when its file was read whole and the parser accepted it. A
//     file that cannot be read, or a program with bad arcs or error lines (what the dialect
//     cannot run, docs/gcode.md), leaves the loaded program as it was (an edited program may
//     exist nowhere else) and the operator is told what and where, by the file's own line.
//   - The edit works on a temporary copy ("Quilm_Gcode_" + a unique part, in the system's
//     temporary folder), written and read in binary so the program's bytes go through unchanged.
//     The copy is deleted after a successful read-back. When the edited copy cannot be installed
//     (rejected, unreadable, or a job started while the editor was open) the copy is kept and
//     the operator is told where it is.
//   - The copy is written on the loader's worker (the window answers meanwhile, with the load's
//     progress and Cancel), from the program lines it shares, and the editor starts from the UI
//     thread once it is written whole and closed. A copy that could not be written whole is
//     deleted before any editor sees it, and the operator is told why (a full disk, no
//     permission) in the interface's language. While it is written, Edit and the load button
//     are refused (the banner says the copy is being written), as Run is during a load; a Cancel,
//     a load on the UI thread, or the program closed or replaced meanwhile drop it, its copy
//     deleted and no editor started (no edit was made yet).
//   - The edited copy is read back, parsed and drawn on the loader's worker, as a load is (the
//     window answers meanwhile, with the same progress and Cancel): a load started meanwhile
//     replaces it (the newest wins) and a Cancel drops it; either way the copy is kept and the
//     operator told where it is.
//
// Huge programs: the load button's load (StartLoad) reads, parses and builds the preview's
// geometry on a worker (ProgramLoader) while the window goes on answering; the window shows its
// progress with a Cancel. The old program stays loaded, listed and drawn until the new one is
// ready; a load that fails or is cancelled changes no program line. The job is stopped when the
// load starts, as a load always has: the board must not go on with a program the operator is
// replacing. While a load is under way Run, Run from line and Edit are refused (the window
// asks LoadUnderWay); a new load replaces the one under way. The parse result is moved into the
// runtime's program lines, the list and the preview share them or take what the worker built,
// so installing costs the UI thread no pass over the lines; the edit's copy is written from the
// list the program lines share (no lock held, no record copied).
//
// Threads: every method runs on the UI thread (the loader's worker reaches ProgramFile only
// through a completion queued to the UI thread; the copy's worker writes from a shared,
// read-only list and a copy record it alone touches until its completion). The program lines are read and written under
// the runtime's programLinesLock, the segment list under programLock, each alone; no lock is
// held while a packet is sent or a box is shown.

#include <wx/string.h>

#include <string>
#include <vector>

#include "core/MessageKind.h"
#include "gcode/GcodeParser.h"
#include "machine/MachineRuntime.h"
#include "gcode/ProgramLine.h"
#include "job/ProgramLoader.h"
#include "job/RunControlLink.h"
#include "platform/TempFile.h"
#include "platform/TextEditor.h"

// What program files need of the main window (and, through it, of run control). MyFrame
// implements it; tests fake it. UI thread only.
class IProgramFileView {
  public:
    virtual ~IProgramFileView() = default;

    // ---- Operator messages ----
    // The translating message-box wrapper (answers by itself in self-test mode).
    virtual int ShowMessageBox(const char* messageKey, const char* captionKey, MessageKind kind) = 0;
    // A box with a ready text and caption, shown in every mode.
    virtual int ShowTextBox(const wxString& text, const wxString& caption, MessageKind kind) = 0;
    // Tr(key) in the banner for `ms` milliseconds (MyFrame::ShowStatus).
    virtual void ShowStatus(const char* key, int ms) = 0;
    // Logged under "AVISO", then shown as a warning (the product: WarnAndLog).
    virtual void WarnAndLog(const wxString& text) = 0;
    // A line of the diagnostic log under a category (the product: LogTagged).
    virtual void LogDiag(const char* tag, const wxString& text) = 0;

    // Queues `call` to run on the UI thread. The one method any thread may call.
    virtual void PostToUiThread(std::function<void()> call) = 0;

    // ---- Controls ----
    // The G-code list shows the source texts of `lines` in order (an empty list clears it); it
    // keeps the shared list and reads a line's text when it draws the row.
    virtual void FillGcodeList(std::shared_ptr<const ProgramLines::List> lines) = 0;
    // The file name shown on the G-code page (empty: none).
    virtual void SetFileNameText(const wxString& name) = 0;
    // The feed entry's text, when the entry exists.
    virtual void SetFeedText(const wxString& text) = 0;
    // The preview forgets its elements, counts a new generation and repaints.
    virtual void InvalidatePreview() = 0;
    // The preview takes the geometry of the program just installed (built with its lines).
    virtual void InstallPreview(ToolpathGeometry&& geometry) = 0;
    // The load's progress bar and its Cancel are shown (a load is under way) or hidden.
    virtual void ShowLoadProgress(bool shown) = 0;
    // `selectedLine` := line, the list selects it, the window and the preview repaint at once.
    virtual void SelectLine(int line) = 0;
    // The start-line entry's text (Run from line reads it).
    virtual void SetStartLineText(const wxString& text) = 0;

    // ---- Settings ----
    virtual double SafeZMm() = 0;  // "/Motion/SafeZMm"

    // ---- Run control ----
    // Drops the job: a plan still being built is never installed and the per-job flags are
    // cleared (the product: RunControl::ResetJob).
    virtual void DiscardJob() = 0;
    // currentLine and startLine := 0.
    virtual void ResetLineIndexes() = 0;
};

// Why the editor did not start, in the interface's language (the line under
// message.editor_not_started).
wxString EditorFailureText(const platform::EditResult& edit);
// Why the edit's copy could not be written in `folder`, from the errno of the failed call, in
// the interface's language (the line under message.temp_file_create_failed).
wxString TempCopyFailureText(int error, const wxString& folder);

class ProgramFile {
  public:
    static constexpr const char* kTempPrefix = "Quilm_Gcode_";
    static constexpr int kBannerMs = 15000;  // the tool-length and home-skipped banners
    static constexpr int kRefusedBannerMs = 5000;  // "a program is loading"

    ProgramFile(MachineRuntime& runtime, IRunLink& link, IProgramFileView& view,
                platform::ITextEditor& editor);

    // Where the edit's temporary copies go (tests); the system's temporary folder by default.
    void SetTempFolder(const wxString& folder) { tempFolder_ = folder; }

    // Stops any job, then reads, parses and installs the file. True when it was installed.
    bool LoadGcodeFile(const wxString& path);
    // Why the latest finished load was not installed (the file not read, the parser's reason),
    // as the operator was told; empty after an installed one.
    const wxString& LastLoadRefusal() const { return lastRefusal_; }
    // The load button's load: stops any job, then reads and parses the file on a worker and
    // installs it when it is ready (the same checks and messages as LoadGcodeFile); `done`, when
    // given, runs after a finished load with whether it was installed (never after a cancel).
    void StartLoad(const wxString& path, std::function<void(bool installed)> done = nullptr);
    // The progress bar's Cancel: the load under way is dropped, nothing changes.
    void CancelLoad();
    // A load, the edit's copy being written or the edit's read-back is under way (the loader's
    // worker is busy).
    bool LoadUnderWay() const { return loader_.Busy(); }
    // The edit's copy is being written (the editor starts once it is).
    bool EditCopyUnderWay() const { return writingEditCopy_; }
    // The banner of a button refused while LoadUnderWay: what the worker is doing.
    const char* BusyBannerKey() const;
    // Called on the worker before each piece of the edit's copy is written (tests hold the
    // write with it); none by default.
    void SetCopyWriteHold(std::function<void()> hold) { copyWriteHold_ = std::move(hold); }
    int LoadProgress() const { return loader_.Progress(); }  // per mille
    // Why the parse refused the program: the first error line and the first bad arc, each by its
    // kind, with its file line (as an editor shows it) and the count; empty when it was accepted.
    static wxString ParseRefusalText(const GcodeParser& parser);
    // Warns with ParseRefusalText (one warning, all of it in the box's text); true when the
    // program was refused.
    bool LogParseWarnings(const GcodeParser& parser);
    void WarnG28Skipped(const GcodeParser& parser);
    void OnBtnEditFile();
    void OnBtnCloseFile();
    // The list's selection (-1: none).
    void OnGcodeListSelect(int selection);

  private:
    bool JobUnderWay() const;
    // A program to load from `path`, its parser set up from the settings.
    LoadedProgram NewLoad(const wxString& path);
    // The first steps of every load: the job stopped, the board told, the segment list emptied.
    void StopForLoad();
    // The UI thread's part of a load: warnings, then install; true when installed.
    bool FinishLoad(LoadedProgram& loaded);
    // Installs accepted lines: program lines replaced, indexes 0, list and preview refreshed
    // (the preview takes `geometry` when given, else rebuilds at its next paint).
    void Install(std::vector<ProgramLine> lines, ToolpathGeometry* geometry = nullptr);
    // The notices of an accepted program in one warning: ignored letters (H alone is a banner)
    // and motion after the program's end.
    void ReportLoadNotices(const GcodeParser& parser);
    void ShowFeedAfterLoad();
    // The UI thread's part of the copy's write: the operator told of a failed write, or the
    // editor run on the copy and then its read-back started.
    struct EditCopy;
    void FinishEditCopy(EditCopy& copy);
    // The worker's part: the copy's lines, each text with a line feed, written in pieces of
    // about 1 MiB (`hold` before each), progress the share of the bytes written; false when
    // cancelled.
    static bool WriteEditCopy(EditCopy& copy, const std::function<void()>& hold,
                              const std::atomic<bool>& cancel, std::atomic<int>& progress);
    // Starts reading the edited copy back on the loader's worker; FinishEdit installs it.
    void StartEditReload(const wxString& path);
    // The UI thread's part of the edit's read-back: true when installed (the copy is then
    // deleted); otherwise the copy is kept and the operator told.
    bool FinishEdit(LoadedProgram& loaded);
    // The edit's read-back under way, if any, is overtaken or cancelled: its copy is kept.
    void DropEditReload();
    void KeepEditedCopy(const wxString& path);

    MachineRuntime& rt_;
    IRunLink& link_;
    IProgramFileView& view_;
    platform::ITextEditor& editor_;
    wxString tempFolder_;
    wxString lastRefusal_;
    ProgramLoader loader_;
    wxString editReload_;  // the copy the loader reads back for the edit; empty when none
    bool writingEditCopy_ = false;  // the loader's job is the edit's copy
    std::function<void()> copyWriteHold_;
};

