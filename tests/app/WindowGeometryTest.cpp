// Where the window opens: within the screen's free area, frame included, on
// the small screens too; at its usual size where that fits.

#include "app/TallymoraApp.h"

#include <gtest/gtest.h>

using namespace kivo;

TEST(WindowGeometry, TheWindowAndItsFrameOpenInsideTheFreeAreaOfTheScreen)
{
    const struct {
        const char *screen;
        QRect available;
        QSize expected;
    } cases[] = {
        {"a netbook, no panel", QRect(0, 0, 1024, 640), QSize(1008, 592)},
        {"a netbook with a top panel", QRect(0, 27, 1024, 613), QSize(1008, 565)},
        {"a laptop", QRect(0, 0, 1366, 768), QSize(1100, 720)},
        {"a desktop, second screen", QRect(1920, 0, 1920, 1080), QSize(1100, 760)},
        {"a tiny screen", QRect(0, 0, 400, 500), QSize(384, 452)},
    };
    for (const auto &c : cases) {
        const QRect geometry = windowOpeningGeometry(c.available);
        EXPECT_EQ(geometry.size(), c.expected) << c.screen;
        // Borders of 8 and a title bar of 40 around the window.
        const QRect framed = geometry.adjusted(-8, -40, 8, 8);
        EXPECT_TRUE(c.available.contains(framed)) << c.screen;
        // Centred in what is free.
        EXPECT_LE(std::abs((framed.left() - c.available.left()) - (c.available.right() - framed.right())), 1) << c.screen;
    }
}
