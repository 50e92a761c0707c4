#include "ui/ButtonLabelStyle.h"
#include "ui/Theme.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QPushButton>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace kivo;

namespace {

struct Ink {
    int iconLeft = -1, iconRight = -1, textLeft = -1, textRight = -1;
};

// Where a rendered button drew its red icon and its text, by columns: ink is
// what differs from the button's own fill at the start of the same line (the
// edges, where borders and corners are, are left out).
Ink inkOf(const QImage &image)
{
    Ink ink;
    const auto widen = [](int &left, int &right, int x) {
        if (left < 0 || x < left)
            left = x;
        right = std::max(right, x);
    };
    const int edge = 30;
    for (int y = image.height() / 4; y < image.height() * 3 / 4; ++y) {
        const QColor fill = image.pixelColor(edge, y);
        for (int x = edge; x < image.width() - edge; ++x) {
            const QColor c = image.pixelColor(x, y);
            const int difference = std::abs(c.red() - fill.red()) + std::abs(c.green() - fill.green())
                                   + std::abs(c.blue() - fill.blue());
            if (c.red() > 200 && c.green() < 60 && c.blue() < 60)
                widen(ink.iconLeft, ink.iconRight, x);
            else if (difference > 120)
                widen(ink.textLeft, ink.textRight, x);
        }
    }
    return ink;
}

} // namespace

TEST(ButtonLabelStyle, AWideButtonKeepsItsIconBesideItsTextInBothDirections)
{
    // The application draws with this style from its start.
    installButtonLabelStyle();
    QPixmap icon(18, 18);
    icon.fill(Qt::red);
    const QString text = QStringLiteral("تسجيل دفعة Record");
    struct Kind {
        const char *name;
        std::function<QPushButton *()> make;
    };
    // The theme's buttons carry sheets of their own; a plain button is drawn
    // by the application's style alone.
    const Kind kinds[] = {
        {"filled", [&] { return makeFilledButton(text); }},
        {"outlined", [&] { return makeOutlinedButton(text); }},
        {"plain", [&] { return new QPushButton(text); }},
    };
    struct Directions {
        Qt::LayoutDirection application;
        Qt::LayoutDirection button;
    };
    // A painter reads in the application's direction (an Arabic window sets
    // both); a part of a window can be set the other way.
    const Directions directions[] = {{Qt::LeftToRight, Qt::LeftToRight},
                                     {Qt::RightToLeft, Qt::RightToLeft},
                                     {Qt::LeftToRight, Qt::RightToLeft},
                                     {Qt::RightToLeft, Qt::LeftToRight}};
    const Qt::LayoutDirection before = QGuiApplication::layoutDirection();
    for (const Kind &kind : kinds) {
        for (const auto &[application, direction] : directions) {
            SCOPED_TRACE(std::string(kind.name) + (application == Qt::RightToLeft ? ", right-to-left window" : ", left-to-right window")
                         + (direction == Qt::RightToLeft ? ", right-to-left button" : ", left-to-right button"));
            QGuiApplication::setLayoutDirection(application);
            std::unique_ptr<QPushButton> button(kind.make());
            button->setLayoutDirection(direction);
            button->setIcon(QIcon(icon));
            button->setIconSize(QSize(18, 18));
            button->resize(640, 48);
            const Ink ink = inkOf(button->grab().toImage());
            ASSERT_GE(ink.iconLeft, 0);
            ASSERT_GE(ink.textLeft, 0);
            // The icon leads the text in the reading direction, a few pixels from it.
            const int gap = direction == Qt::RightToLeft ? ink.iconLeft - ink.textRight : ink.textLeft - ink.iconRight;
            EXPECT_GT(gap, 0);
            EXPECT_LT(gap, 16);
            // The pair sits in the middle of the button.
            const int pairLeft = std::min(ink.iconLeft, ink.textLeft);
            const int pairRight = std::max(ink.iconRight, ink.textRight);
            EXPECT_LT(std::abs((pairLeft + pairRight) / 2 - 320), 24);
        }
    }
    QGuiApplication::setLayoutDirection(before);
}
