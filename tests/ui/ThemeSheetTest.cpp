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
    std::function<void(QVBoxLayout *)> fill;
};

QLineEdit *field(const QString &text, const QString &ownSheet = {})
{
    auto *edit = new QLineEdit(text);
    if (!ownSheet.isEmpty())
        edit->setStyleSheet(ownSheet);
    return edit;
}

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
         search->setProperty("search", true);
         l->addWidget(search);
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
         list->setCurrentRow(1);
         l->addWidget(list);
         l->addWidget(new QPlainTextEdit(QStringLiteral("Note")));
     }},
};

// The widgets of a case in a container, drawn; inside a dialog when asked.
QImage drawn(const SheetCase &c, bool inDialog)
{
    std::unique_ptr<QWidget> window(inDialog ? new QDialog : new QWidget);
    auto *outer = new QVBoxLayout(window.get());
    auto *container = new QWidget;
    auto *layout = new QVBoxLayout(container);
    c.fill(layout);
    layout->addWidget(new QPushButton(QStringLiteral("Save")));
    outer->addWidget(container);
    // No field takes the focus: its frame and blinking cursor stay out of the picture.
    for (QWidget *child : container->findChildren<QWidget *>())
        child->setFocusPolicy(Qt::NoFocus);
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
    for (const bool inDialog : {false, true}) {
        for (const SheetCase &c : kCases) {
            app->setStyleSheet(appStyleSheet());
            const QImage before = drawn(c, inDialog);
            app->setStyleSheet(QString());
            ASSERT_TRUE(app->styleSheet().isEmpty());
            const QImage after = drawn(c, inDialog);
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
    auto *own = field(QStringLiteral("1"), QStringLiteral("border: none;"));
    rowLayout->addWidget(own);
    for (QWidget *w : std::initializer_list<QWidget *>{title, button, edit, row})
        layout->addWidget(w);
    page.show();

    const auto bySheet = [](const QWidget *w) {
        return QLatin1String(w->style()->metaObject()->className()) == QLatin1String("QStyleSheetStyle");
    };
    EXPECT_TRUE(bySheet(edit));
    EXPECT_TRUE(bySheet(own));
    EXPECT_FALSE(bySheet(title));
    EXPECT_FALSE(bySheet(button));
    EXPECT_FALSE(bySheet(&page));
    // The field's own sheet stays its own; the theme went on its container.
    EXPECT_EQ(own->styleSheet(), QStringLiteral("border: none;"));
    EXPECT_FALSE(row->styleSheet().isEmpty());
}

} // namespace
} // namespace kivo
