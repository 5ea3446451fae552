/*
 * Pairs the two arrivals of each key press by key code. The first arrival records the press, and
 * the second removes the entry, so the device's press returns the focus the first arrival met.
 */
#include "input/KeyArrival.h"

void KeyArrival::OnWindowPress(int virtualKey, KeyFocus focusNow) {
    if (deviceFirst_.erase(virtualKey) != 0)
        return;  // the device's press came first and was decided then
    windowFirst_[virtualKey] = focusNow;
}

KeyFocus KeyArrival::OnDevicePress(int virtualKey, KeyFocus focusNow) {
    const auto first = windowFirst_.find(virtualKey);
    if (first == windowFirst_.end()) {
        deviceFirst_.insert(virtualKey);
        return focusNow;
    }
    const KeyFocus focus = first->second;
    windowFirst_.erase(first);
    return focus;
}

void KeyArrival::Clear() {
    windowFirst_.clear();
    deviceFirst_.clear();
}
