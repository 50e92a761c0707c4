/*
 * Checks where the theme's style sheet takes effect and how the result looks. The first test draws
 * a table of widget groups twice, once with the sheet set on the whole application and once
 * without it, and compares the pictures pixel by pixel. The second looks at which widgets end up
 * with Qt's style sheet style, and the last measures the drawn scroll bar to find its handle. All
 * of them install the theme first, and the application's sheet must be empty again after each
 * comparison, since it is shared by the whole process.
 */
#include "app/AppTheme.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyle>
#include <QVBoxLayout>
#include <functional>
#include <memory>

namespace kivo {
namespace {

// Widgets the theme's style sheet has rules for, alone and with sheets of
// their own (which must keep winning over the theme's, as they did over the
// application's sheet).
struct SheetCase {
    const char *name;
    // Builds the widgets anew on each call and adds them to the given layout, so that the two
    // pictures of a case never share a widget.
    std::function<void(QVBoxLayout *)> fill;
};

// The field has no parent at first; adding it to a layout that sits on a widget hands it over. A
// sheet is set only when one is given, so a plain field stays without one of its own.
QLineEdit *field(const QString &text, const QString &ownSheet = {})
{
    auto *edit = new QLineEdit(text);
    if (!ownSheet.isEmpty())
        edit->setStyleSheet(ownSheet);
    return edit;
}

// The table is built before main runs, when no widget may exist yet. That works because it holds
// only names and functions; the widgets are made when a case is drawn.
const SheetCase kCases[] = {
    {"text field", [](QVBoxLayout *l) { l->addWidget(field(QStringLiteral("Amount"))); }},
    {"field with a sheet of its own, no selector",
     [](QVBoxLayout *l) { l->addWidget(field(QStringLiteral("7,000"), QStringLiteral("background: transparent; border: none;"))); }},
    {"field with a sheet of its own, by type",
     [](QVBoxLayout *l) {
         l->addWidget(field(QStringLiteral("3"), QStringLiteral("QLineEdit { background: transparent; border: none; }")));
     }},
    {"search field",
     [](QVBoxLayout *l) {
         QLineEdit *search = field(QStringLiteral("Rice"));
         // The property is set before the widget is shown. Style sheet rules that select on a
         // property are matched when the widget is polished, and a later change would not show by
         // itself.
         search->setProperty("search", true);
         l->addWidget(search);
     }},
    {"field in error",
     [](QVBoxLayout *l) {
         QLineEdit *wrong = field(QStringLiteral("abc"));
         wrong->setProperty("error", true);
         l->addWidget(wrong);
     }},
    {"scroll area with a vertical bar",
     [](QVBoxLayout *l) {
         auto *area = new QScrollArea;
         auto *tall = new QLabel(QStringLiteral("Tall"));
         // The content is 600 high in an area of 120, so the vertical bar has to appear.
         tall->setMinimumHeight(600);
         area->setWidget(tall);
         area->setFixedHeight(120);
         l->addWidget(area);
     }},
    {"drop-down menu",
     [](QVBoxLayout *l) {
         auto *box = new QComboBox;
         box->addItems({QStringLiteral("Cash"), QStringLiteral("Card")});
         l->addWidget(box);
     }},
    {"number box",
     [](QVBoxLayout *l) {
         auto *spin = new QSpinBox;
         spin->setValue(5);
         l->addWidget(spin);
     }},
    {"divider between labels",
     [](QVBoxLayout *l) {
         l->addWidget(new QLabel(QStringLiteral("Above")));
         auto *line = new QFrame;
         line->setFrameShape(QFrame::HLine);
         l->addWidget(line);
         l->addWidget(new QLabel(QStringLiteral("Below")));
     }},
    {"list and text box",
     [](QVBoxLayout *l) {
         auto *list = new QListWidget;
         list->addItems({QStringLiteral("One"), QStringLiteral("Two")});
         // A row is selected so that the picture covers the look of a selected item as well.
         list->setCurrentRow(1);
         l->addWidget(list);
         l->addWidget(new QPlainTextEdit(QStringLiteral("Note")));
     }},
};

// The widgets of a case in a container, drawn; inside a dialog when asked.
QImage drawn(const SheetCase &c, bool inDialog)
{
    // The pointer owns the window, and through it all the widgets added below; they go when the
    // picture has been taken.
    std::unique_ptr<QWidget> window(inDialog ? new QDialog : new QWidget);
    auto *outer = new QVBoxLayout(window.get());
    auto *container = new QWidget;
    auto *layout = new QVBoxLayout(container);
    c.fill(layout);
    // Each picture also holds a button, next to the styled widgets.
    layout->addWidget(new QPushButton(QStringLiteral("Save")));
    outer->addWidget(container);
    // No field takes the focus: its frame and blinking cursor stay out of the picture.
    for (QWidget *child : container->findChildren<QWidget *>())
        child->setFocusPolicy(Qt::NoFocus);
    // A fixed size, so both pictures of a case have the same dimensions and can be compared pixel
    // by pixel.
    window->resize(320, 260);
    window->setAttribute(Qt::WA_ShowWithoutActivating);
    window->show();
    return window->grab().toImage();
}

TEST(ThemeSheet, StylesEveryWidgetAsTheApplicationWideSheetDid)
{
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    ASSERT_TRUE(app);
    // The theme's font and palette for both pictures; only the sheet's place differs.
    installAppTheme();
    // Each case is tried in a plain window and in a dialog, with two pictures each time.
    for (const bool inDialog : {false, true}) {
        for (const SheetCase &c : kCases) {
            app->setStyleSheet(appStyleSheet());
            const QImage before = drawn(c, inDialog);
            // The application's sheet is taken away again, so the second picture can get the
            // theme's rules only from where the theme itself puts them.
            app->setStyleSheet(QString());
            ASSERT_TRUE(app->styleSheet().isEmpty());
            const QImage after = drawn(c, inDialog);
            // Images of different size are unequal anyway; the separate check tells a change of
            // layout from a change of colour.
            EXPECT_EQ(before.size(), after.size()) << c.name << (inDialog ? " in a dialog" : "");
            EXPECT_TRUE(before == after) << c.name << (inDialog ? " in a dialog" : "") << " looks different";
        }
    }
}

TEST(ThemeSheet, OnlyTheWidgetsItStylesGoThroughTheStyleSheetEngine)
{
    installAppTheme();
    QWidget page;
    auto *layout = new QVBoxLayout(&page);
    auto *title = new QLabel(QStringLiteral("Sign in"));
    auto *button = new QPushButton(QStringLiteral("Continue"));
    auto *edit = new QLineEdit;
    auto *row = new QWidget;
    auto *rowLayout = new QVBoxLayout(row);
    // This field has a sheet of its own and sits in a separate container, so that the place where
    // the theme puts its rules can be told apart from the page.
    auto *own = field(QStringLiteral("1"), QStringLiteral("border: none;"));
    rowLayout->addWidget(own);
    for (QWidget *w : std::initializer_list<QWidget *>{title, button, edit, row})
        layout->addWidget(w);
    page.show();

    // QStyleSheetStyle is a private class of Qt, so it can be recognised only by its class name. A
    // widget gets it from its own sheet or from one on an ancestor.
    const auto bySheet = [](const QWidget *w) {
        return QLatin1String(w->style()->metaObject()->className()) == QLatin1String("QStyleSheetStyle");
    };
    EXPECT_TRUE(bySheet(edit));
    EXPECT_TRUE(bySheet(own));
    EXPECT_FALSE(bySheet(title));
    EXPECT_FALSE(bySheet(button));
    // The page has to stay out of it: a sheet there would pull in the title and the button too.
    // The plain field therefore carries the theme's sheet itself.
    EXPECT_FALSE(bySheet(&page));
    // The field's own sheet stays its own; the theme went on its container.
    EXPECT_EQ(own->styleSheet(), QStringLiteral("border: none;"));
    EXPECT_FALSE(row->styleSheet().isEmpty());
}

} // namespace
} // namespace kivo

TEST(ThemeSheet, AScrollBarsHandleIsTheDarkPartAndSitsWhereTheContentIs)
{
    kivo::installAppTheme();
    // A sheet's panel (a white panel with a sheet of its own) over a long form.
    QWidget window;
    window.resize(640, 400);
    auto *panel = new QWidget(&window);
    panel->setObjectName(QStringLiteral("panel"));
    panel->setAttribute(Qt::WA_StyledBackground);
    // The selector names the panel, so the white background is not passed on to the fields and the
    // scroll bar inside it.
    panel->setStyleSheet(QStringLiteral("#panel { background: white; border-top-left-radius: 28px; }"));
    panel->setGeometry(0, 0, 640, 400);
    auto *layout = new QVBoxLayout(panel);
    auto *scroll = new QScrollArea(panel);
    scroll->setWidgetResizable(true);
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    // Forty fields are far taller than the 400 of the window, so there is something to scroll.
    for (int i = 0; i < 40; ++i)
        column->addWidget(new QLineEdit(body));
    scroll->setWidget(body);
    layout->addWidget(scroll);
    window.setAttribute(Qt::WA_ShowWithoutActivating);
    window.show();
    // Lets the layouts run, since the bar's range and visibility are known only after that.
    QCoreApplication::processEvents();
    QScrollBar *bar = scroll->verticalScrollBar();
    ASSERT_TRUE(bar->isVisible());
    // How dark the bar is drawn along its upper and lower quarters.
    const auto darkness = [bar](double from, double to) {
        const QImage image = bar->grab().toImage();
        qint64 sum = 0;
        int count = 0;
        for (int y = int(image.height() * from); y < int(image.height() * to); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                // qGray gives 0 for black and 255 for white, so the subtraction makes a darker
                // pixel count for more.
                sum += 255 - qGray(image.pixel(x, y));
                ++count;
            }
        }
        // The average per pixel, from 0 to 255, or 0 when the band holds no pixels, which avoids a
        // division by zero.
        return count ? sum / count : 0;
    };
    for (const bool atTop : {true, false}) {
        bar->setValue(atTop ? bar->minimum() : bar->maximum());
        QCoreApplication::processEvents();
        // The outer 5 percent at each end are left out. For a bar 400 high the upper band covers
        // rows 20 to 99.
        const auto top = darkness(0.05, 0.25);
        const auto bottom = darkness(0.75, 0.95);
        // The margin of 10 keeps a slight difference in shade from passing. Testing both ends
        // shows that the dark part moves with the content: a dark groove with a light handle would
        // fail both.
        if (atTop)
            EXPECT_GT(top, bottom + 10) << "at the top of the content, the handle (the dark part) is at the top";
        else
            EXPECT_GT(bottom, top + 10) << "at the bottom of the content, the handle is at the bottom";
    }
}
