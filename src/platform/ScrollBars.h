#pragma once
// Scroll bars that stay shown. GTK's overlay scroll bars appear only while the pointer moves over
// a scrolled area: a settings page wider than a 1024 x 768 screen then looks cut, with nothing
// to show that the rest is one drag away. Call before the toolkit creates its first window; a
// GTK_OVERLAY_SCROLLING the user set is kept.

namespace platform {

void KeepScrollBarsShown();

}  // namespace platform
