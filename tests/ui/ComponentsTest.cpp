/*
 * Checks the shared building blocks of the screens by laying them out in a real window and
 * measuring geometry, colours, click results and painted pixels. The layout tests mostly go
 * through place(), which gives a component a parent, a width and a matching height, and then lets
 * events run so that positions are final. The painting tests compare images instead: a cached
 * picture must look like direct painting, and a changed look must not reuse an old picture. The
 * field tests walk one widget through its error and focus states, so their steps depend on each
 * other.
 */
#include "UiTestSupport.h"

#include "ui/AppComponents.h"
#include "ui/KeptPicture.h"
#include "ui/Surface.h"
#include "ui/Theme.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::test;

namespace {

// Lays a component out at a width inside a shown window.
template<typename T>
T *place(TestWindow &w, T *component, int width = 420)
{
    // setParent hides a widget, so show() has to come after it. The window also becomes the owner,
    // which is why callers can pass a fresh object and never delete it.
    component->setParent(&w.window);
    // Wrapping text makes the height depend on the width, so the height is asked for at this width
    // where the component supports it. The size hint then serves as a lower limit.
    const int height = component->hasHeightForWidth() ? component->heightForWidth(width) : component->sizeHint().height();
    component->setGeometry(0, 0, width, std::max(height, component->sizeHint().height()));
    component->show();
    // Layouts are applied through events; geometry read before this call could still be the old
    // one.
    processEvents();
    return component;
}

// The ancestor must really be a parent, direct or indirect, of the widget, as mapTo requires. The
// result is in the ancestor's coordinates.
QRect rectIn(const QWidget *widget, const QWidget *ancestor)
{
    return QRect(widget->mapTo(ancestor, QPoint(0, 0)), widget->size());
}

} // namespace

TEST(ColorScheme, MissingColoursFallBack)
{
    // Only the base colours are set, each to a different value, so a fallback that took the wrong
    // one would be noticed.
    ColorScheme s;
    s.primary = QColor("#176B5B");
    s.onSurface = QColor("#142824");
    s.onBackground = QColor("#101010");
    s.surface = QColor("#F4F7F6");
    EXPECT_EQ(s.resolvedPrimaryContainer(), s.primary);
    EXPECT_EQ(s.resolvedOnSurfaceVariant(), s.onSurface);
    EXPECT_EQ(s.resolvedOutline(), s.onBackground);
    EXPECT_EQ(s.resolvedSurfaceContainerHighest(), s.surface);
    // Once a colour is set it wins over its fallback.
    s.primaryContainer = QColor("#A7F2DD");
    EXPECT_EQ(s.resolvedPrimaryContainer(), QColor("#A7F2DD"));
}

TEST(AppRecordTile, InsetsFollowDensityAndTrailing)
{
    struct Case {
        bool leading;
        bool trailing;
        bool dense;
        int left;  // title's distance from the card's left edge
        int right; // content's distance from the card's right edge
        int top;
    };
    // With a leading widget the title starts after the 16 inset, the 40 wide widget and a gap of
    // 14, that is at 70. A trailing widget narrows the right inset from 16 to 12, and dense
    // narrows the top one in the same way.
    const std::vector<Case> cases = {
        {false, false, false, 16, 16, 16},
        {false, true, false, 16, 12, 16},
        {true, false, true, 16 + 40 + 14, 16, 12},
        {true, true, true, 16 + 40 + 14, 12, 12},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.leading << c.trailing << c.dense);
        TestWindow w;
        AppRecordTile::Fields f;
        QWidget *leading = nullptr;
        QWidget *trailing = nullptr;
        if (c.leading) {
            leading = new QWidget();
            leading->setFixedSize(40, 40);
            f.leading = leading;
        }
        if (c.trailing) {
            trailing = new QLabel(QStringLiteral("TZS 5,000.00"));
            f.trailing = trailing;
        }
        f.title = QStringLiteral("Asha Juma");
        f.subtitle = QStringLiteral("Owes since 3 Mar");
        f.dense = c.dense;
        // The bottom margin lies outside the card but inside the tile, so the tile must end 12
        // pixels below the card.
        f.margin = QMargins(0, 0, 0, 12);
        auto *tile = place(w, new AppRecordTile(f));
        Surface *card = tile->card();
        const QRect title = rectIn(tile->titleWidget(), card);
        EXPECT_EQ(title.left(), c.left);
        EXPECT_EQ(title.top(), c.top);
        // Without a trailing widget the title itself has to stretch to the right inset.
        const QRect rightmost = trailing ? rectIn(trailing, card) : title;
        // QRect::right() is left + width - 1, the last pixel inside, so 1 is added to get the
        // edge. The same goes for bottom() in the checks below.
        EXPECT_EQ(card->width() - (rightmost.right() + 1), c.right);
        EXPECT_EQ(tile->height() - (card->geometry().bottom() + 1), 12);
        const QRect subtitle = rectIn(tile->subtitleLabel(), card);
        EXPECT_EQ(subtitle.top() - (title.bottom() + 1), c.dense ? 4 : 6);
    }
}

TEST(AppRecordTile, TapsReachTheCallbackOnlyWhenOneIsGiven)
{
    for (const bool withCallback : {true, false}) {
        TestWindow w;
        int taps = 0;
        AppRecordTile::Fields f;
        f.title = QStringLiteral("Invoice 12");
        f.subtitle = QStringLiteral("Paid");
        if (withCallback)
            f.onTap = [&taps] { ++taps; };
        auto *tile = place(w, new AppRecordTile(f));
        EXPECT_EQ(tile->card()->isTappable(), withCallback);
        // One click lands on the bare card near its corner and one on a label inside it. Both must
        // count, so the label may not swallow the click.
        QTest::mouseClick(tile->card(), Qt::LeftButton, {}, QPoint(5, 5));
        QTest::mouseClick(tile->subtitleLabel(), Qt::LeftButton);
        EXPECT_EQ(taps, withCallback ? 2 : 0);
        EXPECT_EQ(tile->card()->fill(), QColor(Qt::white));
    }
}

TEST(AppGroupedRecordCard, DividersStandOnlyBetweenRows)
{
    for (const int rows : {0, 1, 3}) {
        SCOPED_TRACE(rows);
        TestWindow w;
        std::vector<QWidget *> children;
        for (int i = 0; i < rows; ++i)
            children.push_back(new QLabel(QStringLiteral("row %1").arg(i)));
        auto *card = place(w, new AppGroupedRecordCard(children));
        const auto dividers = card->dividers();
        // Without the max, zero rows would expect -1 dividers.
        ASSERT_EQ(static_cast<int>(dividers.size()), std::max(0, rows - 1));
        for (std::size_t i = 0; i < dividers.size(); ++i) {
            const QRect line = rectIn(dividers[i], card->card());
            EXPECT_EQ(line.height(), 1);
            EXPECT_EQ(line.left(), 16);
            EXPECT_EQ(card->card()->width() - (line.right() + 1), 16);
            // Divider i stands between children i and i + 1, with space on both sides. The size
            // check above keeps i + 1 within range.
            EXPECT_GT(line.top(), rectIn(children[i], card->card()).bottom());
            EXPECT_LT(line.bottom(), rectIn(children[i + 1], card->card()).top());
        }
        EXPECT_EQ(card->card()->fill(), QColor(Qt::white));
    }
}

TEST(AppEmptyState, ActionButtonNeedsBothLabelAndCallback)
{
    struct Case {
        QString label;
        bool callback;
        bool button;
    };
    // A label without a callback would give a dead button and a callback without a label a blank
    // one, so either lack means no button at all.
    for (const Case &c : std::vector<Case>{{"Retry", true, true}, {"Retry", false, false}, {"", true, false}}) {
        SCOPED_TRACE(c.label.toStdString() + (c.callback ? " with callback" : " without callback"));
        TestWindow w;
        int pressed = 0;
        std::function<void()> onAction;
        if (c.callback)
            onAction = [&pressed] { ++pressed; };
        auto *state = place(w, new AppEmptyState(QStringLiteral("inbox"), QStringLiteral("No sales yet"),
                                                 QStringLiteral("Sales you make appear here."), c.label, onAction));
        EXPECT_EQ(child<QLabel>(state, QStringLiteral("emptyStateTitle"))->text(), QStringLiteral("No sales yet"));
        EXPECT_EQ(state->actionButton() != nullptr, c.button);
        // Searching the children as well catches a button that was created but not reported by
        // actionButton().
        EXPECT_EQ(state->findChild<QPushButton *>() != nullptr, c.button);
        if (state->actionButton()) {
            EXPECT_EQ(state->actionButton()->text(), c.label);
            QTest::mouseClick(state->actionButton(), Qt::LeftButton);
            EXPECT_EQ(pressed, 1);
        }
    }
}

TEST(AppListSkeleton, ShowsTheRequestedNumberOfInertBoxes)
{
    for (const int count : {0, 4}) {
        TestWindow w;
        auto *skeleton = place(w, new AppListSkeleton(count), 400);
        // The extra height gives the four boxes room: 4 * 84 + 3 * 12 is 372 pixels, so none needs
        // to be squeezed below 84.
        skeleton->resize(400, 600);
        processEvents();
        const auto boxes = skeleton->findChildren<Surface *>(QStringLiteral("skeletonItem"));
        ASSERT_EQ(static_cast<int>(boxes.size()), count);
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(boxes[i]->height(), 84);
            EXPECT_EQ(boxes[i]->width(), 400 - 32);
            // The first box has no predecessor to measure a gap from.
            if (i > 0) {
                EXPECT_EQ(boxes[i]->y() - (boxes[i - 1]->geometry().bottom() + 1), 12);
            }
        }
        EXPECT_TRUE(skeleton->testAttribute(Qt::WA_TransparentForMouseEvents));
    }
}

TEST(Surface, EveryChangeOfLookShowsInItsNextPaintAndBoxesAlikePaintAlike)
{
    // Boxes painted alike share one painted picture: a change of any part
    // of the look must still show, and a box given a look another box
    // already has must paint as that box does.
    const QColor fill("#dfe8e4");
    const QColor outline(20, 40, 36, 26); // lets the fill through, as the list placeholder's does
    // Gives a box the common starting look. Sharing is switched on here, because without it the
    // test would not touch the shared pictures at all.
    const auto plain = [&](Surface &box) {
        box.setPaintedAlike(true);
        box.setRadius(16);
        box.setFill(fill);
        box.setBorder(outline, 1);
    };
    struct Case {
        const char *change;
        std::function<void(Surface &)> apply;
        QPoint probe; // a pixel the change repaints (of a 200 x 84 box)
    };
    // Each probe is a pixel that only its own change can alter. For the radius, pixel (3, 3) has
    // its centre about 17.7 from the arc's centre at (16, 16), so it is outside a corner of 16 but
    // inside one of 2. For the outline width, row 3 is fill under a line of 1 and outline under a
    // line of 4.
    const QList<Case> cases = {
        {"fill", [](Surface &box) { box.setFill(QColor("#30507a")); }, {100, 42}},
        {"outline colour", [](Surface &box) { box.setBorder(QColor("#c0392b"), 1); }, {100, 0}},
        {"outline width", [&](Surface &box) { box.setBorder(outline, 4); }, {100, 3}},
        {"radius", [](Surface &box) { box.setRadius(2); }, {3, 3}},
        {"gradient", [](Surface &box) { box.setGradient(QColor("#ffffff"), QColor("#000000")); }, {190, 78}},
        {"size", [](Surface &box) { box.resize(240, 84); }, {220, 42}},
        {"pressed", [](Surface &box) {
             // The press is never released, so the grab that follows catches the pressed look.
             box.setOnTap([] {});
             QTest::mousePress(&box, Qt::LeftButton, {}, QPoint(100, 42));
         }, {100, 42}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.change);
        TestWindow w;
        auto *box = new Surface(&w.window);
        plain(*box);
        box->setGeometry(0, 0, 200, 84);
        box->show();
        processEvents();
        // Grabbing before the change makes sure the original look has been painted once, so a
        // stale picture would be there to be reused by mistake.
        const QImage before = box->grab().toImage();
        c.apply(*box);
        const QImage after = box->grab().toImage();
        // The resize probe at x = 220 lies outside the old 200 wide image, where pixel() has
        // nothing valid to read. It is compared with 0 instead, meaning that something must be
        // painted there now.
        EXPECT_NE(after.pixel(c.probe), before.rect().contains(c.probe) ? before.pixel(c.probe) : 0u);

        // The second box starts from the plain look and then gets the same change, so it moves
        // between two looks that are already known. It stands at y = 100, clear of the first box,
        // which ends at 84.
        auto *alike = new Surface(&w.window);
        plain(*alike);
        alike->setGeometry(0, 100, 200, 84);
        alike->show();
        processEvents();
        c.apply(*alike);
        EXPECT_EQ(alike->grab().toImage(), after);
    }
}

TEST(KeptPicture, AShapeDrawnFromItsPictureLandsAsPaintingItThereWould)
{
    // One key for every case, in one process: a picture kept for one place
    // within a pixel, ratio or size must not stand in for another.
    const QColor disc(40, 110, 90, 36);
    const auto paintDisc = [&disc](QPainter &into, const QRectF &box) {
        into.setRenderHint(QPainter::Antialiasing);
        into.setPen(Qt::NoPen);
        into.setBrush(disc);
        into.drawEllipse(box);
    };
    struct Case {
        const char *name;
        QRectF box;
        qreal ratio;
        QTransform world;
        int tolerance; // per channel: a place between eighths of a pixel is painted at the nearest
    };
    // A tolerance of 0 asks for identical colours. Only "between eighths" may differ: 10.3 is
    // painted at 10.25 and 12.6 at 12.625, which shifts the soft edge slightly. The painter's own
    // move counts too: 2 + 8.5 puts that disc at 10.5 across. At a ratio of 2, 10.25 becomes
    // device pixel 20.5.
    const QList<Case> cases = {
        {"whole pixels", {10, 12, 40, 40}, 1, {}, 0},
        {"half a pixel down", {10, 12.5, 40, 40}, 1, {}, 0},
        {"eighths across and down", {10.375, 12.25, 40, 40}, 1, {}, 0},
        {"between eighths", {10.3, 12.6, 40, 40}, 1, {}, 12},
        {"another size", {10, 12, 24, 30}, 1, {}, 0},
        {"moved by the painter", {2, 3, 40, 40}, 1, QTransform::fromTranslate(8.5, 9), 0},
        {"two device pixels to one", {10.25, 12.5, 40, 40}, 2, {}, 0},
        {"a turned painter paints directly", {30, 12, 40, 40}, 1, QTransform().rotate(10), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto painted = [&](bool kept) {
            // The image is sized in device pixels, 180 by 180 at a ratio of 2. Setting the ratio
            // on it lets the painter keep working in the same logical units.
            QImage image(QSize(90, 90) * c.ratio, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(c.ratio);
            image.fill(QColor("#f4f1ea"));
            QPainter painter(&image);
            painter.setTransform(c.world);
            if (kept)
                drawKeptPicture(&painter, QStringLiteral("test-disc"), c.box, paintDisc);
            else
                paintDisc(painter, c.box);
            // The painter has to finish before the image is returned, since an image should not be
            // handed on while it is being painted on.
            painter.end();
            return image;
        };
        const QImage direct = painted(false);
        const QImage kept = painted(true);
        // Keeps the largest difference of any colour channel at any pixel, so one bad pixel can't
        // be averaged away. Alpha is left out because the background is opaque.
        int worst = 0;
        for (int y = 0; y < direct.height(); ++y) {
            for (int x = 0; x < direct.width(); ++x) {
                const QRgb a = direct.pixel(x, y);
                const QRgb b = kept.pixel(x, y);
                worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                  std::abs(qBlue(a) - qBlue(b))});
            }
        }
        EXPECT_LE(worst, c.tolerance);
        // Drawn twice, from the kept picture the second time, it lands alike.
        EXPECT_EQ(painted(true), kept);
    }
}

TEST(AppMoneySummary, EmptyTakesNoSpaceAndTheLastRowIsEmphasised)
{
    TestWindow w;
    auto *holder = new QWidget(&w.window);
    // Margins and spacing are zero, so any height the empty summary took would push the lower
    // label down.
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *above = new QLabel(QStringLiteral("above"));
    auto *empty = new AppMoneySummary({}, true);
    auto *below = new QLabel(QStringLiteral("below"));
    column->addWidget(above);
    column->addWidget(empty);
    column->addWidget(below);
    column->addStretch(1);
    holder->resize(300, 400);
    holder->show();
    processEvents();
    EXPECT_EQ(empty->height(), 0);
    EXPECT_EQ(below->y(), above->geometry().bottom() + 1);

    const ColorScheme &scheme = colorScheme();
    struct Case {
        AppMoneySummary::Rows rows;
        bool emphasise;
    };
    // The first case has a single row, which is also the last and so is emphasised. The third
    // turns emphasis off, and then even the total stays plain.
    for (const Case &c : std::vector<Case>{{{{"Total", "TZS 9,000.00"}}, true},
                                           {{{"Price", "TZS 3,000.00"}, {"Total", "TZS 9,000.00"}}, true},
                                           {{{"Price", "TZS 3,000.00"}, {"Total", "TZS 9,000.00"}}, false}}) {
        auto *summary = new AppMoneySummary(c.rows, c.emphasise, &w.window);
        const auto values = summary->valueLabels();
        // The counts must match before both lists are indexed together.
        ASSERT_EQ(values.size(), c.rows.size());
        for (std::size_t i = 0; i < values.size(); ++i) {
            const bool emphasised = c.emphasise && i + 1 == values.size();
            EXPECT_EQ(values[i]->text(), c.rows[i].second);
            EXPECT_EQ(values[i]->font().pixelSize(), emphasised ? 16 : 14);
            EXPECT_EQ(values[i]->palette().color(QPalette::WindowText), emphasised ? scheme.primary : scheme.onSurface);
        }
    }
}

TEST(AppSectionHeader, ShowsTitleAndSubtitle)
{
    TestWindow w;
    auto *header = place(w, new AppSectionHeader(QStringLiteral("Regional settings"), QStringLiteral("Country and currency")));
    EXPECT_EQ(child<QLabel>(header, QStringLiteral("sectionHeaderTitle"))->text(), QStringLiteral("Regional settings"));
    EXPECT_EQ(child<QLabel>(header, QStringLiteral("sectionHeaderSubtitle"))->text(), QStringLiteral("Country and currency"));
}

TEST(AppFieldDecoration, ErrorReplacesHelperAndBorders)
{
    TestWindow w;
    auto *edit = new QLineEdit();
    // The steps below go from plain to error, focused error, focused, and filled without focus.
    // Each relies on the state left by the one before.
    FieldDecoration decoration;
    decoration.helper = QStringLiteral("As on your ID");
    AppDecoratedField *field = appFieldDecoration(edit, QStringLiteral("Full name"), decoration);
    place(w, field, 360);
    auto *support = child<QLabel>(field, QStringLiteral("fieldSupportText"));
    const ColorScheme &scheme = colorScheme();

    EXPECT_EQ(support->text(), QStringLiteral("As on your ID"));
    EXPECT_EQ(field->border(), AppDecoratedField::Border::Enabled);
    EXPECT_EQ(field->borderColor(), withOpacity(scheme.resolvedOutline(), 0.55));
    EXPECT_FALSE(field->isLabelFloating());

    // The error takes the helper's place in the same label, so the field needs no second line.
    field->setError(QStringLiteral("Enter your name"));
    EXPECT_EQ(support->text(), QStringLiteral("Enter your name"));
    EXPECT_EQ(field->border(), AppDecoratedField::Border::Error);
    EXPECT_EQ(field->borderColor(), scheme.error);
    EXPECT_DOUBLE_EQ(field->borderWidth(), 1.0);

    edit->setFocus();
    processEvents();
    // Focus depends on the test window being active. Stopping here keeps that failure apart from a
    // wrong border.
    ASSERT_TRUE(edit->hasFocus());
    EXPECT_EQ(field->border(), AppDecoratedField::Border::FocusedError);
    EXPECT_DOUBLE_EQ(field->borderWidth(), 1.8);
    EXPECT_TRUE(field->isLabelFloating());

    // An empty error clears the state: the helper returns, and the border goes to the focused one
    // because the editor still has focus.
    field->setError(QString());
    EXPECT_EQ(support->text(), QStringLiteral("As on your ID"));
    EXPECT_EQ(field->border(), AppDecoratedField::Border::Focused);
    EXPECT_EQ(field->borderColor(), scheme.primary);

    // With focus gone, the typed text alone must keep the label floating.
    edit->clearFocus();
    edit->setText(QStringLiteral("Asha"));
    processEvents();
    EXPECT_TRUE(field->isLabelFloating());
}

// A placeholder fills the field even without focus, so the label floats on
// the outline above it instead of being drawn over it; it starts at the
// field's leading edge in both directions of writing.
TEST(AppFieldDecoration, LabelFloatsAboveAPlaceholderAtTheLeadingEdge)
{
    struct Case {
        const char *placeholder;
        Qt::LayoutDirection direction;
        bool floating;
    };
    const Case cases[] = {{"Rent, electricity, transport…", Qt::LeftToRight, true},
                          {"Rent, electricity, transport…", Qt::RightToLeft, true},
                          {"", Qt::LeftToRight, false},
                          {"", Qt::RightToLeft, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.placeholder) + (c.direction == Qt::RightToLeft ? " rtl" : " ltr"));
        TestWindow w;
        w.window.setLayoutDirection(c.direction);
        auto *edit = new QLineEdit();
        // The placeholder holds an ellipsis character outside Latin-1, so it has to be read as
        // UTF-8.
        edit->setPlaceholderText(QString::fromUtf8(c.placeholder));
        AppDecoratedField *field = appFieldDecoration(edit, QStringLiteral("Category"));
        place(w, field, 360);
        EXPECT_EQ(field->isLabelFloating(), c.floating);
        const QRect label = field->labelRect();
        const QRect box = child<QWidget>(field, QStringLiteral("fieldBox"))->geometry();
        // The editor's geometry is relative to the field box, so it is moved by the box's corner
        // to share the field's coordinates with the label.
        const QRect text = edit->geometry().translated(box.topLeft());
        if (c.floating) {
            // On the outline, clear of the text line under it.
            EXPECT_LT(label.bottom(), text.top()) << label.bottom() << " vs " << text.top();
            // Right to left the leading edge is the right one, so the whole label must lie beyond
            // the middle of the box, and the reverse for left to right.
            if (c.direction == Qt::RightToLeft)
                EXPECT_GT(label.left(), box.center().x());
            else
                EXPECT_LT(label.right(), box.center().x());
        } else {
            // A resting label stands where the text would be typed. The rectangle is widened by
            // one pixel to allow for rounding of the centre.
            EXPECT_TRUE(text.adjusted(0, 0, 1, 1).contains(label.center()));
        }
    }
}
