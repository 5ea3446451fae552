/*
 * Builds a plasma-style G-code program as one string. A fixed-seed xorshift generator picks each
 * part's position, kind and shape, and Writer appends words to the caller's string while counting
 * finished lines against the requested limit. GeneratePlasmaProgram writes a header, then repeats
 * part blocks until Writer reports full: travel, pierce, cut height, a hole or a lead-in and
 * contour, torch off, retract. The contour loop also checks Full, so a long contour stops at the
 * limit. The seed is a fixed member value and nothing else draws randomness, so equal line counts
 * give equal text.
 */
#include "ProgramGenerator.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace {

// xorshift64*: fixed output on every platform, unlike the standard distributions.
class Random {
  public:
    // Three shift-xors advance the state; the top 53 bits of the product, times 2^-53, give a
    // value in [0, 1).
    double Unit() {
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        return static_cast<double>((state_ * 2685821657736338717ull) >> 11) * 0x1.0p-53;
    }
    // Maps Unit onto [lo, hi); for example, Pick(20, 2400) with Unit 0.5 gives 1210.
    double Pick(double lo, double hi) { return lo + (hi - lo) * Unit(); }

  private:
    // Must not be zero, since every shift-xor step keeps zero at zero.
    uint64_t state_ = 0x9E3779B97F4A7C15ull;
};

// Keeps a reference to the caller's string, so it must not outlive that string.
class Writer {
  public:
    Writer(std::string& out, long limit) : out_(out), limit_(limit) {}
    bool Full() const { return lines_ >= limit_; }

    // Puts a space before every word but the first on a line and writes the value in fixed
    // notation; Word('P', 0.4, 1) appends "P0.4" and Word('F', 1000, 0) appends "F1000".
    Writer& Word(char letter, double value, int decimals = 3) {
        if (!startOfLine_)
            out_ += ' ';
        startOfLine_ = false;
        out_ += letter;
        char buf[32];
        const auto r =
            std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
        out_.append(buf, r.ptr);
        return *this;
    }
    Writer& Code(char letter, int value) {
        if (!startOfLine_)
            out_ += ' ';
        startOfLine_ = false;
        out_ += letter;
        out_ += std::to_string(value);
        return *this;
    }
    // Once the limit is reached, no newline is added and lines_ stops growing.
    void End() {
        if (Full())
            return;
        out_ += '\n';
        startOfLine_ = true;
        ++lines_;
    }

  private:
    std::string& out_;
    long limit_;
    long lines_ = 0;
    bool startOfLine_ = true;
};

constexpr double kPi = std::numbers::pi;

}  // namespace

std::string GeneratePlasmaProgram(long lineCount) {
    std::string out;
    // About 28 bytes per line is reserved up front so the string rarely regrows.
    out.reserve(static_cast<size_t>(lineCount) * 28);
    Writer w(out, lineCount);
    Random rng;

    w.Code('G', 21).Code('G', 90).Code('G', 40).End();
    w.Code('G', 0).Word('Z', 10).End();
    const double cutFeed = 2500;  // mm/min
    while (!w.Full()) {
        // Travel to the next part, pierce, drop to the cut height.
        double x = rng.Pick(20, 2400), y = rng.Pick(20, 1200);
        // Half the travels split XY and Z over two lines and half put them on one, so the parser
        // sees both forms.
        if (rng.Unit() < 0.5) {
            w.Code('G', 0).Word('X', x).Word('Y', y).End();
            w.Code('G', 0).Word('Z', 3.8).End();
        } else {
            w.Code('G', 0).Word('X', x).Word('Y', y).Word('Z', 3.8).End();  // XY and Z in one
        }
        w.Code('M', 3).End();
        w.Code('G', 4).Word('P', 0.4, 1).End();
        w.Code('G', 1).Word('Z', 1.5).Word('F', 1000, 0).End();

        if (rng.Unit() < 0.25) {
            // A hole: a full circle by centre offset.
            const double r = rng.Pick(2, 20);
            // Starts on the circle's right side, so the offset back to the centre is I = -r, J =
            // 0, and the G2 ends where it began.
            w.Code('G', 1).Word('X', x + r).Word('Y', y).Word('F', cutFeed * 0.6, 0).End();
            w.Code('G', 2).Word('X', x + r).Word('Y', y).Word('I', -r).Word('J', 0).End();
        } else {
            // A lead-in quarter circle, then the contour.
            double heading = rng.Pick(0, 2 * kPi);
            const double lead = 3;  // mm, counter-clockwise, tangent to the first heading
            // The centre lies a quarter turn left of the heading; for heading 0, I = 0 and J = 3,
            // so the centre is (x, y + 3).
            const double i = lead * std::cos(heading + kPi / 2);
            const double j = lead * std::sin(heading + kPi / 2);
            const double cx = x + i, cy = y + j;
            const double a0 = std::atan2(y - cy, x - cx);
            // Ends a quarter turn counter-clockwise from the start; for heading 0, a0 = -pi/2 and
            // the end is (x + 3, y + 3).
            x = cx + lead * std::cos(a0 + kPi / 2), y = cy + lead * std::sin(a0 + kPi / 2);
            w.Code('G', 3)
                .Word('X', x)
                .Word('Y', y)
                .Word('I', i)
                .Word('J', j)
                .Word('F', cutFeed, 0)
                .End();
            // The arc's tangent at its end is the old heading plus a quarter turn, so the contour
            // continues smoothly.
            heading += kPi / 2;
            // Truncation gives 20 to 159 elements.
            const int elements = static_cast<int>(rng.Pick(20, 160));
            for (int e = 0; e < elements && !w.Full(); ++e) {
                const double roll = rng.Unit();
                // The roll bands give 55% short lines, 15% long lines, 15% R arcs, 11% fillets and
                // 4% slower stretches.
                if (roll < 0.55) {  // a short line of a curve approximation
                    heading += rng.Pick(-0.15, 0.15);
                    const double d = rng.Pick(0.2, 3);
                    x += d * std::cos(heading), y += d * std::sin(heading);
                    w.Code('G', 1).Word('X', x).Word('Y', y).End();
                } else if (roll < 0.70) {  // a long line after a corner
                    heading += (rng.Unit() < 0.5 ? -1 : 1) * rng.Pick(0.5, 2.1);
                    const double d = rng.Pick(5, 60);
                    x += d * std::cos(heading), y += d * std::sin(heading);
                    w.Code('G', 1).Word('X', x).Word('Y', y).End();
                } else if (roll < 0.85) {  // a gentle arc by radius
                    const double sweep = rng.Pick(5, 40) * kPi / 180;
                    const double r = rng.Pick(5, 60);
                    const bool ccw = rng.Unit() < 0.5;
                    // The chord runs along the heading turned by half the sweep; for r = 10 and a
                    // 60 degree sweep, the chord is 10 mm.
                    const double chord = 2 * r * std::sin(sweep / 2);
                    const double dir = heading + (ccw ? sweep / 2 : -sweep / 2);
                    x += chord * std::cos(dir), y += chord * std::sin(dir);
                    heading += ccw ? sweep : -sweep;
                    w.Code('G', ccw ? 3 : 2).Word('X', x).Word('Y', y).Word('R', r).End();
                } else if (roll < 0.96) {  // a fillet: a quarter circle by centre offset
                    const bool ccw = rng.Unit() < 0.5;
                    const double r = rng.Pick(0.5, 5);
                    const double side = ccw ? kPi / 2 : -kPi / 2;
                    const double i = r * std::cos(heading + side), j = r * std::sin(heading + side);
                    const double cx2 = x + i, cy2 = y + j;
                    // The fillet ends a quarter turn around its centre, so the heading turns by
                    // the same quarter.
                    const double a = std::atan2(y - cy2, x - cx2) + (ccw ? kPi / 2 : -kPi / 2);
                    x = cx2 + r * std::cos(a), y = cy2 + r * std::sin(a);
                    heading += ccw ? kPi / 2 : -kPi / 2;
                    w.Code('G', ccw ? 3 : 2)
                        .Word('X', x)
                        .Word('Y', y)
                        .Word('I', i)
                        .Word('J', j)
                        .End();
                } else {  // a slower stretch
                    const double d = rng.Pick(1, 10);
                    x += d * std::cos(heading), y += d * std::sin(heading);
                    w.Code('G', 1)
                        .Word('X', x)
                        .Word('Y', y)
                        .Word('F', cutFeed * rng.Pick(0.4, 1), 0)
                        .End();
                }
            }
        }
        // The torch is switched off and the head retracted to Z10 before the next part's travel.
        w.Code('M', 5).End();
        w.Code('G', 0).Word('Z', 10).End();
    }
    return out;
}
