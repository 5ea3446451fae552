#pragma once
// The rules of the jog and I/O panel that need no control: the jog buttons' table, their width
// as the jog card is resized, the arrow of a jog button picture, the start position of the
// spindle slider and how a picture file is tinted and flattened onto the jog box. The wx panel
// (MyFrame::BuildJogPanel, MakeJogButtonBitmap, LoadResourceBitmap) draws with these.

#include <array>
#include <cstdint>
#include <vector>

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

// One jog button: its event id, colour, arrow kind (1 up, 2 down, 3 left, 4 right) and label.
struct JogButtonSpec {
    int id;
    Rgb colour;
    int arrowKind;
    const char* label;
};

// X+, X-, Y+, Y-, Z+, Z-, A+, A- (the order of the window's list).
const std::array<JogButtonSpec, 8>& JogButtonSpecs();

inline constexpr Rgb kJogBoxBackground{223, 242, 227};
inline constexpr Rgb kAccentColour{62, 110, 158};
inline constexpr int kJogButtonStartWidth = 66;
inline constexpr int kJogButtonMaxWidth = 200;
inline constexpr int kJogButtonHeight = 44;
inline constexpr const char* kJogModeItems[] = {"Cont", "x1", "x10", "x100"};

// The jog button width for a jog speed slider of `sliderClientWidth` pixels, or `current` when
// the width is not positive: (w - 16) / 3 within 66..200.
int JogButtonWidth(int sliderClientWidth, int current);

// The three corners of the white arrow of a jog button picture `width` pixels wide (the width
// is taken as at least 8).
struct Point {
    int x, y;
    bool operator==(const Point&) const = default;
};
std::array<Point, 3> JogArrowTriangle(int arrowKind, int width);

// The spindle slider's value at build time: the rpm as a percent of the maximum, within 0..100.
int InitialSpindleSliderValue(double spindleRpm, double maxRpm);

// A picture of width x height pixels, RGB bytes and an optional alpha byte per pixel, made the
// accent colour's shape on the background: every pixel's colour becomes `tint`, and with alpha
// each pixel is blended over `background` and the alpha dropped.
void TintAndFlatten(std::vector<uint8_t>& rgb, std::vector<uint8_t>& alpha, Rgb tint,
                    Rgb background);
