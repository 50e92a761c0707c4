// The painted record tile: how a newer answer reaches the list (only what
// changed), where the tile's parts lie (mirrored right to left, taller with
// more lines) and what a click on them means (the button's own signal, a
// line's tick box, or the row).

#include "UiTestSupport.h"

#include "core/ProcessCaches.h"
#include "support/PlatformInput.h"
#include "ui/RecordList.h"
#include "ui/UserAction.h"

#include <QImage>
#include <functional>
#include <QPainter>
#include <QScrollBar>
#include <QSet>
#include <QCoroSignal>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QVBoxLayout>

using namespace kivo;
using namespace kivo::test;

namespace {

QJsonObject row(const QString &id, const QString &name) { return QJsonObject{{"id", id}, {"name", name}}; }

QList<QJsonObject> rowsOf(const QStringList &ids)
{
    QList<QJsonObject> rows;
    for (const QString &id : ids)
        rows.append(row(id, "name " + id));
    return rows;
}

RecordTile titleTile(const QJsonObject &r)
{
    RecordTile tile;
    tile.title = r.value("name").toString();
    return tile;
}

// What a model told its views, in order.
struct Told {
    explicit Told(QAbstractItemModel *model)
    {
        QObject::connect(model, &QAbstractItemModel::modelReset, [this] { said << "reset"; });
        QObject::connect(model, &QAbstractItemModel::rowsInserted,
                         [this](const QModelIndex &, int first, int last) { said << QString("insert %1-%2").arg(first).arg(last); });
        QObject::connect(model, &QAbstractItemModel::rowsRemoved,
                         [this](const QModelIndex &, int first, int last) { said << QString("remove %1-%2").arg(first).arg(last); });
        QObject::connect(model, &QAbstractItemModel::dataChanged, [this](const QModelIndex &a, const QModelIndex &b) {
            said << QString("change %1-%2").arg(a.row()).arg(b.row());
        });
        QObject::connect(model, &QAbstractItemModel::layoutChanged, [this] { said << "layout"; });
    }
    QStringList said;
};

} // namespace

TEST(RecordListModel, ANewerAnswerTellsOnlyWhatChanged)
{
    const auto renamed = [](QList<QJsonObject> rows, int at) {
        rows[at].insert("name", "renamed");
        return rows;
    };
    const struct {
        const char *what;
        QList<QJsonObject> before;
        QList<QJsonObject> after;
        QStringList told;
    } cases[] = {
        {"the same answer", rowsOf({"a", "b", "c"}), rowsOf({"a", "b", "c"}), {}},
        {"one row changed", rowsOf({"a", "b", "c"}), renamed(rowsOf({"a", "b", "c"}), 1), {"change 1-1"}},
        {"two rows went", rowsOf({"a", "b", "c", "d"}), rowsOf({"a", "d"}), {"remove 1-2"}},
        {"rows came first and last", rowsOf({"b", "c"}), rowsOf({"a", "b", "c", "d"}), {"insert 0-0", "insert 3-3"}},
        {"one went, one came, one changed", rowsOf({"a", "b", "c"}), renamed(rowsOf({"a", "c", "x"}), 0),
         {"remove 1-1", "insert 2-2", "change 0-0"}},
        {"rows swapped places", rowsOf({"a", "b"}), rowsOf({"b", "a"}), {"reset"}},
        {"keys repeat", rowsOf({"a", "b"}), rowsOf({"a", "a"}), {"reset"}},
        {"from nothing", {}, rowsOf({"a", "b"}), {"insert 0-1"}},
    };
    for (const auto &c : cases) {
        RecordListModel model(titleTile);
        model.setRows(c.before);
        Told told(&model);
        model.updateRows(c.after, "id");
        EXPECT_EQ(told.said, c.told) << c.what;
        EXPECT_EQ(model.rows().toList(), c.after) << c.what;
    }
}

TEST(RecordTile, RightToLeftMirrorsEveryPart)
{
    RecordTile tile;
    tile.title = "Neema";
    tile.chips.append(TileChip{"2 loans", QColor()});
    tile.addLine("Due 2026-03-01");
    tile.trailing = "TZS 5,000";
    tile.button.label = "Payment";
    tile.pending = true;
    tile.progress = 0.5;
    const QRect item(0, 0, 600, 120);
    const QFont font;
    const TileGeometry ltr = layoutRecordTile(tile, item, font, false);
    const TileGeometry rtl = layoutRecordTile(tile, item, font, true);
    const auto mirror = [&](const QRectF &r) { return QRectF(item.width() - r.right(), r.top(), r.width(), r.height()); };
    for (const auto &[ltrPart, rtlPart] : {std::pair{ltr.badge, rtl.badge}, {ltr.title, rtl.title}, {ltr.button, rtl.button},
                                           {ltr.trailing, rtl.trailing}, {ltr.pending, rtl.pending}, {ltr.ring, rtl.ring},
                                           {ltr.chips.at(0), rtl.chips.at(0)}, {ltr.lines.at(0), rtl.lines.at(0)}})
        EXPECT_EQ(rtlPart, mirror(ltrPart));
    // Badge at the start, button at the end, text between them.
    EXPECT_LT(ltr.badge.right(), ltr.title.left());
    // From the end inward: the button, the ring beside it, then the figure.
    EXPECT_LT(ltr.ring.right(), ltr.button.left());
    EXPECT_LT(ltr.trailing.right(), ltr.ring.left());
    EXPECT_LE(ltr.title.right(), ltr.trailing.left());
    EXPECT_GT(rtl.badge.left(), rtl.button.right());
}

namespace {

// The leftmost and rightmost columns of dark ink (text) inside the card, for
// a tile painted as a list in the given direction paints it.
std::pair<int, int> inkColumns(const RecordTile &tile, Qt::LayoutDirection direction)
{
    RecordListModel model([tile](const QJsonObject &) { return tile; });
    model.setRows({QJsonObject{{"id", "1"}}});
    RecordTileDelegate delegate;
    QImage image(600, RecordTileDelegate::kTileHeight, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setLayoutDirection(direction); // as a painter begun on a right-to-left view
    QStyleOptionViewItem option;
    option.rect = image.rect();
    option.direction = direction;
    option.font = QFont();
    delegate.paint(&painter, option, model.index(0));
    painter.end();
    int left = image.width();
    int right = -1;
    for (int y = 12; y < image.height() - 12; ++y) {
        for (int x = 20; x < image.width() - 20; ++x) {
            if (qGray(image.pixel(x, y)) < 110) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    return {left, right};
}

} // namespace

TEST(RecordTile, RightToLeftPaintsTextAndAmountOnTheReadersSides)
{
    // Right to left the title starts at the right edge and the amount sits at
    // the left: each part's text is drawn at the side its mirrored place has.
    RecordTile title;
    title.badge = false;
    title.title = "Neema";
    RecordTile amount;
    amount.badge = false;
    amount.trailing = "TZS 5,000";
    const int middle = 300;
    const auto [titleLeftLtr, titleRightLtr] = inkColumns(title, Qt::LeftToRight);
    const auto [titleLeftRtl, titleRightRtl] = inkColumns(title, Qt::RightToLeft);
    EXPECT_LT(titleRightLtr, middle);
    EXPECT_GT(titleLeftRtl, middle);
    const auto [amountLeftLtr, amountRightLtr] = inkColumns(amount, Qt::LeftToRight);
    const auto [amountLeftRtl, amountRightRtl] = inkColumns(amount, Qt::RightToLeft);
    EXPECT_GT(amountLeftLtr, middle);
    EXPECT_LT(amountRightRtl, middle);
    // Mirrored, not merely moved: the same distance from the other edge.
    EXPECT_NEAR(titleLeftLtr, 600 - 1 - titleRightRtl, 3);
    EXPECT_NEAR(amountRightLtr, 600 - 1 - amountLeftRtl, 3);
}

TEST(RecordTile, MoreLinesAndWrappedTextMakeATallerTile)
{
    const QFont font;
    RecordTile plain;
    plain.title = "Table 4";
    plain.subtitle = "Total 3,000";
    EXPECT_EQ(layoutRecordTile(plain, QRect(0, 0, 400, 68), font, false).height, RecordTileDelegate::kTileHeight);

    RecordTile lines = plain;
    for (int i = 0; i < 6; ++i)
        lines.addLine(QString("1 × Soda %1").arg(i), TextRole::Body).caption = "TZS 1,000";
    const int tall = layoutRecordTile(lines, QRect(0, 0, 400, 68), font, false).height;
    EXPECT_GT(tall, 6 * 2 * 14);

    RecordTile message;
    message.wrap = true;
    message.title = "Printer";
    message.addLine(QString("The receipt printer stops after every third sale. ").repeated(6), TextRole::Body);
    const int wide = layoutRecordTile(message, QRect(0, 0, 900, 68), font, false).height;
    const int narrow = layoutRecordTile(message, QRect(0, 0, 300, 68), font, false).height;
    EXPECT_GT(narrow, wide);
}

TEST(RecordTileView, TheButtonAndTickBoxesAreNotClicksOnTheRow)
{
    TestWindow w;
    auto *layout = new QVBoxLayout(&w.window);
    RecordListModel model([](const QJsonObject &r) {
        RecordTile tile = titleTile(r);
        tile.button.label = "Pay";
        tile.button.enabled = r.value("id") != "off";
        tile.addLine("1 × Soda").check = TileCheck::Unchecked;
        tile.addLine("Waiter: Baraka");
        return tile;
    });
    model.setRows({row("a", "Table A"), row("off", "Table B")});
    RecordTileView *view = makeRecordTileView(&model, "tiles", &w.window, QAbstractItemView::SingleSelection);
    view->setVaryingHeights();
    layout->addWidget(view);
    processEvents();
    QSignalSpy rows(view, &QListView::clicked);
    QSignalSpy buttons(view, &RecordTileView::buttonClicked);
    QSignalSpy ticks(view, &RecordTileView::lineToggled);
    const QModelIndex a = model.index(0);
    const QModelIndex off = model.index(1);
    const auto click = [&](const QPoint &at) {
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
        processEvents();
    };

    click(view->buttonRect(a).center());
    ASSERT_EQ(buttons.size(), 1);
    EXPECT_EQ(buttons[0][0].toModelIndex(), a);
    EXPECT_FALSE(view->selectionModel()->isSelected(a));

    click(view->lineRect(a, 0).center());
    ASSERT_EQ(ticks.size(), 1);
    EXPECT_EQ(ticks[0][1].toInt(), 0);
    click(view->lineRect(a, 1).center()); // no tick box: the row's
    EXPECT_EQ(ticks.size(), 1);
    ASSERT_EQ(rows.size(), 1);

    click(view->buttonRect(off).center()); // a button that waits
    EXPECT_EQ(buttons.size(), 1);
    EXPECT_EQ(rows.size(), 1);

    // A press that leaves the button before it is let go does nothing.
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, view->buttonRect(a).center());
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, view->lineRect(a, 1).center());
    processEvents();
    EXPECT_EQ(buttons.size(), 1);
    EXPECT_EQ(rows.size(), 1);
}

// A double click as the platform sends it (press, release, double-click
// event, release), and a triple click (whose third press comes as a plain
// press), while the list changes under the pointer after the first click:
// the later presses belong to the row and button of the first, and do
// nothing where another row now lies.
TEST(RecordTileView, TheLaterPressesOfADoubleOrTripleClickBelongToTheFirstPressesRow)
{
    struct Case {
        const char *name;
        const char *pressOn; // "button" or "row"
        std::function<void(RecordListModel &)> reload;
        bool everyPress; // every press acts on the row (else only the first)
    };
    const auto without = [](const QString &id) {
        return [id](RecordListModel &model) {
            QList<QJsonObject> rows = model.rows().toList();
            rows.removeIf([&id](const QJsonObject &r) { return r.value("id") == id; });
            model.updateRows(rows, "id");
        };
    };
    const std::vector<Case> cases = {
        {"the row went (a newer answer)", "button", without("r1"), false},
        {"the list was rebuilt without it", "button",
         [](RecordListModel &model) {
             model.setRows({row("r2", "Maintenance"), row("r3", "Rent")});
         },
         false},
        {"the list was rebuilt with it in its place", "button",
         [](RecordListModel &model) { model.setRows(model.rows()); }, false},
        {"a row came in above it", "button",
         [](RecordListModel &model) {
             QList<QJsonObject> rows = model.rows().toList();
             rows.prepend(row("r0", "Sugar"));
             model.updateRows(rows, "id");
         },
         false},
        {"nothing changed: later presses of the same button", "button", [](RecordListModel &) {}, true},
        {"the row went, pressed on the row itself", "row", without("r1"), false},
    };
    for (const Case &c : cases) {
        for (const int clicks : {2, 3}) {
            SCOPED_TRACE(std::string(c.name) + ", clicks: " + std::to_string(clicks));
            TestWindow w;
            auto *layout = new QVBoxLayout(&w.window);
            RecordListModel model([](const QJsonObject &r) {
                RecordTile tile = titleTile(r);
                tile.button.label = "Approve";
                return tile;
            });
            model.setRows({row("r1", "Offering"), row("r2", "Maintenance"), row("r3", "Rent")});
            RecordTileView *view = makeRecordTileView(&model, "tiles", &w.window);
            layout->addWidget(view);
            processEvents();
            QStringList acted;
            const auto note = [&acted](const QModelIndex &index) {
                acted << index.data(RecordListModel::RecordRole).toJsonObject().value("id").toString();
            };
            QObject::connect(view, &RecordTileView::buttonClicked, note);
            QObject::connect(view, &QListView::clicked, note);
            QObject::connect(view, &QListView::doubleClicked, note);
            const bool onButton = QString(c.pressOn) == "button";
            const QModelIndex first = model.index(0);
            const QPoint at =
                onButton ? view->buttonRect(first).center() : view->visualRect(first).topLeft() + QPoint(8, 8);

            // The list changes once, after the first click.
            bool reloaded = false;
            clickRepeatedlyAt(view->viewport(), clicks, at, 120, [&] {
                if (!std::exchange(reloaded, true))
                    c.reload(model);
            });
            processEvents();
            QStringList expected{"r1"};
            while (c.everyPress && expected.size() < clicks)
                expected << "r1";
            EXPECT_EQ(acted, expected);

            // A click of its own afterwards acts on the row under the pointer.
            acted.clear();
            const QModelIndex now = view->indexAt(at);
            ASSERT_TRUE(now.isValid());
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
            processEvents();
            EXPECT_EQ(acted, QStringList{now.data(RecordListModel::RecordRole).toJsonObject().value("id").toString()});
        }
    }
}

// Rows without a record (tables of a board) are held by the key their
// model names while the action a press started runs: the row that moves into
// the pressed row's place is not held, and the pressed row stays held where
// it goes.
TEST(RecordTileView, ARowWithoutARecordIsHeldByItsKeyWhereverItMoves)
{
    TestWindow w;
    auto *layout = new QVBoxLayout(&w.window);
    QStandardItemModel model;
    const auto table = [](const QString &key) {
        auto *item = new QStandardItem;
        RecordTile tile;
        tile.title = "Table " + key;
        tile.button.label = "Provide all";
        item->setData(QVariant::fromValue(tile), RecordListModel::TileRole);
        item->setData(key, RecordListModel::RowKeyRole);
        return item;
    };
    model.appendRow(table("t1"));
    model.appendRow(table("t2"));
    RecordTileView *view = makeRecordTileView(&model, "tables", &w.window);
    layout->addWidget(view);
    processEvents();
    QObject running;
    QObject::connect(view, &RecordTileView::buttonClicked, &w.window, [&w, &running] {
        runAction(&w.window, [](QObject *until) -> QCoro::Task<void> {
            co_await qCoro(until, &QObject::destroyed);
        }(&running));
    });
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->buttonRect(model.index(0, 0)).center());
    processEvents();
    ASSERT_TRUE(view->rowBusy(model.index(0, 0)));

    model.removeRow(0); // the other table moves up into its place
    EXPECT_FALSE(view->rowBusy(model.index(0, 0)));
    model.appendRow(table("t1")); // and the pressed one comes back below it
    EXPECT_TRUE(view->rowBusy(model.index(1, 0)));
    EXPECT_FALSE(view->rowBusy(model.index(0, 0)));
}

// A wrapping tile is measured as one line where its text fits the width,
// and wraps (grows) where it does not or where the text breaks its line.
TEST(RecordTile, AWrappingTextIsOneLineOnlyWhereItFits)
{
    const QFont font;
    RecordTile oneLine;
    oneLine.title = "Asha Tenant";
    oneLine.addLine("Unit 4 · Block 2", TextRole::Body);
    const int single = layoutRecordTile(oneLine, QRect(0, 0, 600, 68), font, false).height;

    struct Case {
        const char *name;
        QString line;
        int width;
        bool taller;
    };
    const Case cases[] = {
        {"short Latin text", "Unit 4 · Block 2", 600, false},
        {"Arabic text that fits", QString::fromUtf8("الوحدة ٤ · المبنى ٢"), 600, false},
        {"long text in a wide tile", QString("Paid through 14 March. ").repeated(3), 900, false},
        {"the same text in a narrow tile", QString("Paid through 14 March. ").repeated(3), 300, true},
        {"a line break in a short text", "Unit 4\nBlock 2", 600, true},
    };
    for (const Case &c : cases) {
        RecordTile tile = oneLine;
        tile.wrap = true;
        tile.lines[0].text = c.line;
        RecordTile plainAtWidth = oneLine;
        const int plain = layoutRecordTile(plainAtWidth, QRect(0, 0, c.width, 68), font, false).height;
        const int height = layoutRecordTile(tile, QRect(0, 0, c.width, 68), font, false).height;
        if (c.taller)
            EXPECT_GT(height, plain) << c.name;
        else
            EXPECT_EQ(height, plain) << c.name;
    }
    EXPECT_EQ(single, layoutRecordTile(oneLine, QRect(0, 0, 900, 68), font, false).height);
}

// The quick one-line test (the characters' own advances, no shaping) never
// takes a text for one line where shaping it wraps: at every width around the
// text's own, the tile is as tall as when the text is shaped (the same text
// with a zero-width character the quick test does not cover).
TEST(RecordTile, TheQuickOneLineTestAgreesWithShapingAtEveryWidth)
{
    const QFont font;
    const QStringList texts = {"Paid through 14 March 2026 • TZS 400,000.00", "AVAWAY Tower, Block 7 — Wolf & Co.",
                               "Asha Tenant 1042 · +255712001042"};
    for (const QString &text : texts) {
        for (int width = 200; width <= 700; width += 3) {
            RecordTile tile;
            tile.wrap = true;
            tile.title = "Tenant";
            tile.addLine(text, TextRole::Body);
            RecordTile shaped = tile;
            shaped.lines[0].text = text + QChar(0xFEFF);
            EXPECT_EQ(layoutRecordTile(tile, QRect(0, 0, width, 68), font, false).height,
                      layoutRecordTile(shaped, QRect(0, 0, width, 68), font, false).height)
                << text.toStdString() << " at " << width;
        }
    }
}

namespace {

// Rows of varying heights in a record tile view, counting the tiles it asks
// for. Heights measured by lists before (kept for the process) are forgotten
// first, unless kept says otherwise.
struct VaryingList {
    explicit VaryingList(int rows, bool kept = false)
        : model([this](const QJsonObject &r) {
              ++presented;
              RecordTile tile = titleTile(r);
              tile.wrap = true;
              tile.addLine(r.value("note").toString(), TextRole::Body);
              return tile;
          })
    {
        for (int i = 0; i < rows; ++i)
            all.append(QJsonObject{{"id", QString("r%1").arg(i)}, {"name", QString("Row %1").arg(i)},
                                   {"note", i % 3 ? "Short note" : QString("A longer note that wraps. ").repeated(8)}});
        if (!kept)
            clearProcessCaches();
        model.setRows(all);
        view = makeRecordTileView(&model, "tiles", &w.window);
        view->setVaryingHeights();
        // One width from the start: no scroll bar that comes and narrows the rows.
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        auto *layout = new QVBoxLayout(&w.window);
        layout->addWidget(view);
        w.window.resize(420, 400);
    }
    RecordTileDelegate *delegate() const { return static_cast<RecordTileDelegate *>(view->itemDelegate()); }
    // Lays the rows out and runs the event loop until the last batch is done.
    void settle()
    {
        for (int i = 0; i < 400; ++i)
            processEvents();
    }
    // Scrolls down a screen at a time to the end of the list (measuring the
    // rows it shows), and back to the top.
    void scrollThrough()
    {
        QScrollBar *bar = view->verticalScrollBar();
        for (int at = 0; at <= bar->maximum(); at += std::max(1, view->viewport()->height() / 2)) {
            bar->setValue(at);
            processEvents();
        }
        bar->setValue(bar->maximum());
        processEvents();
        bar->setValue(0);
        settle();
    }

    TestWindow w;
    int presented = 0;
    QList<QJsonObject> all;
    RecordListModel model;
    RecordTileView *view = nullptr;
};

} // namespace

// Each row is measured once: a reset to a selection of the same records (a
// search) measures nothing again, a changed record is measured again at its
// new height, and what the tiles read beyond their records changing (every
// tile refreshed) forgets every height.
TEST(RecordTileView, RowsOfVaryingHeightsAreMeasuredOncePerWidth)
{
    VaryingList list(300);
    list.w.window.show();
    list.settle();
    list.scrollThrough();
    // Every row once at the list's width (a first screen may have been
    // measured before the window gave the list its width).
    const int base = list.delegate()->measuredRows();
    ASSERT_GE(base, 300);
    ASSERT_LE(base, 300 + RecordTileView::kLayoutBatch + 1);
    const int tallRow = list.view->visualRect(list.model.index(3)).height();
    const int shortRow = list.view->visualRect(list.model.index(1)).height();
    EXPECT_GT(tallRow, shortRow);

    // A search keystroke: a reset to some of the same records.
    QList<QJsonObject> some;
    for (int i = 0; i < 300; i += 7)
        some.append(list.all.at(i));
    list.model.setRows(some);
    list.settle();
    EXPECT_EQ(list.delegate()->measuredRows(), base);
    list.model.setRows(list.all);
    list.settle();
    EXPECT_EQ(list.delegate()->measuredRows(), base);

    // A row's data changes: that row alone is measured again, at its new height.
    QList<QJsonObject> changed = list.all;
    changed[1].insert("note", QString("Now a much longer note that wraps. ").repeated(8));
    list.model.updateRows(changed, "id");
    list.settle();
    EXPECT_EQ(list.delegate()->measuredRows(), base + 1);
    EXPECT_GT(list.view->visualRect(list.model.index(1)).height(), shortRow);

    // Every tile refreshed (what the tiles read beyond their records
    // changed): every row again.
    const auto measuresAll = [&](const std::function<void()> &change, const char *what) {
        const int before = list.delegate()->measuredRows();
        change();
        list.settle();
        list.scrollThrough();
        const int measured = list.delegate()->measuredRows() - before;
        EXPECT_GE(measured, 300) << what;
        EXPECT_LE(measured, 300 + RecordTileView::kLayoutBatch + 1) << what;
    };
    measuresAll([&] { list.model.refreshTiles(); }, "every tile refreshed");
}

// A list whose width goes back to one it had (a window made narrower and
// wide again, a scroll bar that comes and goes) measures nothing again at
// it, and each row takes the height it has at that width.
TEST(RecordTileView, AWidthTheListHadBeforeMeasuresNothingAgain)
{
    VaryingList list(300);
    list.w.window.show();
    list.settle();
    list.scrollThrough();
    const int wide = list.delegate()->measuredRows();
    const int wideHeight = list.view->visualRect(list.model.index(3)).height();
    // The view lays its rows out after a resize on a delay: at once here.
    const auto resizeTo = [&](int width) {
        list.w.window.resize(width, 400);
        processEvents();
        list.view->doItemsLayout();
        list.settle();
        list.scrollThrough();
    };
    resizeTo(260);
    const int narrow = list.delegate()->measuredRows();
    EXPECT_GE(narrow - wide, 300); // every row at the new width
    EXPECT_GT(list.view->visualRect(list.model.index(3)).height(), wideHeight);
    resizeTo(420);
    EXPECT_EQ(list.delegate()->measuredRows(), narrow);
    EXPECT_EQ(list.view->visualRect(list.model.index(3)).height(), wideHeight);
}

// A row's enabled state follows its tile whenever the row or what its tile
// reads changed: a new answer, a reset, a refreshed row or every tile.
TEST(RecordListModel, ARowIsEnabledAsItsTileSaysAfterEveryChange)
{
    bool outsideOff = false; // what the tiles read beyond their records
    RecordListModel model([&outsideOff](const QJsonObject &r) {
        RecordTile tile = titleTile(r);
        tile.disabled = r.value("off").toBool() || (outsideOff && r.value("id").toString() == "b");
        return tile;
    });
    const auto enabled = [&model](int row) { return bool(model.flags(model.index(row)) & Qt::ItemIsEnabled); };
    QList<QJsonObject> rows = rowsOf({"a", "b", "c"});
    model.setRows(rows);
    EXPECT_TRUE(enabled(0));
    EXPECT_TRUE(enabled(1));

    rows[0].insert("off", true);
    model.updateRows(rows, "id"); // a changed row
    EXPECT_FALSE(enabled(0));
    rows.insert(0, row("z", "Zed")); // a new row before the others
    rows[0].insert("off", true);
    model.updateRows(rows, "id");
    EXPECT_FALSE(enabled(0));
    EXPECT_FALSE(enabled(1));
    EXPECT_TRUE(enabled(2));
    model.setRows(rowsOf({"a", "b"})); // a reset
    EXPECT_TRUE(enabled(0));
    EXPECT_TRUE(enabled(1));

    outsideOff = true;
    model.refreshRow(1);
    EXPECT_FALSE(enabled(1));
    outsideOff = false;
    model.refreshTiles();
    EXPECT_TRUE(enabled(1));
}

namespace {

// Notes the rows it paints.
class PaintedRows : public RecordTileDelegate {
public:
    using RecordTileDelegate::RecordTileDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        painted.insert(index.row());
        RecordTileDelegate::paint(painter, option, index);
    }
    mutable QSet<int> painted;
};

} // namespace

// While a long list is still laid out, the rows laid out so far are painted
// where they lie and answer a click: the first screen shows (and works) at
// once, not after the last batch.
TEST(RecordTileView, TheFirstScreenIsPaintedAndClickedWhileTheRestIsLaidOut)
{
    VaryingList list(2000);
    auto *delegate = new PaintedRows(list.view);
    list.view->setItemDelegate(delegate);
    QSignalSpy clicked(list.view, &QListView::clicked);
    list.w.window.show();
    processEvents();
    list.view->viewport()->repaint();
    ASSERT_LT(list.delegate()->measuredRows(), 2000); // still laid out
    const QRect first = list.view->visualRect(list.model.index(0));
    ASSERT_TRUE(first.isValid());
    EXPECT_TRUE(delegate->painted.contains(0));
    EXPECT_TRUE(delegate->painted.contains(1));
    // Only rows on the screen: none far below it.
    for (int row : delegate->painted)
        EXPECT_LT(list.view->visualRect(list.model.index(row)).top(), list.view->viewport()->height()) << row;

    QTest::mouseClick(list.view->viewport(), Qt::LeftButton, {}, list.view->visualRect(list.model.index(1)).center());
    ASSERT_LT(list.delegate()->measuredRows(), 2000);
    ASSERT_EQ(clicked.size(), 1);
    EXPECT_EQ(clicked[0][0].toModelIndex().row(), 1);
    EXPECT_EQ(list.view->indexAt(QPoint(first.center().x(), first.bottom() + 2)).row(), 1);

    // Once every row is laid out, the list paints and finds them itself.
    list.settle();
    delegate->painted.clear();
    list.view->viewport()->repaint();
    EXPECT_TRUE(delegate->painted.contains(0));
    EXPECT_EQ(list.view->indexAt(list.view->visualRect(list.model.index(0)).center()).row(), 0);
}

// A long list is painted as soon as its first screen is laid out: until
// that first paint its batches stay small (a batch that came first would
// hold the paint back by a thousand rows); the larger ones come after it.
TEST(RecordTileView, ALongListIsPaintedBeforeItsLargerBatches)
{
    VaryingList list(5000);
    const auto laidOut = [&list](int row) { return list.view->visualRect(list.model.index(row)).isValid(); };
    // Shown while it cannot paint yet.
    list.view->viewport()->setUpdatesEnabled(false);
    list.w.window.show();
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    EXPECT_TRUE(laidOut(0));
    EXPECT_FALSE(laidOut(8 * RecordTileView::kLayoutBatch));
    // Painted, the rest is laid out in larger batches, every row below the one before.
    list.view->viewport()->setUpdatesEnabled(true);
    list.view->viewport()->repaint();
    list.settle();
    EXPECT_TRUE(laidOut(4999));
    EXPECT_GT(list.view->visualRect(list.model.index(4999)).top(), list.view->visualRect(list.model.index(4998)).top());
}

// Rows given anew while a long list is still laid out in batches (an answer
// that came during the layout) are laid out at their own heights: a press
// goes to the row under it, and the rest follows in order.
TEST(RecordTileView, RowsReplacedWhileTheListIsLaidOutAreFoundWhereTheyLie)
{
    VaryingList list(5000);
    QSignalSpy clicked(list.view, &QListView::clicked);
    list.w.window.show();
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    list.view->viewport()->repaint();
    ASSERT_FALSE(list.view->visualRect(list.model.index(4999)).isValid()); // still laid out

    QList<QJsonObject> others;
    for (int i = 0; i < 2000; ++i)
        others.append(QJsonObject{{"id", QString("r%1").arg(3000 + i)}, {"name", QString("Row %1").arg(3000 + i)},
                                  {"note", i % 3 ? "Short note" : QString("A longer note that wraps. ").repeated(8)}});
    list.model.setRows(others);
    QCoreApplication::processEvents();
    list.view->viewport()->repaint();
    const QRect first = list.view->visualRect(list.model.index(0));
    const QRect second = list.view->visualRect(list.model.index(1));
    ASSERT_TRUE(first.isValid());
    ASSERT_TRUE(second.isValid());
    EXPECT_GT(second.top(), first.bottom());
    // A press at the foot of the first row, as painted, goes to it.
    QTest::mouseClick(list.view->viewport(), Qt::LeftButton, {}, QPoint(first.center().x(), first.bottom() - 2));
    ASSERT_EQ(clicked.size(), 1);
    EXPECT_EQ(clicked[0][0].toModelIndex().data(RecordListModel::RecordRole).toJsonObject().value("id"), "r3000");

    list.settle();
    for (int row = 1; row < 2000; row += 97)
        EXPECT_GT(list.view->visualRect(list.model.index(row)).top(), list.view->visualRect(list.model.index(row - 1)).top()) << row;
}

// While a long list is laid out, painting its first screen again and again
// measures no row beyond that screen (finding how far the layout has come
// looks at rows far below it).
TEST(RecordTileView, PaintsDuringTheLayoutMeasureNoRowBelowTheScreen)
{
    VaryingList list(5000);
    list.w.window.show();
    QCoreApplication::processEvents();
    list.view->viewport()->repaint();
    const int firstScreen = list.delegate()->measuredRows();
    ASSERT_GT(firstScreen, 0);
    // Three more batches of the layout (it is not done), each followed by a paint.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        list.view->viewport()->repaint();
    }
    EXPECT_EQ(list.delegate()->measuredRows(), firstScreen);
}

// A long list measures only the rows it shows: its first screen, then the
// rows scrolling brings onto the screen, each at its own height (never at
// the estimate the rows beyond the screen were laid out with).
TEST(RecordTileView, ALongListMeasuresOnlyTheRowsItShows)
{
    VaryingList list(2000);
    list.w.window.show();
    list.view->doItemsLayout();
    EXPECT_LE(list.delegate()->measuredRows(), 2 * RecordTileView::kLayoutBatch);
    EXPECT_TRUE(list.view->visualRect(list.model.index(0)).isValid());
    list.settle();
    const int firstScreen = list.delegate()->measuredRows();
    EXPECT_GT(firstScreen, 0);
    // The last row is laid out below all the others, though not measured.
    EXPECT_LE(firstScreen, 2 * RecordTileView::kLayoutBatch);
    EXPECT_GT(list.view->visualRect(list.model.index(1999)).top(), list.view->visualRect(list.model.index(1998)).top());

    // Scrolled to the end: the rows there are measured, not those between.
    QScrollBar *bar = list.view->verticalScrollBar();
    bar->setValue(bar->maximum());
    processEvents();
    const int atEnd = list.delegate()->measuredRows();
    EXPECT_GT(atEnd, firstScreen);
    EXPECT_LE(atEnd, firstScreen + 3 * RecordTileView::kLayoutBatch);
    // Each row on the screen has its own height: a wrapped note (every
    // third row) is taller than a short one.
    const QModelIndex shown = list.view->indexAt(QPoint(10, list.view->viewport()->height() / 2));
    ASSERT_TRUE(shown.isValid());
    const int row = shown.row();
    const int tall = row - row % 3;
    const int brief = tall + 1;
    ASSERT_LT(brief, 2000);
    EXPECT_GT(list.view->visualRect(list.model.index(tall)).height(), list.view->visualRect(list.model.index(brief)).height());
    EXPECT_EQ(list.view->visualRect(list.model.index(tall)).height(),
              list.view->sizeHintForIndex(list.model.index(tall)).height());
}

// A list that grows shorter (a notice or a bar shown above it) keeps its
// rows where they lie, one below the other to the last; made taller again,
// the rows it then shows lie one below the other too.
TEST(RecordTileView, AListMadeShorterAndTallerKeepsItsRowsInOrder)
{
    VaryingList list(2000);
    list.w.window.resize(420, 700);
    list.w.window.show();
    list.settle();
    const auto inOrder = [&list](const char *what) {
        const int bottom = list.view->viewport()->height();
        for (int row = 1; list.view->visualRect(list.model.index(row - 1)).bottom() < bottom; ++row)
            EXPECT_GT(list.view->visualRect(list.model.index(row)).top(),
                      list.view->visualRect(list.model.index(row - 1)).bottom())
                << what << " " << row;
        EXPECT_GT(list.view->visualRect(list.model.index(1999)).top(), list.view->visualRect(list.model.index(1998)).top())
            << what;
    };
    list.w.window.resize(420, 150);
    processEvents();
    inOrder("shorter");
    list.w.window.resize(420, 700);
    list.settle();
    inOrder("taller");
}

// The heights are kept with the list's rows, not with its view: the list
// opened again (a new view of the same name over the same records) measures
// none of the rows measured before, a search that widens again measures
// none, and a record that changed since is measured again. Another list (by
// name) has heights of its own.
TEST(RecordTileView, AListOpenedAgainMeasuresNoRowItMeasuredBefore)
{
    {
        VaryingList first(300);
        first.w.window.show();
        first.settle();
        first.scrollThrough();
        ASSERT_GE(first.delegate()->measuredRows(), 300);
    }
    {
        VaryingList again(300, true);
        again.w.window.show();
        again.settle();
        again.scrollThrough();
        EXPECT_EQ(again.delegate()->measuredRows(), 0);
        // A search that narrows, then widens again.
        QList<QJsonObject> some;
        for (int i = 0; i < 300; i += 11)
            some.append(again.all.at(i));
        again.model.setRows(some);
        again.view->layOutIfMeasured();
        again.settle();
        again.model.setRows(again.all);
        again.view->layOutIfMeasured();
        again.settle();
        again.scrollThrough();
        EXPECT_EQ(again.delegate()->measuredRows(), 0);
    }
    {
        // The list given its rows anew, one record changed since: that row
        // alone is measured.
        VaryingList changed(300, true);
        changed.w.window.show();
        changed.settle();
        ASSERT_EQ(changed.delegate()->measuredRows(), 0);
        changed.all[0].insert("note", QString("A note that changed and wraps now. ").repeated(6));
        changed.model.setRows(changed.all);
        changed.settle();
        changed.scrollThrough();
        EXPECT_EQ(changed.delegate()->measuredRows(), 1);
    }
    {
        // Another list of the same records measures its own rows.
        VaryingList other(300, true);
        other.view->setObjectName("otherTiles");
        other.w.window.show();
        other.settle();
        EXPECT_GT(other.delegate()->measuredRows(), 0);
    }
}

namespace {

// Counts a widget's paints and keeps the record each row was last painted with.
struct PaintWatch : QObject {
    explicit PaintWatch(RecordTileView *view)
    {
        view->viewport()->installEventFilter(this);
        view->setItemDelegate(new Painted(this, view));
    }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
    struct Painted : RecordTileDelegate {
        Painted(PaintWatch *watch, QObject *parent) : RecordTileDelegate(parent), watch(watch) {}
        void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
        {
            watch->records[index.row()] = index.data(RecordListModel::RecordRole).toJsonObject();
            RecordTileDelegate::paint(painter, option, index);
        }
        PaintWatch *watch;
    };
    int paints = 0;
    QHash<int, QJsonObject> records;
};

} // namespace

// A long list shown with its first rows, then given all its rows (the rest
// of a long answer read after them): a screen whose rows stayed as they were
// is painted at most once more, not again after each batch of the rest; one
// whose first row changed shows that row as it is now, at its new height.
// Either way the rows lie one below the other and the scroll range reaches
// the last row.
TEST(RecordTileView, AListGivenAllItsRowsAfterItsFirstOnesPaintsItsScreenOnce)
{
    for (const bool firstChanged : {false, true}) {
        SCOPED_TRACE(firstChanged ? "first row changed" : "same first rows");
        VaryingList list(5000);
        PaintWatch watch(list.view);
        list.model.setRows(list.all.mid(0, 40));
        list.w.window.show();
        list.settle();
        list.view->viewport()->repaint();
        const int firstHeight = list.view->visualRect(list.model.index(0)).height();
        ASSERT_EQ(watch.records.value(0), list.all.at(0));

        QList<QJsonObject> all = list.all;
        if (firstChanged)
            all[0].insert("note", QString("A note that changed and wraps now. ").repeated(8));
        watch.paints = 0;
        list.model.setRows(all);
        list.view->layOutIfMeasured();
        list.settle();

        if (firstChanged) {
            EXPECT_GE(watch.paints, 1);
            EXPECT_GT(list.view->visualRect(list.model.index(0)).height(), firstHeight);
        } else {
            EXPECT_LE(watch.paints, 1);
            EXPECT_EQ(list.view->visualRect(list.model.index(0)).height(), firstHeight);
        }
        EXPECT_EQ(watch.records.value(0), all.at(0));
        for (int row = 1; list.view->visualRect(list.model.index(row - 1)).bottom() < list.view->viewport()->height(); ++row)
            EXPECT_GT(list.view->visualRect(list.model.index(row)).top(), list.view->visualRect(list.model.index(row - 1)).bottom())
                << row;
        QScrollBar *bar = list.view->verticalScrollBar();
        bar->setValue(bar->maximum());
        processEvents();
        const QRect last = list.view->visualRect(list.model.index(4999));
        EXPECT_TRUE(last.isValid());
        EXPECT_TRUE(list.view->viewport()->rect().contains(last)) << last.top() << " " << last.bottom();
    }
}

// Rows beyond the screen of a list behind a filter take the heights of their
// own records, as measured before, whether the filter shows every row or
// hides some (each tall row, every third, stays tall wherever it now lies).
TEST(RecordTileView, RowsOfAFilteredListKeepTheirOwnHeights)
{
    VaryingList list(1200);
    RecordFilterModel filter;
    filter.setSourceModel(&list.model);
    list.view->setModel(&filter);
    list.w.window.show();
    list.settle();
    list.scrollThrough();
    QHash<QString, int> measured;
    for (int row = 0; row < 1200; ++row)
        measured.insert(list.all.at(row).value("id").toString(), list.view->visualRect(filter.index(row, 0)).height());
    ASSERT_GT(measured.value("r0"), measured.value("r1"));

    struct Case {
        const char *what;
        RecordFilterModel::Predicate keep;
    };
    const Case cases[] = {
        {"every row", {}},
        {"two rows of three", [](const QJsonObject &r) { return r.value("id").toString().mid(1).toInt() % 3 != 1; }},
    };
    for (const Case &c : cases) {
        filter.setPredicate(c.keep);
        list.view->layOutIfMeasured();
        list.settle();
        ASSERT_GT(filter.rowCount(), 700) << c.what;
        // Where each row lies follows from the heights of the rows above it.
        for (int row = 0; row + 1 < filter.rowCount(); row += 7) {
            const QModelIndex index = filter.index(row, 0);
            const int placed = list.view->visualRect(filter.index(row + 1, 0)).top() - list.view->visualRect(index).top();
            EXPECT_EQ(placed, measured.value(index.data(RecordListModel::RecordRole).toJsonObject().value("id").toString()))
                << c.what << " " << row;
        }
    }
}
