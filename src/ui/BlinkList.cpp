/*
 * A process-wide list of colour blinks on controls. Start adds an entry without changing any
 * colour. Advance, gated by BlinkAdvanceDue, flips each entry between its two colours. Stop
 * removes entries early. ApplyColour is the single place that writes a colour: it sets either an
 * accent border, a text colour or a background. Entries hold weak references, so a control
 * destroyed mid-blink only ends its own entry.
 */
#include "ui/BlinkList.h"

#include <algorithm>

#include "ui/FrameControls.h"

namespace {

// A function-local static is built on its first use, so every member sees the same list however
// early it is called.
std::vector<BlinkEntry>& List() {
    static std::vector<BlinkEntry> list;
    return list;
}

// Refresh only marks the control for repainting; Update paints it at once, which Advance asks for
// after each colour change so the flash shows without waiting.
void Repaint(wxWindow* control, bool update) {
    if (control == nullptr)
        return;
    control->Refresh();
    if (update)
        control->Update();
}

}  // namespace

void BlinkList::Start(const wxString& key, wxWindow* control, const wxColour& blinkColour,
                      const wxColour& baseColour, int count, bool foreground,
                      const wxColour& restoreColour, bool accent) {
    auto& list = List();
    for (const BlinkEntry& e : list) {
        if (e.key == key && e.control.get() == control && e.foreground == foreground)
            return;
    }
    BlinkEntry entry;
    entry.control = control;
    entry.blinkColour = blinkColour;
    entry.baseColour = baseColour;
    entry.restoreColour = restoreColour.IsOk() ? restoreColour : baseColour;
    entry.foreground = foreground;
    entry.accent = accent;
    entry.remaining = count;
    entry.key = key;
    list.push_back(entry);
}

void BlinkList::Stop(const wxString& key, bool restore) {
    auto& list = List();
    // erase returns the next element, so every entry of the key is removed in one pass.
    for (auto it = list.begin(); it != list.end();) {
        if (it->key != key) {
            ++it;
            continue;
        }
        if (restore && it->control) {
            ApplyColour(*it, it->restoreColour);
            it->control->Refresh();
        }
        it = list.erase(it);
    }
}

void BlinkList::ApplyColour(BlinkEntry& entry, const wxColour& colour) {
    wxWindow* control = entry.control.get();
    if (control == nullptr)
        return;
    if (entry.accent) {
        // Only a flat button has an accent border; on any other control the blink still ticks
        // and ends normally but changes nothing visible.
        SetButtonAccent(control, colour, 4.0);
        return;
    }
    if (entry.foreground)
        control->SetForegroundColour(colour);
    else
        control->SetBackgroundColour(colour);
}

bool BlinkList::Has(const wxString& key) {
    const auto& list = List();
    return std::any_of(list.begin(), list.end(), [&](const BlinkEntry& e) { return e.key == key; });
}

bool BlinkList::Empty() { return List().empty(); }

const std::vector<BlinkEntry>& BlinkList::Entries() { return List(); }

void BlinkList::Clear() { List().clear(); }

void BlinkList::Advance() {
    auto& list = List();
    // The index is not advanced after an erase, because the next entry has moved into slot i.
    for (size_t i = 0; i < list.size();) {
        BlinkEntry& e = list[i];
        wxWindow* control = e.control.get();
        if (control == nullptr) {
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        ++e.ticks;
        // With period 3 the colour changes on ticks 3, 6, 9 and so on; period 1 or less changes it
        // on every advance.
        if (e.period > 1 && e.ticks % e.period != 0) {
            ++i;
            continue;
        }
        ApplyColour(e, e.phase ? e.baseColour : e.blinkColour);
        e.phase = !e.phase;
        Repaint(control, true);
        // With count 4 the colours go A, B, A, B, then the restore colour replaces B in that same
        // advance and the entry is dropped. A count of 0 or less never reaches zero here.
        if (e.remaining > 0 && --e.remaining == 0) {
            ApplyColour(e, e.restoreColour);
            Repaint(control, false);
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        ++i;
    }
}

bool BlinkAdvanceDue(int64_t nowMs, int64_t& lastTickMs) {
    // With the last advance at 1000 ms, a call at 1300 returns false and a call at 1400 returns
    // true and stores 1400.
    if (lastTickMs != 0) {
        const int64_t since = nowMs - lastTickMs;
        if (since < kBlinkMinIntervalMs)  // negative too: the clock went backwards
            return false;
    }
    lastTickMs = nowMs;
    return true;
}
