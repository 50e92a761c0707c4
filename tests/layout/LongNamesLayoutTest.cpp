// A name a server may send, 200,000 characters long, in the places that show
// names: a drop-down, a page's title, a heading and the business title. It
// never asks for more than the screen's width, and it is cut to its place
// with the whole name in the tool tip.

#include "core/AppState.h"
#include "features/accommodation/AccommodationUnitsScreen.h"
#include "features/shell/BusinessSwitcher.h"
#include "features/shell/ShellNavigation.h"
#include "support/ScreenFixture.h"
#include "ui/ComboFit.h"
#include "ui/PageStack.h"
#include "ui/Surface.h"

#include <QComboBox>
#include <QJsonArray>
#include <QScreen>
#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::test;

namespace long_names {

const QSize kNameRooms[] = {QSize(1024, 640), QSize(1366, 768)};

QString longName() { return QStringLiteral("Lake View ") + QString(200000, QLatin1Char('x')); }

QJsonObject unit(const QString &id, const QString &propertyId, const QString &propertyName)
{
    return QJsonObject{{"id", id},           {"unit_number", id},          {"property_id", propertyId},
                       {"property_name", propertyName}, {"status", "available"}, {"monthly_rent", 350000}};
}

void showUnits(ScreenFixture &f, const QSize &room, QWidget *page)
{
    f.window.resize(room);
    f.show(page);
    f.settle();
}

// Nothing in the window asks for more width than the room: the window's
// least and preferred widths stay inside it.
void expectWindowFits(ScreenFixture &f, const QSize &room)
{
    EXPECT_LE(f.window.minimumSizeHint().width(), room.width());
    EXPECT_LE(f.window.sizeHint().width(), std::max(room.width(), f.window.screen()->availableGeometry().width()));
    EXPECT_LE(f.window.width(), room.width());
}

// The label shows the start of the name with "…" and holds the whole name
// in its text and its tool tip.
void expectCutWithWholeTip(const ElidedLabel *label, const QString &whole)
{
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->isVisibleTo(label->window()));
    EXPECT_TRUE(label->isElided());
    EXPECT_TRUE(label->text().contains(long_names::longName()));
    // Compared, not printed: a failure would print 200,000 characters.
    EXPECT_TRUE(label->toolTip() == whole) << "tool tip of " << label->toolTip().size() << " characters";
    const QStringList lines = label->visibleLines(label->contentsRect().width());
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.front().endsWith(QStringLiteral("…")));
    EXPECT_LE(label->width(), label->window()->width());
}

} // namespace long_names



// The house filter of the units page lists a house with a 200,000-character
// name: the drop-down keeps its place and the name is the item's tool tip.
TEST(LongNames, TheHouseFilterKeepsItsPlace)
{
    for (const QSize &room : long_names::kNameRooms) {
        SCOPED_TRACE(room.width());
        ScreenFixture f;
        f.http().on("GET", "/api/v1/accommodation/units",
                    FakeAnswer::json(200, QJsonArray{long_names::unit("u1", "h1", long_names::longName()), long_names::unit("u2", "h2", "Hill Flats")}));
        long_names::showUnits(f, room, new AccommodationUnitsScreen(f.state(), false));
        auto *box = f.find<QComboBox>("unitHouseFilter");
        ASSERT_NE(box, nullptr);
        ASSERT_TRUE(box->isVisibleTo(&f.window));
        const int at = box->findText(long_names::longName());
        ASSERT_GE(at, 0);
        EXPECT_TRUE(box->itemData(at, Qt::ToolTipRole).toString() == long_names::longName());
        EXPECT_LE(box->sizeHint().width(), room.width() / 2);
        box->setCurrentIndex(at);
        EXPECT_TRUE(box->toolTip() == long_names::longName());
        EXPECT_LE(box->sizeHint().width(), room.width() / 2);
        // The chosen name shows cut short in the box; a short one whole.
        const QString shown = chosenTextAsShown(box);
        EXPECT_TRUE(shown.startsWith(QStringLiteral("Lake View x")));
        EXPECT_TRUE(shown.endsWith(QChar(0x2026)));
        EXPECT_LE(box->fontMetrics().horizontalAdvance(shown), box->width());
        box->setCurrentIndex(box->findText(QStringLiteral("Hill Flats")));
        EXPECT_EQ(chosenTextAsShown(box), QStringLiteral("Hill Flats"));
        long_names::expectWindowFits(f, room);
        f.closePages();
    }
}

// A house opened from its card: the sub-page's title and the page's heading
// carry the name, cut to their place.
TEST(LongNames, AHousesTitleAndHeadingAreCutToTheirPlace)
{
    for (const QSize &room : long_names::kNameRooms) {
        SCOPED_TRACE(room.width());
        ScreenFixture f;
        f.http().on("GET", "/api/v1/accommodation/units", FakeAnswer::json(200, QJsonArray{long_names::unit("u1", "h1", long_names::longName())}));
        f.window.resize(room);
        auto *stack = f.show(new PageStack(new QWidget));
        auto *page = new AccommodationUnitsScreen(f.state(), false, QStringLiteral("h1"), long_names::longName());
        SubPageFrame *frame = makeAppShellSubScreen(long_names::longName(), page, &f.state());
        auto pushed = stack->push(frame);
        f.settle();
        long_names::expectCutWithWholeTip(frame->findChild<ElidedLabel *>(QStringLiteral("subPageTitle")), long_names::longName());
        auto *heading = frame->findChild<ElidedLabel *>(QStringLiteral("unitPropertyHeader"));
        ASSERT_NE(heading, nullptr);
        long_names::expectCutWithWholeTip(heading, heading->text());
        long_names::expectWindowFits(f, room);
        f.closePages();
    }
}

// The business title over the menus, as the switcher sets it.
TEST(LongNames, TheBusinessTitleIsCutToItsPlace)
{
    for (const QSize &room : long_names::kNameRooms) {
        SCOPED_TRACE(room.width());
        ScreenFixture f;
        f.window.resize(room);
        auto *title = f.show(new BusinessTitle);
        title->setBusiness(long_names::longName(), QStringLiteral("store"), QStringLiteral("Home"), true);
        f.settle();
        EXPECT_TRUE(title->name() == long_names::longName());
        long_names::expectCutWithWholeTip(f.window.findChild<ElidedLabel *>(QStringLiteral("businessTitleName")), long_names::longName());
        long_names::expectWindowFits(f, room);
    }
}
