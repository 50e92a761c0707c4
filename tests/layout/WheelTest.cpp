// The mouse wheel over every page of every business type, and over the
// dialogs and sheets their primary actions open, as the platform delivers it
// (through the window, to the widget under the pointer): a drop-down, number
// box, slider or tab row the wheel passes over keeps its value and does not
// take the keyboard focus; the wheel scrolls the page instead.

#include "core/BusinessMenus.h"
#include "core/ShellPages.h"
#include "features/shell/PageRegistry.h"
#include "server/DemoApiServer.h"
#include "support/DemoSignIn.h"
#include "support/Loopback.h"
#include "support/MenuPages.h"
#include "support/PlatformInput.h"
#include "ui/BottomSheet.h"
#include "ui/DialogFit.h"
#include "ui/ShellPage.h"
#include "ui/WheelGuard.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTabBar>
#include <QTest>
#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::test;

namespace {

// What a value field shows now; empty for a widget that holds no value.
QString valueOf(const QWidget *widget)
{
    if (qobject_cast<const QScrollBar *>(widget))
        return {};
    if (const auto *combo = qobject_cast<const QComboBox *>(widget))
        return QString::number(combo->currentIndex()) + QLatin1Char(':') + combo->currentText();
    if (const auto *spin = qobject_cast<const QAbstractSpinBox *>(widget))
        return spin->text();
    if (const auto *slider = qobject_cast<const QAbstractSlider *>(widget))
        return QString::number(slider->value());
    if (const auto *tabs = qobject_cast<const QTabBar *>(widget))
        return QString::number(tabs->currentIndex());
    return {};
}

struct Field {
    QPointer<QWidget> widget;
    QString name;
    QString value;
};

// The value fields shown inside root.
std::vector<Field> valueFields(QWidget *root)
{
    std::vector<Field> fields;
    for (QWidget *widget : root->findChildren<QWidget *>()) {
        const QString value = valueOf(widget);
        if (value.isEmpty() || !widget->isVisible() || !widget->isEnabled())
            continue;
        const QString name = widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className())
                                                            : widget->objectName();
        fields.push_back({widget, name, value});
    }
    return fields;
}

// Whether the pointer over the middle of the widget would be over it.
bool underPointer(QWidget *widget)
{
    QWidget *top = widget->window();
    const QWidget *hit = top->childAt(widget->mapTo(top, widget->rect().center()));
    return hit && (hit == widget || widget->isAncestorOf(hit));
}

// Turns the wheel down and up over each field of root that has not the
// focus; returns a line for each field whose value changed or that took the
// focus, and counts the fields turned over.
QStringList wheelFaults(QWidget *root, int &turned)
{
    QStringList faults;
    std::vector<Field> fields = valueFields(root);
    for (Field &field : fields) {
        if (!field.widget || !field.widget->isVisible() || field.widget->hasFocus())
            continue;
        if (!underPointer(field.widget))
            continue; // covered, or scrolled out of sight
        ++turned;
        for (const int delta : {-120, -120, -120, 120}) {
            if (!field.widget || !turnWheelOver(field.widget, delta))
                break;
        }
        if (field.widget && field.widget->hasFocus()) {
            faults << field.name + QStringLiteral(" took the focus");
            field.widget->clearFocus();
        }
    }
    for (const Field &field : fields) {
        if (field.widget && valueOf(field.widget) != field.value)
            faults << field.name + QStringLiteral(": ") + field.value + QStringLiteral(" became ") + valueOf(field.widget);
    }
    return faults;
}

// The page has finished its first load (or is no page of the base).
void waitForPage(QWidget *page)
{
    QCoreApplication::processEvents();
    if (auto *shellPage = qobject_cast<ShellPage *>(page))
        waitUntil([shellPage] { return !shellPage->isLoading(); }, 15000);
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

QList<QAbstractButton *> actionButtons(QWidget *window, QWidget *page)
{
    static const QRegularExpression name(
        QStringLiteral("^((new|add|record|register|create)[A-Z]\\w*Button|contactAddButton|teamCreateUserButton)$"));
    QList<QAbstractButton *> found;
    for (QAbstractButton *button : page->findChildren<QAbstractButton *>()) {
        const QString object = button->objectName();
        if (name.match(object).hasMatch() && !object.contains(QLatin1String("Scan"))
            && !object.contains(QLatin1String("Submit")) && button->isVisibleTo(window) && button->isEnabled())
            found.append(button);
    }
    return found;
}

QDialog *shownDialog()
{
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<QDialog *>(top); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

} // namespace

TEST(Wheel, NoPageDialogOrSheetChangesAValueUnderTheWheel)
{
    WheelGuard::install(QCoreApplication::instance());
    DialogFit::install(QCoreApplication::instance());
    DemoApiServer server;
    ASSERT_TRUE(server.isListening());
    DemoSignIn demo(server, DemoSignInOptions{.windowSize = QSize(904, 584)});
    ASSERT_TRUE(demo.signedIn) << demo.signInError.toStdString();
    // The application's own dialogs, not the scripted ones.
    delete demo.dialogs;
    demo.dialogs = nullptr;
    int turned = 0;
    for (const MenuPage &menu : menuPages()) {
        const QString where = nameOf(menu);
        SCOPED_TRACE(where.toStdString());
        QWidget *page = demo.show(PageRegistry::standard().build(demo.state(), menu.label, menu.type,
                                                                 businessNavFlagsFor(menu.type, {}),
                                                                 [](const QString &) {}));
        waitForPage(page);
        QStringList faults = wheelFaults(page, turned);
        EXPECT_TRUE(faults.isEmpty()) << faults.join(QStringLiteral("; ")).toStdString();
        for (const QPointer<QAbstractButton> button : actionButtons(&demo.window, page)) {
            if (!button || !button->isVisibleTo(&demo.window) || !button->isEnabled())
                continue;
            const QString at = where + QStringLiteral(" / ") + button->objectName();
            QTest::mouseClick(button, Qt::LeftButton);
            waitUntil([&demo] { return shownDialog() || BottomSheet::openSheet(&demo.window); }, 800);
            if (QPointer<QDialog> dialog = shownDialog()) {
                for (int i = 0; i < 5; ++i)
                    QCoreApplication::processEvents();
                faults = wheelFaults(dialog, turned);
                EXPECT_TRUE(faults.isEmpty()) << at.toStdString() << ": " << faults.join(QStringLiteral("; ")).toStdString();
                if (dialog)
                    dialog->reject();
            } else if (BottomSheet *sheet = BottomSheet::openSheet(&demo.window)) {
                faults = wheelFaults(sheet->panel(), turned);
                EXPECT_TRUE(faults.isEmpty()) << at.toStdString() << ": " << faults.join(QStringLiteral("; ")).toStdString();
                sheet->finish(QVariant());
            }
            for (int i = 0; i < 3; ++i)
                QCoreApplication::processEvents();
            waitUntil([&demo] { return !shownDialog() && !BottomSheet::openSheet(&demo.window); }, 2000);
        }
        delete page;
        QCoreApplication::processEvents();
    }
    // The walk reached value fields at all (a walk that turned over none
    // would prove nothing).
    EXPECT_GT(turned, 0);
}
