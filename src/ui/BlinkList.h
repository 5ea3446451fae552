#pragma once
// The controls that blink: the run buttons, the banner, the trace button and the output buttons.
// One process-wide ordered list; the main window advances it at most once every 380 ms (its
// 400 ms timer and every status tick call in). Each entry alternates two colours on its
// control's background, text colour or flat-button accent, endlessly or for a number of
// changes after which it ends on its restore colour.
//
// An entry is unique by key, control and foreground flag; several entries may share a key
// (the banner's panel background and its text colour under "banner"). The control is not owned:
// a destroyed control leaves a null reference and its entry is dropped at the next advance.
//
// UI thread only.

#include <wx/colour.h>
#include <wx/string.h>
#include <wx/weakref.h>
#include <wx/window.h>

#include <cstdint>
#include <vector>

struct BlinkEntry {
    wxWeakRef<wxWindow> control;
    wxColour blinkColour;    // A, applied first
    wxColour baseColour;     // B
    wxColour restoreColour;  // at the end of a counted blink and on a stop with restore
    bool foreground = false;  // the text colour instead of the background
    bool accent = false;      // the accent border of a flat button instead of a colour
    int period = 1;           // ticks between colour changes
    int ticks = 0;
    int remaining = 0;  // colour changes left; 0 or less: endless
    bool phase = false;  // true after A was applied
    wxString key;
};

class BlinkList {
  public:
    // Adds a blink unless one with the same key, control and foreground flag runs (that one
    // goes on unchanged). The restore colour is `restoreColour` when valid, else `baseColour`.
    // No colour changes now: the first change comes with the next advance.
    static void Start(const wxString& key, wxWindow* control, const wxColour& blinkColour,
                      const wxColour& baseColour, int count, bool foreground,
                      const wxColour& restoreColour = wxNullColour, bool accent = false);
    // Removes every entry of `key`, first giving its control the restore colour when `restore`.
    static void Stop(const wxString& key, bool restore);
    static void ApplyColour(BlinkEntry& entry, const wxColour& colour);

    static bool Has(const wxString& key);
    static bool Empty();
    static const std::vector<BlinkEntry>& Entries();
    // Drops every entry without touching a colour (tests, and the window going away).
    static void Clear();

    // One advance of every entry, in list order.
    static void Advance();
};

// The 380 ms gate of the advances: true (and `lastTickMs` := nowMs) when no advance happened yet
// (`lastTickMs` 0) or at least 380 ms passed since the last one. A clock set backwards stops the
// advances until it has passed the last advance again.
bool BlinkAdvanceDue(int64_t nowMs, int64_t& lastTickMs);
inline constexpr int64_t kBlinkMinIntervalMs = 380;
