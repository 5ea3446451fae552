#pragma once
// The capture grids of the Remotes page, laid out like the chosen remote: which cell binds
// which slot, its caption, help text and span, and the cells that stand for buttons the
// application does not use (inert cells, with a tooltip saying so). Data only; the window
// builds the buttons. Any thread.

#include <cstdint>
#include <vector>

#include "input/KeyBindings.h"

struct KeypadCell {
    int row = 0;
    int column = 0;
    bool capture = false;  // false: an inert cell
    BindingSlot slot = BindingSlot::JogXPlus;  // capture cells only
    const char* caption = "";
    // Capture cells: the help text of the tooltip; inert cells: the tooltip. A language-file
    // key.
    const char* help = "";
    int rowSpan = 1;
    int columnSpan = 1;
    // The caption is a language-file key (translated when the grid is built).
    bool captionIsKey = false;
};

struct KeypadLayout {
    int columns = 0;
    int cellWidth = 0;
    int cellHeight = 0;
    std::vector<KeypadCell> cells;
};

struct KeypadColour {
    uint8_t r, g, b;
};

// The layout of remote type 0 (XHC WHB02), 1 (generic keyboard) or 2 (CNC remote); any other
// type gets the XHC layout, as the outline does.
const KeypadLayout& RemoteKeypadLayout(int remoteType);
// The fill of a capture cell bound to `slot`.
KeypadColour KeypadCellColour(BindingSlot slot);
