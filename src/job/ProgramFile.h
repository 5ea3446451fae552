#pragma once
// The G-code page's file buttons: load a program file and install it as the loaded program,
// edit the loaded program in the system text editor and read it back, close it, and keep the
// G-code list and the start-line entry in step with the program lines. MyFrame owns one and
// forwards OnBtnLoadFile (after its file dialog), OnBtnEditFile, OnBtnCloseFile and
// OnGcodeListSelect here; the self-test loads its program through LoadGcodeFile.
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
//   - A copy that could not be written whole is deleted before any editor sees it.
//
// Huge programs: the parse result is moved into the runtime's program lines and the old lines
// are destroyed outside the lock; the edit builds its text straight from the program lines
// under the lock, without copying the records.
//
// Threads: every method runs on the UI thread. The program lines are read and written under
// the runtime's programLinesLock, the segment list under programLock, each alone; no lock is
// held while a packet is sent or a box is shown.

#include <wx/string.h>

#include <string>
#include <vector>

#include "gcode/GcodeParser.h"
#include "machine/MachineRuntime.h"
#include "gcode/ProgramLine.h"
#include "job/RunControlLink.h"
#include "platform/TextEditor.h"

// What program files need of the main window (and, through it, of run control). MyFrame
// implements it; tests fake it. UI thread only.
class IProgramFileView {
  public:
    virtual ~IProgramFileView() = default;

    // ---- Operator messages ----
    // The translating message-box wrapper (answers by itself in self-test mode).
    virtual int ShowMessageBox(const char* messageKey, const char* captionKey, long style) = 0;
    // A box with a ready text and caption, shown in every mode.
    virtual int ShowTextBox(const wxString& text, const wxString& caption, long style) = 0;
    // Tr(key) in the banner for `ms` milliseconds (MyFrame::ShowStatus).
    virtual void ShowStatus(const char* key, int ms) = 0;
    // Logged under "AVISO", then shown as a warning (the product: WarnAndLog).
    virtual void WarnAndLog(const wxString& text) = 0;
    // A line of the diagnostic log under a category (the product: LogTagged).
    virtual void LogDiag(const char* tag, const wxString& text) = 0;

    // ---- Controls ----
    // The G-code list shows the source texts of `lines` in order (an empty list clears it).
    virtual void FillGcodeList(const std::vector<ProgramLine>& lines) = 0;
    // The file name shown on the G-code page (empty: none).
    virtual void SetFileNameText(const wxString& name) = 0;
    // The feed entry's text, when the entry exists.
    virtual void SetFeedText(const wxString& text) = 0;
    // The preview forgets its elements, counts a new generation and repaints.
    virtual void InvalidatePreview() = 0;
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

class ProgramFile {
  public:
    static constexpr const char* kTempPrefix = "Quilm_Gcode_";
    static constexpr int kBannerMs = 15000;  // the tool-length and home-skipped banners

    ProgramFile(MachineRuntime& runtime, IRunLink& link, IProgramFileView& view,
                platform::ITextEditor& editor);

    // Where the edit's temporary copies go (tests); the system's temporary folder by default.
    void SetTempFolder(const wxString& folder) { tempFolder_ = folder; }

    // Stops any job, then reads, parses and installs the file. True when it was installed.
    bool LoadGcodeFile(const wxString& path);
    // Warns about the first error line and the first bad arc, each by its kind and with its file
    // line (as an editor shows it) and the count; true when there were any (the program is
    // rejected, and the caller says so).
    bool LogParseWarnings(const GcodeParser& parser);
    void WarnG28Skipped(const GcodeParser& parser);
    void OnBtnEditFile();
    void OnBtnCloseFile();
    // The list's selection (-1: none).
    void OnGcodeListSelect(int selection);

  private:
    bool JobUnderWay() const;
    GcodeParser NewParser();
    // Installs accepted lines: program lines replaced, indexes 0, list and preview refreshed.
    void Install(std::vector<ProgramLine> lines);
    void ReportUnsupportedLetters(const GcodeParser& parser);
    void ShowFeedAfterLoad();
    // The edit's temporary copy: created, written whole and closed; false (nothing left behind)
    // when that fails.
    bool WriteTempCopy(const std::string& text, wxString& path);
    // Reads the edited copy back and installs it; false when it was not installed (the copy is
    // then kept and the operator told).
    bool ReloadEditedCopy(const wxString& path);
    void KeepEditedCopy(const wxString& path);

    MachineRuntime& rt_;
    IRunLink& link_;
    IProgramFileView& view_;
    platform::ITextEditor& editor_;
    wxString tempFolder_;
};

// Reads a program file whole, in binary, and drops the carriage return of each CR LF pair (the
// lines then read as the parser's own file reading gives them). False when the file cannot be
// opened or read to its end; `text` is then unspecified.
bool ReadProgramText(const wxString& path, std::string& text);
