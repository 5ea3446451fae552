#pragma once
// The focus a key press met when it first reached the application.
//
// A keyboard read from its device gives each press twice: once from the device reader and once
// as the window's own key event, in either order. The toolkit acts on its own event at once (on
// Up or Down GTK moves the focus out of a single-line field), so whichever of the two comes
// second may find the focus moved. The first arrival's focus is the one the operator typed
// into, and that is the one the key path decides with.
//
// One entry per key that has arrived by one way and not yet by the other. A key that never
// arrives the second way (a press made while another program was in front) leaves an entry
// until Clear, which the window calls whenever its activation changes.
//
// UI thread only.

#include <map>
#include <set>

#include "input/JogInterfaces.h"

class KeyArrival {
  public:
    // The window's own press of `virtualKey` (not an auto-repeat), with the focus it met.
    void OnWindowPress(int virtualKey, KeyFocus focusNow);
    // The device reader's press of `virtualKey`: the focus its press met first.
    KeyFocus OnDevicePress(int virtualKey, KeyFocus focusNow);
    void Clear();

  private:
    std::map<int, KeyFocus> windowFirst_;  // seen by the window, the device's press to come
    std::set<int> deviceFirst_;            // seen from the device, the window's press to come
};
