#include "ui/controls/ThemePalette.h"

#include <algorithm>
#include <cmath>

namespace {
unsigned char ScaleChannel(unsigned char channel, double factor) {
    const double scaled = static_cast<double>(channel) * factor;
    // Clamp before the conversion: a scaled value outside int's range must not be converted.
    return static_cast<unsigned char>(static_cast<int>(std::clamp(scaled, 0.0, 255.0)));
}
}  // namespace

wxColour ScaleColour(const wxColour& colour, double factor) {
    return wxColour(ScaleChannel(colour.Red(), factor), ScaleChannel(colour.Green(), factor),
                    ScaleChannel(colour.Blue(), factor), 255);
}

wxColour ReadableTextColour(const wxColour& fill, double threshold) {
    // Compared in whole numbers: the weights are thousandths and the threshold is taken to the
    // nearest thousandth, so a fill whose luminance is exactly the threshold (such as
    // (16, 254, 37) at 0.62) is not pushed below it by rounding and gets the dark text.
    const long weighted = 299L * fill.Red() + 587L * fill.Green() + 114L * fill.Blue();
    const long limit = std::lround(std::clamp(threshold, 0.0, 1.0) * 1000.0) * 255L;
    return weighted < limit ? wxColour(255, 255, 255) : wxColour(31, 42, 55);
}

bool SameColour(const wxColour& a, const wxColour& b) {
    if (a.IsOk() != b.IsOk())
        return false;
    return !a.IsOk() || (a.Red() == b.Red() && a.Green() == b.Green() && a.Blue() == b.Blue() &&
                         a.Alpha() == b.Alpha());
}
