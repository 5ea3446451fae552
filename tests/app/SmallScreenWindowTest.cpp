// The real binary on a 1024 x 768 screen with no window manager (an X server of its own): the
// window lies inside the screen. Centred at its restored 1280 x 800 it opened at (-128, -16),
// Connect, Load file and the tabs out of reach, and nothing moved it back.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "QuilmProcess.h"
#include "common/PrivateDisplay.h"
#include "X11Windows.h"  // last: Xlib's macros

namespace {

using namespace std::chrono_literals;

TEST(SmallScreenWindow, TheWindowOpensInsideA1024x768ScreenWithoutAWindowManager) {
    PrivateDisplay small("1024x768x24");
    ASSERT_FALSE(small.Name().empty()) << "no Xvfb";
    X11Windows x(small.Name().c_str());
    ASSERT_TRUE(x.Open());
    int screenWidth = 0, screenHeight = 0;
    x.ScreenSize(screenWidth, screenHeight);
    ASSERT_EQ(1024, screenWidth);
    ASSERT_EQ(768, screenHeight);

    QuilmProcess app;
    // The child starts on the small screen; this process keeps its own display.
    const std::string former = std::getenv("DISPLAY") != nullptr ? std::getenv("DISPLAY") : "";
    setenv("DISPLAY", small.Name().c_str(), 1);
    setenv("QUILM_NO_WEBVIEW", "1", 1);
    app.Start({});
    setenv("DISPLAY", former.c_str(), 1);
    unsetenv("QUILM_NO_WEBVIEW");
    ASSERT_TRUE(QuilmProcess::WaitFor([&] { return !x.Shown(app.Pid()).empty(); }, 90s))
        << app.Stderr();
    ASSERT_TRUE(QuilmProcess::WaitFor([&] { return app.Listening(); }, 60s)) << app.Stderr();

    Window main = 0;
    for (const X11Windows::TopLevel& w : x.Shown(app.Pid()))
        if (!w.transient)
            main = w.id;
    ASSERT_NE(0u, main);
    int left = 0, top = 0, width = 0, height = 0;
    // The window settles at its place once shown: wait for a geometry inside the screen.
    const bool inside = QuilmProcess::WaitFor(
        [&] {
            return x.Geometry(main, left, top, width, height) && left >= 0 && top >= 0 &&
                   left + width <= screenWidth && top + height <= screenHeight;
        },
        20s);
    EXPECT_TRUE(inside) << "window at (" << left << ", " << top << ") " << width << " x "
                        << height << " on a 1024 x 768 screen";
    EXPECT_GE(width, 1000) << "the window uses the screen";
    EXPECT_GE(height, 740);

    if (const char* dir = std::getenv("QUILM_SCREENSHOT_DIR"); dir != nullptr && *dir != 0) {
        const std::string command = "DISPLAY=" + small.Name() + " import -window root '" +
                                    std::string(dir) + "/small-screen-no-wm.png' 2>/dev/null";
        EXPECT_EQ(0, std::system(command.c_str()));
    }
}

}  // namespace
