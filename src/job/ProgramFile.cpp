/*
 * Loads, installs, edits and closes the G-code program that the runtime holds. A load, synchronous
 * through LoadGcodeFile or on the loader's worker through StartLoad, first stops any job and
 * clears the planned segments; FinishLoad then refuses unread, erroneous or empty files and
 * otherwise Install swaps the line list under programLinesLock and refreshes the view. An edit
 * writes the loaded lines to a temporary copy on the loader's worker, hands it to the editor on
 * the UI thread, then reads it back through the same loader and installs it. writingEditCopy_ and
 * editReload_ record which of these the single loader is doing, so that a cancel or a new load can
 * tell the operator what becomes of an edited copy.
 */
#include "job/ProgramFile.h"

#include <wx/defs.h>
#include <wx/filefn.h>
#include <wx/filename.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <utility>

#include "core/TrFormat.h"
#include "core/Translation.h"
#include "core/Units.h"
#include "machine/FeedOverride.h"
#include "platform/LargeBlock.h"
#include "platform/NumberText.h"

namespace {

// Program text is bytes as the file held them: UTF-8 when it is, Latin-1 otherwise.
wxString FromProgramText(const std::string& bytes) {
    // FromUTF8 yields an empty string for bytes that are not valid UTF-8, so non-empty input that
    // comes back empty is decoded as Latin-1 instead.
    const wxString text = wxString::FromUTF8(bytes.data(), bytes.size());
    if (text.empty() && !bytes.empty())
        return wxString(bytes.data(), wxConvISO8859_1, bytes.size());
    return text;
}

}  // namespace

ProgramFile::ProgramFile(MachineRuntime& runtime, IRunLink& link, IProgramFileView& view,
                         platform::ITextEditor& editor)
    : rt_(runtime),
      link_(link),
      view_(view),
      editor_(editor),
      loader_([&view](std::function<void()> call) { view.PostToUiThread(std::move(call)); }) {}

bool ProgramFile::JobUnderWay() const {
    // A paused job counts, and so do pause, resume and stop requests not yet handled.
    return rt_.run.load() || rt_.paused.load() || rt_.pausePend.load() || rt_.resumePend.load() ||
           rt_.stopPend.load();
}

LoadedProgram ProgramFile::NewLoad(const wxString& path) {
    LoadedProgram program;
    program.path = path;
    // Every load starts in millimetres with the view's safe Z; the parser records whether the file
    // used G20.
    program.parser.SetSafeZ(static_cast<float>(view_.SafeZMm()));
    program.parser.SetDefaultInch(false);
    return program;
}

// ---------------------------------------------------------------------------------------------
// Loading

bool ProgramFile::LoadGcodeFile(const wxString& path) {
    // Synchronous load: a background load is cancelled first, the job is stopped, and the file is
    // read and parsed on the calling thread before FinishLoad decides.
    CancelLoad();
    StopForLoad();
    LoadedProgram loaded = NewLoad(path);
    ProgramLoader::Prepare(loaded, nullptr, nullptr);
    return FinishLoad(loaded);
}

void ProgramFile::StartLoad(const wxString& path, std::function<void(bool installed)> done) {
    // A reload of an edited copy still pending is abandoned and the copy reported as kept.
    DropEditReload();
    writingEditCopy_ = false;  // a copy being written is dropped with its job
    StopForLoad();
    view_.ShowLoadProgress(true);
    loader_.Start(NewLoad(path), [this, done = std::move(done)](LoadedProgram& loaded) {
        // Runs when the loader finishes; `done` learns whether the program was installed.
        view_.ShowLoadProgress(false);
        const bool installed = FinishLoad(loaded);
        if (done)
            done(installed);
    });
}

void ProgramFile::CancelLoad() {
    // Idle loader: nothing to cancel, and the progress display and edit state are left alone.
    if (!loader_.Busy())
        return;
    loader_.Cancel();
    view_.ShowLoadProgress(false);
    writingEditCopy_ = false;  // the copy's worker deletes what it wrote
    DropEditReload();
}

void ProgramFile::StopForLoad() {
    // Loading stops whatever runs, before the (possibly long) parse.
    rt_.feedEnable.store(0);
    rt_.run.store(0);
    rt_.paused.store(0);
    rt_.ClearPendingRequests();
    if (rt_.connected.load()) {
        // Output 1 is switched off and motion stopped before the reset.
        link_.SendSetOutput(1, false);
        link_.SendSimple(PacketType::StopMotion);
        // A board that takes no motion from here gets no reset either (the connect sends it
        // none): the stop has dropped its queue already.
        if (!link_.MotionBlocked())
            link_.SendSimple(PacketType::ResetController);
    }
    // The output flag and the job are cleared whether or not a board is connected.
    rt_.output1On.store(0);
    view_.DiscardJob();
    {
        std::lock_guard<std::mutex> lock(rt_.programLock);
        // The planned segments go under programLock; the file's lines stay until Install replaces
        // them.
        rt_.ClearSegmentsLocked();
    }
}

bool ProgramFile::FinishLoad(LoadedProgram& loaded) {
    const wxString& path = loaded.path;
    const GcodeParser& parser = loaded.parser;
    // Refusals come in order: unread file, parse errors or bad arcs, then no program lines; each
    // sets lastRefusal_ and leaves the loaded program as it was.
    if (!loaded.read) {
        lastRefusal_ = Tr("message.file_not_read") + " " + path;
        view_.WarnAndLog(Tr("message.file_not_read") + "\n" + path);
        return false;
    }
    // One warning, so that the reason and the line stand in the box's own text.
    const wxString refusal = ParseRefusalText(parser);
    if (!refusal.empty()) {
        lastRefusal_ = refusal;
        view_.WarnAndLog(refusal + "\n\n" + Tr("message.program_not_loaded") + "\n" + path);
        return false;
    }
    // A file without a single program line would replace the loaded program with nothing.
    if (loaded.lines.empty()) {
        lastRefusal_ = Tr("message.file_no_program");
        view_.WarnAndLog(Tr("message.file_no_program") + "\n\n" + Tr("message.program_not_loaded") +
                         "\n" + path);
        return false;
    }
    // Accepted: load notices and skipped G28 lines are reported before the new lines are installed
    // and the feed box updated.
    lastRefusal_.clear();
    ReportLoadNotices(parser);
    WarnG28Skipped(parser);
    Install(std::move(loaded.lines), &loaded.geometry);
    ShowFeedAfterLoad();
    view_.SetFileNameText(wxFileName(path).GetFullName());

    // A program that used G20 while the application is in mm gets a notice; it is loaded all the
    // same.
    if (parser.InchSeen() && !inchMode) {
        view_.LogDiag("UNITS", "G20 program loaded with the app in mm: " + path);
        view_.ShowMessageBox("message.file_in_inches", "caption.file_in_inches",
                             MessageKind::Information);
    }
    return true;
}

namespace {

// The message of an error line names what the dialect cannot run; each takes the error text and
// the file line.
const char* ErrorKey(GcodeError kind) {
    // Error kinds without a message of their own, kNone and kUnsupportedCode, fall through to the
    // generic unsupported-code text.
    switch (kind) {
        case GcodeError::kG53:
            return "log.gcode_g53";
        case GcodeError::kIncremental:
            return "log.gcode_incremental";
        case GcodeError::kValueRange:
            return "log.gcode_value_range";
        case GcodeError::kParameter:
            return "log.gcode_parameters";
        case GcodeError::kExpression:
            return "log.gcode_expressions";
        case GcodeError::kControlFlow:
            return "log.gcode_control_flow";
        case GcodeError::kPolar:
            return "log.gcode_polar";
        case GcodeError::kFeed:
            return "log.gcode_feed";
        case GcodeError::kNoFeed:
            return "log.gcode_no_feed";
        case GcodeError::kNotText:
            return "log.gcode_not_text";
        case GcodeError::kUnknownByte:
            return "log.gcode_unknown_byte";
        case GcodeError::kNotNumber:
            return "log.gcode_not_number";
        case GcodeError::kConflict:
            return "log.gcode_conflict";
        case GcodeError::kNoMotionMode:
            return "log.gcode_no_motion_mode";
        case GcodeError::kArcTurns:
            return "log.gcode_arc_turns";
        case GcodeError::kHomeThenMotion:
            return "log.gcode_home_then_motion";
        case GcodeError::kDwellNoP:
            return "log.gcode_dwell_no_p";
        case GcodeError::kFeedModeNoF:
            return "log.gcode_feed_mode_no_f";
        case GcodeError::kNoSpindleSpeed:
            return "log.gcode_no_spindle_speed";
        case GcodeError::kSubprogram:
            return "log.gcode_subprogram";
        case GcodeError::kRotaryAxis:
            return "log.gcode_rotary_axis";
        case GcodeError::kNone:
        case GcodeError::kUnsupportedCode:
            break;
    }
    return "log.g_unsupported";
}

// The message of a bad arc by its kind; each takes the file line.
const char* BadArcKey(GcodeBadArc kind) {
    // kNone and kRadiusNotFitted fall through to the generic invalid-radius text.
    switch (kind) {
        case GcodeBadArc::kZeroRadius:
            return "log.arc_zero_radius";
        case GcodeBadArc::kEndOffCircle:
            return "log.arc_off_circle";
        case GcodeBadArc::kNone:
        case GcodeBadArc::kRadiusNotFitted:
            break;
    }
    return "log.arc_r_invalid";
}

}  // namespace

wxString ProgramFile::ParseRefusalText(const GcodeParser& parser) {
    const std::vector<int32_t>& badArcs = parser.BadArcFileLines();
    const std::vector<int32_t>& errors = parser.ErrorFileLines();
    wxString text;
    if (!errors.empty()) {
        text = TrFormat(ErrorKey(parser.FirstErrorKind()), FromProgramText(parser.FirstError()),
                        errors.front()) +
               " " + TrCount(errors.size(), "log.gcode_error_lines_one", "log.gcode_error_lines");
    }
    if (!badArcs.empty()) {
        if (!text.empty())
            text += "\n";
        text += TrFormat(BadArcKey(parser.FirstBadArc()), badArcs.front()) + " " +
                TrCount(badArcs.size(), "log.arc_bad_count_one", "log.arc_bad_count");
    }
    return text;
}

bool ProgramFile::LogParseWarnings(const GcodeParser& parser) {
    // True when the parse is refused; the refusal text goes to the operator and the log.
    const wxString text = ParseRefusalText(parser);
    if (!text.empty())
        view_.WarnAndLog(text);
    return !text.empty();
}

void ProgramFile::WarnG28Skipped(const GcodeParser& parser) {
    // Only the first G28 line and the count are logged, and a banner shows that homing was
    // skipped.
    const std::vector<int32_t>& home = parser.HomeFileLines();
    if (home.empty())
        return;
    view_.LogDiag("AVISO", TrFormat("log.g28_skipped", home.front()) + " " +
                               TrCount(home.size(), "log.g28_count_one", "log.g28_count"));
    view_.ShowStatus("banner.gcode_home_skipped", kBannerMs);
}

void ProgramFile::ReportLoadNotices(const GcodeParser& parser) {
    wxString notices;
    const std::string& letters = parser.UnsupportedLetters();
    // H alone, tool length offsets, gets a banner only; H together with other letters is listed in
    // the dialog like the rest.
    if (letters == "H") {
        // Tool length offsets are common and harmless here: a banner, not a dialog.
        view_.LogDiag("AVISO", Tr("banner.gcode_tool_length_ignored"));
        view_.ShowStatus("banner.gcode_tool_length_ignored", kBannerMs);
    } else if (!letters.empty()) {
        wxString joined;
        // Letters are joined by spaces, each byte as one character: "HQ" becomes "H Q".
        for (char letter : letters) {
            if (!joined.empty())
                joined += ' ';
            joined += wxUniChar(static_cast<unsigned char>(letter));
        }
        notices = TrFormat("log.gcode_unsupported_words", joined);
    }
    // Motion after the program end is named with the end's line and the first motion line after
    // it.
    if (parser.MotionAfterEndFileLine() != 0) {
        if (!notices.empty())
            notices += "\n";
        notices += TrFormat("log.gcode_after_end", parser.EndFileLine(),
                            parser.MotionAfterEndFileLine());
    }
    // One warning: the box shows every notice in its own text.
    if (!notices.empty())
        view_.WarnAndLog(notices);
}

void ProgramFile::Install(std::vector<ProgramLine> lines, ToolpathGeometry* geometry) {
    ProgramLines old;  // released after the lock
    std::shared_ptr<const ProgramLines::List> shared;
    int32_t first = 0;
    {
        std::lock_guard<std::mutex> lock(rt_.programLinesLock);
        // The old list is swapped out under the lock and destroyed when `old` leaves scope, after
        // the lock is released; `shared` is the new list's snapshot for the view.
        old.swap(rt_.programLines);
        rt_.programLines = std::move(lines);
        shared = rt_.programLines.Share();
        // First file line of the new list; 0 or less leaves the start-line box empty.
        first = rt_.programLines.FileLine(0);
    }
    view_.ResetLineIndexes();
    // The old program's line means nothing in this one: its first line (as the list numbers it).
    view_.SetStartLineText(first > 0 ? wxString::Format("%d", static_cast<int>(first)) : wxString());
    // With geometry from the parse the preview is installed directly; otherwise it is marked
    // invalid.
    if (geometry != nullptr)
        view_.InstallPreview(std::move(*geometry));
    else
        view_.InvalidatePreview();
    view_.FillGcodeList(std::move(shared));
}

void ProgramFile::ShowFeedAfterLoad() {
    {
        std::lock_guard<std::mutex> lock(rt_.programLinesLock);
        // The first line with a positive F sets the feed; a program with none keeps the previous
        // feed.
        const auto first = std::find_if(rt_.programLines.begin(), rt_.programLines.end(),
                                        [](const ProgramLine& l) { return l.hasF && l.f > 0; });
        if (first != rt_.programLines.end())
            rt_.feedMmMin.store(first->f);
    }
    // Shown with the override factor applied, and per inch in inch mode: 2540 mm/min at a factor
    // of 1 shows 100.
    double shown = FeedOverrideFactor(rt_.feedOverridePercent.load()) * rt_.feedMmMin.load();
    if (inchMode)
        shown /= kMmPerInch;
    view_.SetFeedText(numtext::FormatFixed(shown, 0));
}

// ---------------------------------------------------------------------------------------------
// Editing

wxString EditorFailureText(const platform::EditResult& edit) {
    using platform::EditFailure;
    const wxString program = wxString::FromUTF8(edit.program);
    // The origin names where the editor command came from: the desktop opener or the variable
    // named in edit.source.
    const wxString origin = edit.source == "xdg-open"
                                ? Tr("message.editor_desktop_opener")
                                : TrFormat("message.editor_from_variable",
                                           wxString::FromUTF8(edit.source));
    switch (edit.failure) {
    case EditFailure::None:
        return {};
    case EditFailure::CommandUnreadable:
        return TrFormat("message.editor_command_unreadable", wxString::FromUTF8(edit.source));
    case EditFailure::NoAbsolutePath:
        return TrFormat("message.editor_no_absolute_path", wxString::FromUTF8(edit.path));
    case EditFailure::PrepareFailed:
        return Tr("message.editor_prepare_failed");
    case EditFailure::StartFailed:
        // Start failures are told apart by errno: not found, not permitted, or any other code
        // shown as a number.
        if (edit.systemError == ENOENT)
            return TrFormat("message.editor_not_found", program, origin);
        if (edit.systemError == EACCES)
            return TrFormat("message.editor_not_permitted", program, origin);
        return TrFormat("message.editor_start_failed", program, origin, edit.systemError);
    }
    return {};
}

wxString TempCopyFailureText(int error, const wxString& folder) {
    // Disk full and quota share one message, the permission and read-only errors another; any
    // other errno is shown with its number.
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return TrFormat("message.temp_copy_disk_full", folder);
    case EACCES:
    case EPERM:
    case EROFS:
        return TrFormat("message.temp_copy_not_permitted", folder);
    default:
        return TrFormat("message.temp_copy_failed", folder, error);
    }
}

// The edit's copy, written on the loader's worker and handed to the UI thread.
struct ProgramFile::EditCopy {
    std::shared_ptr<const ProgramLines::List> lines;  // the program the copy holds
    std::string folder;
    platform::TempFile file;  // removed with this copy unless the editor was given it
    bool written = false;      // created, written whole and closed
};

const char* ProgramFile::BusyBannerKey() const {
    // The single loader is busy either writing the edit copy or loading; the refusal banner names
    // which.
    return writingEditCopy_ ? "banner.edit_copy_writing" : "banner.program_loading";
}

void ProgramFile::OnBtnEditFile() {
    std::shared_ptr<const ProgramLines::List> lines;
    {
        std::lock_guard<std::mutex> lock(rt_.programLinesLock);
        // No program loaded: the button does nothing. The snapshot taken here is what the copy
        // holds and what FinishEditCopy later compares.
        if (rt_.programLines.empty())
            return;
        lines = rt_.programLines.Share();
    }
    // A running or paused job refuses the edit with a box, a busy loader with a banner.
    if (JobUnderWay()) {
        view_.ShowMessageBox("message.edit_program_running", "caption.program_running",
                             MessageKind::Warning);
        return;
    }
    if (LoadUnderWay()) {
        view_.ShowStatus(BusyBannerKey(), kRefusedBannerMs);
        return;
    }
    auto copy = std::make_shared<EditCopy>();
    copy->lines = std::move(lines);
    // tempFolder_ when set, else the system's temp folder, kept in the file-name encoding for the
    // worker.
    const wxString folder = tempFolder_.empty() ? wxFileName::GetTempDir() : tempFolder_;
    copy->folder = static_cast<const char*>(folder.fn_str());
    writingEditCopy_ = true;
    view_.ShowLoadProgress(true);
    // The worker and the completion share `copy` through the shared pointer; the completion runs
    // FinishEditCopy on the UI thread.
    loader_.StartWork(
        [copy, hold = copyWriteHold_](const std::atomic<bool>& cancel,
                                      std::atomic<int>& progress) {
            return WriteEditCopy(*copy, hold, cancel, progress);
        },
        [this, copy] { FinishEditCopy(*copy); });
}

bool ProgramFile::WriteEditCopy(EditCopy& copy, const std::function<void()>& hold,
                                const std::atomic<bool>& cancel, std::atomic<int>& progress) {
    // Writes in pieces of about 1 MiB; the doubled reserve leaves room for the line that crosses
    // the threshold.
    constexpr size_t kPieceBytes = size_t(1) << 20;
    const ProgramLines::List& lines = *copy.lines;
    double total = 0;
    for (const ProgramLine& line : lines)
        total += double(line.text.size() + 1);
    // Returns false only when cancelled; a create or write failure returns true with `written`
    // left false, which FinishEditCopy reports.
    if (!copy.file.Create(copy.folder, ProgramFile::kTempPrefix))
        return true;
    std::string piece;
    piece.reserve(kPieceBytes * 2);
    double written = 0;
    auto flush = [&] {
        // hold runs before each piece is written, ahead of the cancel check.
        if (hold)
            hold();
        if (cancel.load())
            return false;
        if (!copy.file.Write(piece.data(), piece.size()))
            return false;
        written += double(piece.size());
        // Progress is in thousandths of the total, which counts each line's newline: 3 MB written
        // of 6 MB stores 500.
        progress.store(static_cast<int>(1000 * written / total));
        piece.clear();
        return true;
    };
    for (const ProgramLine& line : lines) {
        piece += line.text;
        piece += '\n';
        if (piece.size() >= kPieceBytes && !flush())
            return !cancel.load();
    }
    if (!piece.empty() && !flush())
        return !cancel.load();
    // A short copy never reaches the editor: the operator would save a truncated program.
    copy.written = copy.file.Close();
    return true;
}

void ProgramFile::FinishEditCopy(EditCopy& copy) {
    writingEditCopy_ = false;
    view_.ShowLoadProgress(false);
    if (!copy.written) {
        copy.file.Remove();  // before the box: no half-written copy stays while it is open
        view_.ShowTextBox(Tr("message.temp_file_create_failed") + "\n" +
                              TempCopyFailureText(copy.file.Error(),
                                                  wxString(copy.folder.c_str(), *wxConvFileName)),
                          Tr("caption.file_error"), MessageKind::Error);
        return;
    }
    {
        // Closed or replaced while the copy was written: the copy is of a program no longer
        // loaded.
        std::lock_guard<std::mutex> lock(rt_.programLinesLock);
        // The shared lists are compared by pointer: a reload of the same text still counts as a
        // different program.
        if (rt_.programLines.Share() != copy.lines) {
            copy.file.Remove();
            return;
        }
    }
    if (JobUnderWay()) {  // Run is refused while the copy is written; checked all the same
        copy.file.Remove();
        view_.ShowMessageBox("message.edit_program_running", "caption.program_running",
                             MessageKind::Warning);
        return;
    }
    // From here the copy is the edit's: kept or deleted as the edit goes.
    const std::string file = copy.file.Path();
    // Keep stops the TempFile from removing the file; from here it is deleted explicitly with
    // wxRemoveFile or left for the operator.
    copy.file.Keep();
    copy.lines.reset();
    const wxString path(file.c_str(), *wxConvFileName);

    // Edit may return at once when the desktop opener starts the editor; editorWaited tells which.
    const platform::EditResult edit = editor_.Edit(file);
    if (!edit.started) {
        // No editor started: the copy is removed and the reason shown.
        wxRemoveFile(path);
        view_.WarnAndLog(Tr("message.editor_not_started") + "\n" + EditorFailureText(edit));
        return;
    }
    if (!edit.editorWaited) {
        // The desktop's opener returned at once: only the operator knows when the edit is done.
        view_.ShowTextBox(Tr("message.editor_detached"), Tr("caption.confirm"),
                          MessageKind::Information);
    }
    // Events were handled while the editor was open; a job or a load may have started meanwhile
    // (the load would replace the edited program).
    if (JobUnderWay() || LoadUnderWay()) {
        KeepEditedCopy(path);
        return;
    }
    StartEditReload(path);
}

void ProgramFile::StartEditReload(const wxString& path) {
    // Set while the copy is read back, so that DropEditReload can report the copy if a new load
    // abandons this one.
    editReload_ = path;
    view_.ShowLoadProgress(true);
    loader_.Start(NewLoad(path), [this](LoadedProgram& loaded) {
        view_.ShowLoadProgress(false);
        editReload_.clear();
        // The temporary copy is deleted only when it was installed; otherwise FinishEdit has
        // reported it as kept.
        if (FinishEdit(loaded))
            wxRemoveFile(loaded.path);
    });
}

bool ProgramFile::FinishEdit(LoadedProgram& loaded) {
    const wxString& path = loaded.path;
    // An unreadable copy is reported as kept only if it still exists.
    if (!loaded.read) {
        view_.WarnAndLog(Tr("log.temp_file_read_failed"));
        if (wxFileExists(path))
            KeepEditedCopy(path);
        return false;
    }
    const wxString refusal = ParseRefusalText(loaded.parser);
    if (!refusal.empty()) {
        view_.WarnAndLog(refusal + "\n\n" + Tr("message.edited_copy_kept") + "\n" + path);
        return false;
    }
    if (JobUnderWay()) {  // refused while the copy is read back; checked all the same
        KeepEditedCopy(path);
        return false;
    }
    // Unlike FinishLoad, there is no empty-program check, no load notices and no feed update here.
    WarnG28Skipped(loaded.parser);
    Install(std::move(loaded.lines), &loaded.geometry);
    return true;
}

void ProgramFile::DropEditReload() {
    if (editReload_.empty())
        return;
    // editReload_ is cleared before the copy is reported.
    KeepEditedCopy(std::exchange(editReload_, wxString()));
}

void ProgramFile::KeepEditedCopy(const wxString& path) {
    view_.WarnAndLog(Tr("message.edited_copy_kept") + "\n" + path);
}

// ---------------------------------------------------------------------------------------------
// Closing and the list

void ProgramFile::OnBtnCloseFile() {
    if (rt_.run.load()) {
        view_.ShowMessageBox("message.file_close_running", "caption.file_in_use",
                             MessageKind::Warning);
        return;
    }
    bool empty;
    {
        std::lock_guard<std::mutex> lock(rt_.programLinesLock);
        empty = rt_.programLines.empty();
    }
    if (empty) {
        view_.ShowMessageBox("message.no_file_loaded", "caption.no_file",
                             MessageKind::Information);
        return;
    }
    if (view_.ShowMessageBox("message.confirm_close_file", "caption.confirm_close",
                             MessageKind::Question) != wxYES)
        return;
    // The box's event loop may have started a job meanwhile.
    if (rt_.run.load()) {
        view_.ShowMessageBox("message.file_close_running", "caption.file_in_use",
                             MessageKind::Warning);
        return;
    }
    ProgramLines old;  // released after the lock
    {
        std::lock_guard<std::mutex> lock(rt_.programLinesLock);
        old.swap(rt_.programLines);
    }
    view_.ResetLineIndexes();
    view_.SetStartLineText(wxString());
    view_.InvalidatePreview();
    // The view gets an empty list's snapshot in place of the old one.
    view_.FillGcodeList(ProgramLines().Share());
    // run, paused and stop are cleared after the list is gone.
    rt_.run.store(0);
    rt_.paused.store(0);
    rt_.stop.store(0);
    view_.SetFileNameText(wxString());
}

void ProgramFile::OnGcodeListSelect(int selection) {
    // A negative selection, as when nothing is selected, is ignored.
    if (selection < 0)
        return;
    view_.SelectLine(selection);
    int32_t fileLine = 0;
    {
        std::lock_guard<std::mutex> lock(rt_.programLinesLock);
        // The row's file line fills the start-line box; 0 or less leaves it empty.
        fileLine = rt_.programLines.FileLine(selection);
    }
    view_.SetStartLineText(fileLine > 0 ? wxString::Format("%d", static_cast<int>(fileLine))
                                        : wxString());
}
