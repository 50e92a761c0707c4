// Presses and keys act on what the user sees, once: a menu opened by a
// press takes no choice from the rest of that double or triple click; Enter
// presses the focused button; a choice list shows the row Enter chooses.

#include "UiTestSupport.h"

#include "support/PlatformInput.h"
#include "ui/Chip.h"
#include "ui/PickerSheet.h"
#include "ui/PressRules.h"
#include "ui/RecordList.h"
#include "ui/Theme.h"

#include <QAction>
#include <QCoroTask>
#include <QCheckBox>
#include <QImage>
#include <QJsonObject>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>
#include <optional>

using namespace kivo;
using namespace kivo::test;

namespace {

void settleEvents()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// A list of cards whose "⋮" opens a menu where the pointer is, its first
// entry under the pointer, as a card's menu that opens beside a narrow
// window's edge does.
struct CardMenuList {
    CardMenuList()
        : model([](const QJsonObject &r) {
              RecordTile tile;
              tile.title = r.value("name").toString();
              tile.button.label = QStringLiteral("⋮");
              return tile;
          })
    {
        PressRules::install(QCoreApplication::instance());
        auto *layout = new QVBoxLayout(&w.window);
        model.setRows({QJsonObject{{"id", "c1"}, {"name", "Amina Hassan"}}, QJsonObject{{"id", "c2"}, {"name", "Peter"}}});
        view = makeRecordTileView(&model, "cards", &w.window);
        layout->addWidget(view);
        settleEvents();
        QObject::connect(view, &RecordTileView::buttonClicked, view, [this](const QModelIndex &index) {
            auto *opened = new QMenu(view);
            opened->setAttribute(Qt::WA_DeleteOnClose);
            const QString id = index.data(RecordListModel::RecordRole).toJsonObject().value("id").toString();
            for (const QString &entry : QStringList{QStringLiteral("Extend hotel stay"), QStringLiteral("Check out guest")}) {
                QObject::connect(opened->addAction(entry), &QAction::triggered, view,
                                 [this, entry, id] { chosen << entry + " " + id; });
            }
            const QPoint at = view->viewport()->mapToGlobal(pressAt);
            opened->popup(at - QPoint(20, 10));
            menu = opened;
        });
        pressAt = view->buttonRect(model.index(0)).center();
    }

    // Narrow enough that the menu opens where the pointer is.
    TestWindow w{QSize(480, 360)};
    RecordListModel model;
    RecordTileView *view = nullptr;
    QPoint pressAt;
    QPointer<QMenu> menu;
    QStringList chosen;
};

} // namespace

// A double or triple click on a card's "⋮" opens its menu and chooses
// nothing, whatever entry opened under the pointer; the menu stays open and
// takes a press of the user's own.
TEST(PressRules, ADoubleOrTripleClickThatOpensAMenuChoosesNothingInIt)
{
    for (const int clicks : {2, 3}) {
        SCOPED_TRACE("clicks: " + std::to_string(clicks));
        CardMenuList list;
        clickRepeatedlyAt(list.view->viewport(), clicks, list.pressAt, 120);
        settleEvents();
        ASSERT_TRUE(list.menu) << "the first click opened the menu";
        QAction *under = list.menu->actionAt(list.menu->mapFromGlobal(list.view->viewport()->mapToGlobal(list.pressAt)));
        ASSERT_NE(under, nullptr) << "an entry lies under the pointer";
        EXPECT_TRUE(list.chosen.isEmpty()) << list.chosen.join(", ").toStdString();
        EXPECT_TRUE(list.menu->isVisible());

        // A click of its own, later, chooses the entry under the pointer.
        const QPoint on = list.menu->actionGeometry(under).center();
        const QString entry = under->text();
        QTest::mouseClick(list.menu, Qt::LeftButton, {}, on);
        settleEvents();
        EXPECT_EQ(list.chosen, QStringList{entry + " c1"});
    }
}

// Enter presses the focused button as Space does, on a page as in a
// dialog; a check box keeps Enter for its dialog, and a text field is left
// to itself.
TEST(PressRules, EnterPressesTheFocusedButton)
{
    PressRules::install(QCoreApplication::instance());
    struct Case {
        const char *name;
        std::function<QAbstractButton *(QWidget *)> make;
        bool pressed;
    };
    const Case cases[] = {
        {"a page's push button", [](QWidget *p) { return new QPushButton(QStringLiteral("New product"), p); }, true},
        {"a tool button", [](QWidget *p) { return new QToolButton(p); }, true},
        {"a painted button (a chip)", [](QWidget *p) { return new Chip(Chip::Kind::Action, QStringLiteral("Add"), p); },
         true},
        {"a check box", [](QWidget *p) { return new QCheckBox(QStringLiteral("Paid"), p); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestWindow w;
        auto *layout = new QVBoxLayout(&w.window);
        QAbstractButton *button = c.make(&w.window);
        button->setFocusPolicy(Qt::StrongFocus);
        layout->addWidget(button);
        auto *field = new QLineEdit(&w.window);
        layout->addWidget(field);
        int presses = 0;
        QObject::connect(button, &QAbstractButton::clicked, [&presses] { ++presses; });
        settleEvents();
        button->setFocus(Qt::TabFocusReason);
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter})
            pressKey(&w.window, key);
        EXPECT_EQ(presses, c.pressed ? 2 : 0);

        // In a text field, Enter is the field's.
        presses = 0;
        field->setFocus(Qt::TabFocusReason);
        pressKey(&w.window, Qt::Key_Return);
        EXPECT_EQ(presses, 0);
    }
}

namespace {

class LanguageSheet : public PickerSheet {
public:
    explicit LanguageSheet(QWidget *parent) : PickerSheet(parent, QStringLiteral("Language"), 0.7) { refresh(); }

protected:
    std::vector<Row> rows(const QString &search) const override
    {
        std::vector<Row> rows;
        for (const auto &[value, title] : std::vector<std::pair<QString, QString>>{{"en", "English"},
                                                                                  {"sw", "Kiswahili"},
                                                                                  {"fr", "Français"},
                                                                                  {"es", "Español"},
                                                                                  {"pt", "Português"},
                                                                                  {"ar", "العربية"}}) {
            if (!title.contains(search.trimmed(), Qt::CaseInsensitive))
                continue;
            Row row;
            row.value = value;
            row.title = title;
            row.selected = value == QLatin1String("es");
            row.trailingCheck = row.selected;
            rows.push_back(row);
        }
        return rows;
    }
};

QCoro::Task<void> runSheet(PickerSheet *sheet, std::optional<QString> *chosen, bool *closed)
{
    *chosen = co_await PickerSheet::run(sheet);
    *closed = true;
}

struct OpenSheet {
    OpenSheet() : sheet(new LanguageSheet(&w.window))
    {
        list = sheet->list();
        task = runSheet(sheet, &chosen, &closed);
        settleEvents();
    }
    ~OpenSheet()
    {
        if (sheet)
            sheet->reject();
        settleEvents();
    }
    // Whether the row is drawn with the keyboard's ring: its left edge shows
    // the list's highlight colour where an unmarked row shows none.
    bool ringed(int row) const
    {
        const QImage shown = list->viewport()->grab().toImage();
        const QRect rect = list->visualRect(list->model()->index(row, 0));
        const QColor edge = shown.pixelColor(rect.left() + 2, rect.center().y());
        const QColor primary = list->palette().color(QPalette::Highlight);
        return qAbs(edge.red() - primary.red()) + qAbs(edge.green() - primary.green())
            + qAbs(edge.blue() - primary.blue()) < 90;
    }

    QString chosenValue()
    {
        settleEvents();
        if (!closed)
            return QStringLiteral("(open)");
        return chosen.value_or(QStringLiteral("(none)"));
    }

    TestWindow w;
    QPointer<LanguageSheet> sheet;
    QListWidget *list = nullptr;
    std::optional<QString> chosen;
    bool closed = false;
    QCoro::Task<void> task;
};

} // namespace

// The keyboard's row is drawn, and Enter chooses that row: from the list
// (Tab then Down Down from the current choice) and from the search field
// (the arrows move the same row).
TEST(PickerSheet, EnterChoosesTheRowShownAsTheKeyboardsRow)
{
    PressRules::install(QCoreApplication::instance());
    {
        SCOPED_TRACE("Tab into the list, then Down Down");
        OpenSheet open;
        pressKey(open.sheet, Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), open.list);
        EXPECT_TRUE(open.ringed(3)) << "the keyboard starts on the current choice";
        pressKey(open.sheet, Qt::Key_Down);
        pressKey(open.sheet, Qt::Key_Down);
        ASSERT_EQ(open.list->currentRow(), 5);
        EXPECT_TRUE(open.ringed(5));
        for (const int other : {0, 1, 2, 3, 4})
            EXPECT_FALSE(open.ringed(other)) << other;
        pressKey(open.sheet, Qt::Key_Return);
        EXPECT_EQ(open.chosenValue(), "ar");
    }
    {
        SCOPED_TRACE("Up from the search field");
        OpenSheet open;
        ASSERT_EQ(QApplication::focusWidget(), open.sheet->findChild<QLineEdit *>("pickerSearch"));
        pressKey(open.sheet, Qt::Key_Up);
        EXPECT_TRUE(open.ringed(2));
        EXPECT_FALSE(open.ringed(3));
        pressKey(open.sheet, Qt::Key_Return);
        EXPECT_EQ(open.chosenValue(), "fr");
    }
}

// A list of painted tiles with the keyboard rings its current row (the one
// Enter activates), and only that row.
TEST(RecordTileView, AListWithTheKeyboardRingsItsCurrentRow)
{
    TestWindow w{QSize(480, 360)};
    auto *layout = new QVBoxLayout(&w.window);
    RecordListModel model([](const QJsonObject &r) {
        RecordTile tile;
        tile.title = r.value("name").toString();
        return tile;
    });
    model.setRows({QJsonObject{{"id", "b1"}, {"name", "Duka la Mama"}}, QJsonObject{{"id", "b2"}, {"name", "Akiba"}},
                   QJsonObject{{"id", "b3"}, {"name", "Lake Hotel"}}});
    RecordTileView *view = makeRecordTileView(&model, "businesses", &w.window);
    view->setFocusPolicy(Qt::StrongFocus);
    layout->addWidget(view);
    settleEvents();
    view->setFocus(Qt::TabFocusReason);
    view->setCurrentIndex(model.index(0));
    pressKey(view, Qt::Key_Down);
    settleEvents();
    ASSERT_EQ(view->currentIndex().row(), 1);
    const QImage shown = view->viewport()->grab().toImage();
    const QColor primary = colorScheme().primary;
    // Whether the row's left edge shows the ring's colour.
    const auto ringed = [&](int row) {
        const QRect rect = view->visualRect(model.index(row));
        for (int x = rect.left(); x < rect.left() + 40; ++x) {
            const QColor c = shown.pixelColor(x, rect.center().y());
            if (qAbs(c.red() - primary.red()) + qAbs(c.green() - primary.green()) + qAbs(c.blue() - primary.blue()) < 60)
                return true;
        }
        return false;
    };
    EXPECT_TRUE(ringed(1));
    EXPECT_FALSE(ringed(0));
    EXPECT_FALSE(ringed(2));
}
