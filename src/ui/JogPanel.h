#pragma once
// The jog and I/O panel beside the notebook and the action bar under it (MyFrame::BuildJogPanel
// in JogPanel.cpp): the controls the window's handlers and view adapters reach, the jog button
// pictures and the pictures loaded from the resources folder.

#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/string.h>

#include <vector>

#include "input/JogPanelLayout.h"

class FlatSlider;
class JogButton;
class RoundedChoice;
class RoundedEntry;
class wxStaticText;
class wxTextCtrl;
class wxWindow;

struct JogPanelControls {
    wxWindow* jogCard = nullptr;
    // The action bar under both columns (connect, banner, feed, run buttons); the frame lays it
    // out in a row of its own, so its width never widens the jog column.
    wxWindow* actionBar = nullptr;
    // X+, X-, Y+, Y-, Z+, Z-, A+, A- (the order of JogButtonSpecs).
    std::vector<JogButton*> jogButtons;
    int jogButtonWidth = kJogButtonStartWidth;
    RoundedChoice* jogModeChoice = nullptr;
    FlatSlider* jogSpeedSlider = nullptr;
    wxWindow* jogSpeedDownButton = nullptr;
    wxWindow* jogSpeedUpButton = nullptr;
    wxWindow* resetSpeedButton = nullptr;
    RoundedEntry* spindleRpmEntry = nullptr;
    FlatSlider* spindleSlider = nullptr;
    // Built and hidden (their handlers stay bound): the Outputs box's rows 2 to 5.
    wxTextCtrl* spindleRpmText = nullptr;
    wxTextCtrl* spindleOverrideText = nullptr;
    wxWindow* spindleOverrideDown = nullptr;
    wxWindow* spindleOverrideUp = nullptr;
    RoundedEntry* findCornerDiameterEntry = nullptr;
    FlatSlider* feedOverrideSlider = nullptr;
    wxStaticText* feedUnitText = nullptr;
};

inline wxColour ToColour(Rgb c) { return wxColour(c.r, c.g, c.b); }

// One jog button picture, `width` (at least 8) x 44: the background, a rounded face of
// `colour` and the label in white (or, without a label, the white arrow of `arrowKind`).
wxBitmap MakeJogButtonBitmap(const wxColour& background, const wxColour& colour, int arrowKind,
                             int width, const wxString& label);

// A picture of the resources folder, tinted the accent colour and flattened onto the jog box's
// background; an empty bitmap when the file is missing or unreadable.
wxBitmap LoadResourceBitmap(const wxString& fileName);
