#pragma once
// The Macros tab: a list of every .lua file under the macros folder, a Lua editor, buttons to
// create, save, reload and delete files, to check the syntax, to run the edited text as a test
// ("Probar") and to stop a running macro ("Detener"), and the console that also receives the
// output and result lines of every macro the application runs. The page is built on its first
// show and only taken out of the notebook when hidden, so the open file and the console survive.
// Its texts are fixed Spanish texts, not translation keys.
//
// File rules: a typed name is resolved inside the macros folder only (ResolveMacroPath: no
// absolute name, no "..", no link out); the list holds "*.lua" in any letter case; leaving a
// file with unsaved edits (another list entry, a new file) asks first; "Creado" is written only
// when the file was created. The console keeps at most kConsoleLimitChars, dropping the oldest
// lines. Every failure is one console line; the questions go through ShowMessageText.
//
// UI thread only.

#include <functional>

#include <wx/string.h>

class MacroEngine;
class MacroLauncher;
struct ProbeSettings;
class wxAuiNotebook;
class wxAuiNotebookEvent;
class wxCommandEvent;
class wxListBox;
class wxPanel;
class wxStaticText;
class wxStyledTextCtrl;
class wxTextCtrl;
class wxWindow;

class MacrosTab {
  public:
    static constexpr long kConsoleLimitChars = 200000;

    // `connected` tells whether the board is connected ("Probar" asks first then);
    // `probeSettings` gives the probe settings that the probing macros' preamble hands over
    // (a probing macro tried with "Probar" runs as its button runs it).
    MacrosTab(wxWindow& frame, wxAuiNotebook& notebook, MacroEngine& engine,
              MacroLauncher& launcher, std::function<bool()> connected,
              std::function<ProbeSettings()> probeSettings);
    ~MacrosTab();
    MacrosTab(const MacrosTab&) = delete;
    MacrosTab& operator=(const MacrosTab&) = delete;

    // Builds the page on the first show; shows it (before the About page when there is one) or
    // takes it out of the notebook.
    void ShowMacrosTab(bool show);
    bool Shown() const;
    // Appends to the console and keeps it within its limit; nothing before the page is built.
    void AppendConsole(const wxString& text);

    // ---- The controls, for the window tests ----
    wxPanel* Page() const { return page_; }
    wxListBox* MacroList() const { return macroList_; }
    wxStyledTextCtrl* Editor() const { return macroEditor_; }
    wxTextCtrl* Console() const { return macroConsole_; }
    wxStaticText* FileLabel() const { return macroFileLabel_; }
    const wxString& OpenMacroPath() const { return openMacroPath_; }
    enum class Button { New, Save, Reload, Delete, CheckSyntax, Test, Stop, Count };
    wxWindow* ButtonWindow(Button button) const { return buttons_[int(button)]; }

  private:
    void BuildMacrosTab();
    void StyleLuaEditor();
    void FillMacroList();
    // A copy of the path: Reload passes the open file's own, which a failed open clears.
    bool OpenMacroFile(wxString path);
    // True when the open file has no unsaved edits or the operator lets them go.
    bool ConfirmDiscard();
    // No file open any more: the editor is emptied and nothing can be saved over a file.
    void CloseOpenFile();
    void SelectOpenFileInList();

    void OnPageClose(wxAuiNotebookEvent& event);
    void OnMacroListSelect(wxCommandEvent& event);
    void OnBtnNewMacro(wxCommandEvent& event);
    void OnBtnSaveMacro(wxCommandEvent& event);
    void OnBtnReloadMacro(wxCommandEvent& event);
    void OnBtnDeleteMacro(wxCommandEvent& event);
    void OnBtnCheckSyntax(wxCommandEvent& event);
    void OnBtnTestMacro(wxCommandEvent& event);
    void OnBtnStopMacro(wxCommandEvent& event);

    wxWindow& frame_;
    wxAuiNotebook& notebook_;
    MacroEngine& engine_;
    MacroLauncher& launcher_;
    std::function<bool()> connected_;
    std::function<ProbeSettings()> probeSettings_;

    wxString macroFolder_;
    wxString openMacroPath_;
    wxPanel* page_ = nullptr;
    wxListBox* macroList_ = nullptr;
    wxStyledTextCtrl* macroEditor_ = nullptr;
    wxTextCtrl* macroConsole_ = nullptr;
    wxStaticText* macroFileLabel_ = nullptr;
    wxWindow* buttons_[int(Button::Count)] = {};
};
