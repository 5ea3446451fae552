#pragma once
// Repaints a window and then, depth first, every window below it. Used where a change of a
// parent's geometry or colour leaves owner-drawn children stale. A null window does nothing.

class wxWindow;

void RefreshTree(wxWindow* window);
