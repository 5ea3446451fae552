/*
 * Builds and runs the Macros notebook page: a wrapping button row, a list of the macro folder's
 * files, a Lua editor and a read-only console. Nothing is built until the first
 * ShowMacrosTab(true). After that, hiding only removes the page from the notebook and the page's
 * close box is vetoed, so the controls live as long as the tab object. The list, the editor and
 * openMacroPath_ are kept in step: OpenMacroFile and CloseOpenFile set the editor's save point,
 * and ConfirmDiscard uses it before anything replaces the editor's text. Check, Test and Stop hand
 * the editor's text or the request to the macro engine and launcher, and results go to the
 * console.
 */
#include "ui/MacrosTab.h"

#include <wx/aui/auibook.h>
#include <wx/clntdata.h>
#include <wx/ffile.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/listbox.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/splitter.h>
#include <wx/stattext.h>
#include <wx/stc/stc.h>
#include <wx/textctrl.h>
#include <wx/textfile.h>
#include <wx/wrapsizer.h>
#include <wx/wfstream.h>

#include "core/TrFormat.h"
#include "scripting/MacroEngine.h"
#include "scripting/MacroFiles.h"
#include "scripting/MacroLauncher.h"
#include "scripting/MacroText.h"
#include "scripting/ProbeMacros.h"
#include "ui/FrameControls.h"
#include "ui/MessageBox.h"
#include "ui/controls/RoundedCard.h"

namespace {

// One console line: the translated text of `key` with its file name or message.
wxString Line(const char* key, const wxString& value) {
    return TrFormat(key, value) + "\n";
}
wxString Line(const char* key) {
    return Tr(key) + "\n";
}

}  // namespace

// Only stores its collaborators; `connected` and `probeSettings` may be empty and are tested
// before each call.
MacrosTab::MacrosTab(wxWindow& frame, wxAuiNotebook& notebook, MacroEngine& engine,
                     MacroLauncher& launcher, std::function<bool()> connected,
                     std::function<ProbeSettings()> probeSettings)
    : frame_(frame),
      notebook_(notebook),
      engine_(engine),
      launcher_(launcher),
      connected_(std::move(connected)),
      probeSettings_(std::move(probeSettings)) {}

// The close handler is bound only in BuildMacrosTab, so there is nothing to unbind when the page
// was never built.
MacrosTab::~MacrosTab() {
    if (page_ != nullptr)
        notebook_.Unbind(wxEVT_AUINOTEBOOK_PAGE_CLOSE, &MacrosTab::OnPageClose, this);
}

// A negative selection is checked first because GetPage must not get it; close events for every
// other page are passed on with Skip.
void MacrosTab::OnPageClose(wxAuiNotebookEvent& event) {
    if (event.GetSelection() >= 0 && notebook_.GetPage(event.GetSelection()) == page_)
        event.Veto();
    else
        event.Skip();
}

// True only when the page has been built and is currently in the notebook; a hidden page still
// exists outside it.
bool MacrosTab::Shown() const {
    return page_ != nullptr && notebook_.GetPageIndex(page_) != wxNOT_FOUND;
}

// On the first show BuildMacrosTab runs and then calls back here, where page_ now exists but has
// no notebook index, so it takes the insert branch.
void MacrosTab::ShowMacrosTab(bool show) {
    if (show && page_ == nullptr) {
        BuildMacrosTab();
        return;
    }
    if (page_ == nullptr)
        return;
    const int index = notebook_.GetPageIndex(page_);
    if (show && index == wxNOT_FOUND) {
        // Before the About page when there is one, else last; not selected.
        size_t at = notebook_.GetPageCount();
        // The last page named "about" wins. With four pages and About at index 3, `at` is 3, the
        // Macros page goes there and About moves to 4; with no About page, `at` stays at the page
        // count and the page is appended.
        for (size_t i = 0; i < notebook_.GetPageCount(); ++i) {
            if (notebook_.GetPage(i)->GetName() == "about")
                at = i;
        }
        notebook_.InsertPage(at, page_, Tr("tab.macros"), false);
    } else if (!show && index != wxNOT_FOUND) {
        // RemovePage takes the page out of the notebook without destroying it, so the editor's
        // text and open file survive until it is shown again.
        notebook_.RemovePage(index);
        page_->Hide();  // out of the notebook, it would otherwise stay drawn over the pages
    }
}

void MacrosTab::BuildMacrosTab() {
    // The macro folder is fixed here and given to the launcher before any list is filled. The
    // events subfolder and any missing parents are created up front.
    macroFolder_ = kDefaultMacroFolder;
    launcher_.SetMacroFolder(macroFolder_);
    const wxString events = macroFolder_ + wxFileName::GetPathSeparator() + kEventMacroFolder;
    if (!wxDirExists(events))
        wxFileName::Mkdir(events, 0777, wxPATH_MKDIR_FULL);

    page_ = new wxPanel(&notebook_, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                        wxTAB_TRAVERSAL | wxBORDER_NONE, "panel");
    page_->SetBackgroundColour(ThemePalette::TabPanelBackground);
    // Narrower than its row of buttons, which then wraps: the tab never widens the window.
    page_->SetMinSize(wxSize(320, 300));
    auto* card = new RoundedCard(page_, ThemePalette::White, ThemePalette::Border, 10, 1);
    auto* cardBox = new wxBoxSizer(wxVERTICAL);

    // The buttons wrap onto a second row where the window is narrow (long French labels).
    auto* row = new wxWrapSizer(wxHORIZONTAL);
    auto addButton = [&](Button role, const char* key) {
        auto* button = new FlatButton(card, wxID_ANY, Tr(key));
        // buttons_ is indexed by the Button enum rather than by creation order, so the spacer and
        // the order of these calls do not affect it.
        buttons_[int(role)] = button;
        row->Add(button, 0, wxALL, 3);
        return button;
    };
    addButton(Button::New, "button.macro_new")->SetSecondary();
    addButton(Button::Save, "button.macro_save")->SetSecondary();
    addButton(Button::Reload, "button.macro_reload")->SetSecondary();
    addButton(Button::Delete, "button.macro_delete")->SetSecondary();
    row->AddSpacer(24);
    addButton(Button::CheckSyntax, "button.macro_check_syntax")->SetSecondary();
    addButton(Button::Test, "button.macro_test")->SetBackgroundColour(ThemePalette::Accent);
    addButton(Button::Stop, "button.macro_stop")->SetBackgroundColour(ThemePalette::StateRed);
    cardBox->Add(row, 0, wxEXPAND);

    auto* splitter = new wxSplitterWindow(card, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                          wxSP_LIVE_UPDATE, "splitter");
    splitter->SetBackgroundColour(ThemePalette::White);
    // Neither pane can be dragged below 120 pixels. Gravity 0 keeps the list at its width when the
    // window resizes, and the editor takes all the change.
    splitter->SetMinimumPaneSize(120);
    splitter->SetSashGravity(0);

    auto* left = new RoundedCard(splitter, ThemePalette::White, ThemePalette::Border, 8, 1);
    // Each item shows the name relative to the folder and carries its full path as client data.
    // That full path is what is compared with openMacroPath_.
    macroList_ = new wxListBox(left, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, nullptr,
                               wxBORDER_NONE, wxDefaultValidator, "listBox");
    macroList_->SetBackgroundColour(ThemePalette::White);
    auto* leftBox = new wxBoxSizer(wxVERTICAL);
    leftBox->Add(macroList_, 1, wxEXPAND | wxALL, 3);
    left->SetSizer(leftBox);

    auto* right = new wxPanel(splitter, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                              wxTAB_TRAVERSAL | wxBORDER_NONE, "panel");
    right->SetBackgroundColour(ThemePalette::White);
    auto* rightBox = new wxBoxSizer(wxVERTICAL);
    macroFileLabel_ = new wxStaticText(right, wxID_ANY, Tr("label.macro_no_file"),
                                       wxDefaultPosition, wxDefaultSize, 0, "staticText");
    rightBox->Add(macroFileLabel_, 0, wxALL, 4);
    auto* editorCard = new RoundedCard(right, ThemePalette::White, ThemePalette::Border, 8, 1);
    macroEditor_ = new wxStyledTextCtrl(editorCard, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                        wxBORDER_NONE, "stcwindow");
    auto* editorBox = new wxBoxSizer(wxVERTICAL);
    editorBox->Add(macroEditor_, 1, wxEXPAND | wxALL, 3);
    editorCard->SetSizer(editorBox);
    rightBox->Add(editorCard, 1, wxEXPAND | wxALL, 2);
    right->SetSizer(rightBox);
    // Called only now, after macroEditor_ exists, since StyleLuaEditor does nothing without it.
    StyleLuaEditor();

    splitter->SplitVertically(left, right, 220);
    cardBox->Add(splitter, 1, wxEXPAND | wxALL, 3);

    auto* consoleCard = new RoundedCard(card, ThemePalette::White, ThemePalette::Border, 8, 1);
    // Proportion 0 and a 110-pixel minimum keep the console at a fixed height while the splitter
    // takes the spare height.
    consoleCard->SetMinSize(wxSize(-1, 110));
    macroConsole_ = new wxTextCtrl(consoleCard, wxID_ANY, wxString(), wxDefaultPosition,
                                   wxDefaultSize,
                                   wxTE_MULTILINE | wxTE_READONLY | wxHSCROLL | wxBORDER_NONE,
                                   wxDefaultValidator, "text");
    macroConsole_->SetBackgroundColour(ThemePalette::White);
    auto* consoleBox = new wxBoxSizer(wxVERTICAL);
    consoleBox->Add(macroConsole_, 1, wxEXPAND | wxALL, 3);
    consoleCard->SetSizer(consoleBox);
    cardBox->Add(consoleCard, 0, wxEXPAND | wxALL, 3);
    card->SetSizer(cardBox);

    auto* pageBox = new wxBoxSizer(wxVERTICAL);
    pageBox->Add(card, 1, wxEXPAND | wxALL, 8);
    page_->SetSizer(pageBox);

    // Handled here and not passed on: the frame's list handler belongs to the G-code list.
    macroList_->Bind(wxEVT_LISTBOX, &MacrosTab::OnMacroListSelect, this);
    // Handler i is bound to buttons_[i], so this list must stay in the order of the Button enum,
    // with exactly Button::Count entries.
    void (MacrosTab::*handlers[])(wxCommandEvent&) = {
        &MacrosTab::OnBtnNewMacro,     &MacrosTab::OnBtnSaveMacro, &MacrosTab::OnBtnReloadMacro,
        &MacrosTab::OnBtnDeleteMacro,  &MacrosTab::OnBtnCheckSyntax,
        &MacrosTab::OnBtnTestMacro,    &MacrosTab::OnBtnStopMacro,
    };
    for (int i = 0; i < int(Button::Count); ++i)
        buttons_[i]->Bind(wxEVT_BUTTON, handlers[i], this);

    // The tab's close box would destroy the page: it is hidden by its setting only.
    notebook_.Bind(wxEVT_AUINOTEBOOK_PAGE_CLOSE, &MacrosTab::OnPageClose, this);
    // The page exists but has no notebook index yet, so this inserts it.
    ShowMacrosTab(true);
    FillMacroList();
    AppendConsole(Line("message.macro_editor_ready"));
}

// StyleClearAll copies the default style to every style. It must follow the font setting and come
// before the per-style colours, or these would be wiped.
void MacrosTab::StyleLuaEditor() {
    if (macroEditor_ == nullptr)
        return;
    wxStyledTextCtrl& e = *macroEditor_;
    e.StyleSetFont(wxSTC_STYLE_DEFAULT, wxFontInfo(11).Family(wxFONTFAMILY_TELETYPE));
    e.StyleClearAll();
    e.SetLexer(wxSTC_LEX_LUA);
    // Keyword set 0 holds Lua's reserved words, drawn blue and bold through wxSTC_LUA_WORD below.
    e.SetKeyWords(0, "and break do else elseif end false for function goto if in local nil not "
                     "or repeat return then true until while");
    e.SetMarginType(0, wxSTC_MARGIN_NUMBER);
    e.SetMarginWidth(0, 44);
    const struct {
        int style;
        wxColour colour;
    } colours[] = {
        {wxSTC_LUA_COMMENT, {0, 128, 0}},      {wxSTC_LUA_COMMENTLINE, {0, 128, 0}},
        {wxSTC_LUA_COMMENTDOC, {0, 128, 0}},   {wxSTC_LUA_NUMBER, {128, 0, 128}},
        {wxSTC_LUA_WORD, {0, 0, 200}},         {wxSTC_LUA_STRING, {163, 21, 21}},
        {wxSTC_LUA_CHARACTER, {163, 21, 21}},  {wxSTC_LUA_LITERALSTRING, {163, 21, 21}},
        {wxSTC_LUA_OPERATOR, {0, 0, 0}},
    };
    for (const auto& c : colours)
        e.StyleSetForeground(c.style, c.colour);
    e.StyleSetBold(wxSTC_LUA_WORD, true);
    // Tab key presses insert two spaces instead of tab characters.
    e.SetTabWidth(2);
    e.SetUseTabs(false);
}

// Clear also deletes the items' client data. The list is rebuilt from disk, and then the open
// file, if it is still listed, is selected again.
void MacrosTab::FillMacroList() {
    if (macroList_ == nullptr)
        return;
    macroList_->Clear();
    for (const wxString& path : ListMacroFiles(macroFolder_))
        macroList_->Append(MacroRelativeName(macroFolder_, path), new wxStringClientData(path));
    SelectOpenFileInList();
}

// Matches full paths exactly. When the open file is not in the list, or no file is open, the
// selection is cleared.
void MacrosTab::SelectOpenFileInList() {
    for (unsigned i = 0; i < macroList_->GetCount(); ++i) {
        auto* data = static_cast<wxStringClientData*>(macroList_->GetClientObject(i));
        if (data != nullptr && data->GetData() == openMacroPath_) {
            macroList_->SetSelection(i);
            return;
        }
    }
    macroList_->SetSelection(wxNOT_FOUND);
}

// On success the UTF-8 text replaces the editor's content. The undo buffer is emptied and the save
// point set, so the file starts unmodified and ConfirmDiscard will not ask straight away. Only
// then do openMacroPath_ and the label change.
bool MacrosTab::OpenMacroFile(wxString path) {
    if (macroEditor_ == nullptr)
        return false;
    std::string text;
    MacroReadError error = MacroReadError::None;
    if (!ReadMacroFile(path, text, &error)) {
        // Never shown as open: an empty editor saved over it would destroy the file. The file
        // that was open before stays open, unless it is the one that just failed.
        if (path == openMacroPath_)
            CloseOpenFile();
        // Puts the selection back on whichever file is still open, or clears it, since the user
        // may have clicked the file that failed.
        SelectOpenFileInList();
        const wxString reason = MacroOpenFailedText(MacroRelativeName(macroFolder_, path), error);
        AppendConsole(reason + "\n");
        ShowMessageText(&frame_, reason, Tr("caption.macros"), wxOK | wxICON_WARNING);
        return false;
    }
    macroEditor_->SetText(wxString::FromUTF8(text));
    macroEditor_->EmptyUndoBuffer();
    macroEditor_->SetSavePoint();
    openMacroPath_ = path;
    macroFileLabel_->SetLabel(MacroRelativeName(macroFolder_, path));
    SelectOpenFileInList();
    return true;
}

// Returns true without asking when there is no editor or no change since the last save point;
// otherwise "No" is the default answer.
bool MacrosTab::ConfirmDiscard() {
    if (macroEditor_ == nullptr || !macroEditor_->IsModified())
        return true;
    const wxString name = openMacroPath_.empty() ? Tr("label.macro_no_file")
                                                 : MacroRelativeName(macroFolder_, openMacroPath_);
    return ShowMessageText(&frame_, TrFormat("message.macro_unsaved", name), Tr("caption.macros"),
                           wxYES_NO | wxNO_DEFAULT | wxICON_WARNING) == wxYES;
}

void MacrosTab::AppendConsole(const wxString& text) {
    if (macroConsole_ == nullptr)
        return;
    // Trimmed before the text goes in, so the control never holds more than its limit: a text
    // control that has taken in megabytes is slow to cut again. What is dropped goes by whole
    // lines, down to a quarter below the limit; a text longer than that keeps only its end.
    constexpr size_t kKeepChars = kConsoleLimitChars * 3 / 4;
    // For a limit of 1000, kKeepChars is 750 and a 900-character text keeps only its last 750.
    // When the cut would reach the whole current text, Clear replaces Remove.
    const wxString added = text.length() > kKeepChars ? text.Right(kKeepChars) : text;
    const long length = macroConsole_->GetLastPosition();
    if (length + static_cast<long>(added.length()) > kConsoleLimitChars) {
        const size_t cut = ConsoleCut(macroConsole_->GetValue(), added.length(), kKeepChars);
        if (cut >= static_cast<size_t>(length))
            macroConsole_->Clear();
        else
            macroConsole_->Remove(0, static_cast<long>(cut));
    }
    macroConsole_->AppendText(added);
    // Leaves the caret after the newest text.
    macroConsole_->SetInsertionPointEnd();
}

// Clicking the file that is already open does nothing. A refused discard moves the selection back
// so the list matches the editor.
void MacrosTab::OnMacroListSelect(wxCommandEvent&) {
    const int selection = macroList_->GetSelection();
    if (selection == wxNOT_FOUND)
        return;
    auto* data = static_cast<wxStringClientData*>(macroList_->GetClientObject(selection));
    if (data == nullptr || data->GetData() == openMacroPath_)
        return;
    const wxString path = data->GetData();
    if (!ConfirmDiscard()) {
        SelectOpenFileInList();
        return;
    }
    OpenMacroFile(path);
}

// The name is parsed and resolved before ConfirmDiscard, so a cancelled prompt or an invalid name
// never asks about unsaved edits. An existing file is not rewritten, only reported and opened.
void MacrosTab::OnBtnNewMacro(wxCommandEvent&) {
    const wxString typed =
        AskTextFromUser(&frame_, Tr("message.macro_new_prompt"), Tr("caption.macro_new"));
    NewMacroName name;
    if (!ParseNewMacroName(typed, name))
        return;
    wxString full;
    if (!ResolveMacroPath(macroFolder_, name.relative, full)) {
        AppendConsole(Line("message.macro_name_invalid", name.relative));
        return;
    }
    if (!ConfirmDiscard())
        return;
    if (wxFileExists(full)) {
        AppendConsole(Line("message.macro_exists", name.relative));
    } else {
        const wxString folder = wxFileName(full).GetPath();
        // Names with subfolders get their missing folders created first.
        if (!folder.empty() && !wxDirExists(folder))
            wxFileName::Mkdir(folder, 0777, wxPATH_MKDIR_FULL);
        wxFile file;
        const std::string text = NewMacroTemplate(name.relative, name.isEvent);
        // Create, not overwrite: a file that appeared meanwhile is left alone.
        if (!file.Create(full, false, wxS_IRUSR | wxS_IWUSR | wxS_IRGRP | wxS_IWGRP | wxS_IROTH |
                                          wxS_IWOTH) ||
            !file.Write(text.data(), text.size()) || !file.Close()) {
            AppendConsole(Line("message.macro_create_failed", name.relative));
            return;
        }
        AppendConsole(Line("message.macro_created", name.relative));
    }
    // The list is refilled before opening so the new file is listed and OpenMacroFile can select
    // it; a failed open is reported inside OpenMacroFile.
    FillMacroList();
    OpenMacroFile(full);
}

void MacrosTab::OnBtnSaveMacro(wxCommandEvent&) {
    // Without an open file there is no target path, so nothing is written.
    if (openMacroPath_.empty()) {
        AppendConsole(Line("message.macro_no_open_file"));
        return;
    }
    // Through a temporary file beside it, renamed over it: a failed save keeps the old file.
    // The buffer points into the string's own converted copy: the string must outlive it (from a
    // temporary, the first bytes written were freed memory).
    const wxString content = macroEditor_->GetText();
    const wxScopedCharBuffer text = content.utf8_str();
    wxTempFile file(openMacroPath_);
    if (!file.IsOpened() || !file.Write(text.data(), text.length()) || !file.Commit()) {
        AppendConsole(Line("message.macro_save_failed"));
        return;
    }
    // Marks the editor unmodified only after the commit succeeded, so a failed save still counts
    // as unsaved.
    macroEditor_->SetSavePoint();
    AppendConsole(Line("message.macro_saved", openMacroPath_));
}

// Reload asks nothing: the editor's unsaved edits are replaced by the file on disk, and the
// console line is written only if the read succeeded.
void MacrosTab::OnBtnReloadMacro(wxCommandEvent&) {
    if (openMacroPath_.empty())
        return;
    if (OpenMacroFile(openMacroPath_))
        AppendConsole(Line("message.macro_reloaded"));
}

// The confirmation names the full path. When removal fails, the editor, open path and list stay as
// they were.
void MacrosTab::OnBtnDeleteMacro(wxCommandEvent&) {
    if (openMacroPath_.empty())
        return;
    if (ShowMessageText(&frame_, TrFormat("message.macro_delete_confirm", openMacroPath_),
                        Tr("caption.confirm"), wxYES_NO | wxICON_WARNING) != wxYES)
        return;
    if (!wxRemoveFile(openMacroPath_)) {
        AppendConsole(Line("message.macro_delete_failed"));
        return;
    }
    AppendConsole(Line("message.macro_deleted", openMacroPath_));
    CloseOpenFile();
    FillMacroList();
}

// The save point after ClearAll makes the empty editor count as unmodified, so the next
// ConfirmDiscard does not ask about it.
void MacrosTab::CloseOpenFile() {
    openMacroPath_.clear();
    macroEditor_->ClearAll();
    macroEditor_->EmptyUndoBuffer();
    macroEditor_->SetSavePoint();
    macroFileLabel_->SetLabel(Tr("label.macro_no_file"));
}

// Checks the editor's current text, unsaved edits included, not the file on disk; the engine's
// error text is converted from UTF-8 for the console.
void MacrosTab::OnBtnCheckSyntax(wxCommandEvent&) {
    const std::string script(macroEditor_->GetText().utf8_str());
    std::string error;
    if (engine_.CheckSyntax(script, error))
        AppendConsole(Line("message.macro_syntax_ok"));
    else
        AppendConsole(Line("message.macro_syntax_error", FromMacroUtf8(error)));
}

void MacrosTab::OnBtnTestMacro(wxCommandEvent&) {
    // Only one macro runs at a time. The confirmation is asked only when a connection callback
    // exists and reports a connection; otherwise the test starts at once.
    if (engine_.running.load()) {
        AppendConsole(Line("message.macro_busy"));
        return;
    }
    if (connected_ && connected_() &&
        ShowMessageText(&frame_, Tr("message.macro_test_confirm"), Tr("caption.macro_test"),
                        wxYES_NO | wxICON_WARNING) != wxYES)
        return;
    // The run is named by the button, so its result line reads "[Test OK]" in English.
    const wxString name = Tr("button.macro_test");
    AppendConsole(Line("message.macro_test_started", name));
    // The test runs the editor's text, unsaved edits included, wrapped with the open file's
    // relative name (empty when none) and the probe settings, which default when no callback was
    // given.
    const std::string text(macroEditor_->GetText().utf8_str());
    const wxString file =
        openMacroPath_.empty() ? wxString() : MacroRelativeName(macroFolder_, openMacroPath_);
    const ProbeSettings settings = probeSettings_ ? probeSettings_() : ProbeSettings();
    launcher_.LaunchMacroAsync(BuildMacroFileScript(file, settings, text), name, nullptr);
}

void MacrosTab::OnBtnStopMacro(wxCommandEvent&) {
    // Also switches output 1 off now when the running macro had switched it on.
    engine_.Stop();
    // The line reports the request as soon as it is made; the engine may still be finishing.
    AppendConsole(Line("message.macro_stop_requested", Tr("button.macro_stop")));
}
