/*
 * Pure layout and picture rules for the jog panel, computed without any window: a table of the
 * eight jog buttons built once on first call, a button width from the speed slider's width, arrow
 * corners for a button picture, the spindle slider's start value and an in-place tint with alpha
 * flattening.
 */
#include "input/JogPanelLayout.h"

#include <algorithm>
#include <cmath>

#include "input/JogControl.h"

const std::array<JogButtonSpec, 8>& JogButtonSpecs() {
    static const std::array<JogButtonSpec, 8> specs = {{
        {kJogXPlus, {62, 110, 158}, 4, "X+"},
        {kJogXMinus, {62, 110, 158}, 3, "X-"},
        {kJogYPlus, {62, 110, 158}, 1, "Y+"},
        {kJogYMinus, {62, 110, 158}, 2, "Y-"},
        {kJogZPlus, {13, 148, 136}, 1, "Z+"},
        {kJogZMinus, {13, 148, 136}, 2, "Z-"},
        {kJogAPlus, {107, 119, 133}, 1, "A+"},
        {kJogAMinus, {107, 119, 133}, 2, "A-"},
    }};
    return specs;
}

int JogButtonWidth(int sliderClientWidth, int current) {
    if (sliderClientWidth <= 0)
        return current;
    // Three buttons share the slider's width less 16 pixels. A 400-pixel slider gives 384 / 3 =
    // 128, while a 100-pixel one gives 28, which is raised to 66.
    return std::clamp((sliderClientWidth - 16) / 3, kJogButtonStartWidth, kJogButtonMaxWidth);
}

std::array<Point, 3> JogArrowTriangle(int arrowKind, int width) {
    // For kind 1 on a 66-pixel picture this gives an apex at (33, 10) over corners (21, 31) and
    // (45, 31). Any kind other than 1..3 gets the right-pointing arrow.
    const int cx = std::max(8, width) / 2;
    switch (arrowKind) {
        case 1: return {{{cx, 10}, {cx - 12, 31}, {cx + 12, 31}}};
        case 2: return {{{cx, 34}, {cx - 12, 13}, {cx + 12, 13}}};
        case 3: return {{{cx - 12, 22}, {cx + 9, 10}, {cx + 9, 34}}};
        default: return {{{cx + 12, 22}, {cx - 9, 10}, {cx - 9, 34}}};
    }
}

int InitialSpindleSliderValue(double spindleRpm, double maxRpm) {
    if (!(maxRpm > 1))
        maxRpm = JogControl::kDefaultMaxRpm;
    // For example, 12000 of 24000 rpm gives 50. A maximum of 1 or less, or NaN, falls back to the
    // default.
    const long percent = std::lround(spindleRpm / maxRpm * 100);
    // 0 rpm shows 0 %: the slider tells the state, not a floor the spindle never runs at.
    return static_cast<int>(std::clamp(percent, 0L, 100L));
}

void TintAndFlatten(std::vector<uint8_t>& rgb, std::vector<uint8_t>& alpha, Rgb tint,
                    Rgb background) {
    const size_t pixels = rgb.size() / 3;
    const bool hasAlpha = alpha.size() >= pixels && !alpha.empty();
    for (size_t i = 0; i < pixels; ++i) {
        uint8_t* p = &rgb[i * 3];
        p[0] = tint.r;
        p[1] = tint.g;
        p[2] = tint.b;
        if (hasAlpha) {
            const unsigned a = alpha[i];
            // For example, alpha 128 blends tint 62 over background 223 as (62*128 + 223*127) /
            // 255 = 142.
            p[0] = static_cast<uint8_t>((p[0] * a + background.r * (255 - a)) / 255);
            p[1] = static_cast<uint8_t>((p[1] * a + background.g * (255 - a)) / 255);
            p[2] = static_cast<uint8_t>((p[2] * a + background.b * (255 - a)) / 255);
        }
    }
    // The picture is now opaque, so its alpha is dropped. Without a full alpha array the pixels
    // are only tinted.
    if (hasAlpha)
        alpha.clear();
}
