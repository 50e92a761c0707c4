/*
 * Checks how texts containing "&" pass through a button's mnemonic handling. A plain text is put
 * on a button in three ways, then read back through accessibility and through shownButtonText, and
 * both must give the original. The second test feeds shownButtonText already escaped strings
 * directly.
 */
#include "ui/ButtonText.h"
#include "ui/Theme.h"

#include <QAccessible>
#include <QAction>
#include <QCheckBox>
#include <QKeySequence>
#include <QMenu>
#include <QPushButton>
#include <gtest/gtest.h>
#include <memory>

using namespace kivo;

namespace {

// What the toolkit presents as the control's text: its accessible name, read
// the way the button paints it (a single "&" hidden, "&&" as "&").
QString presented(QObject *control)
{
    // An object without an accessible interface yields an empty string, which fails the comparison
    // instead of crashing.
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(control);
    return face ? face->text(QAccessible::Name) : QString();
}

} // namespace

TEST(ButtonText, TextsWithAnAmpersandShowItAndTakeNoShortcut)
{
    const QString texts[] = {QStringLiteral("Provide & take payment"), QStringLiteral("Paid & locked"),
                             QStringLiteral("Mama && Sons & Co"), QStringLiteral("R&D"), QStringLiteral("No ampersand")};
    for (const QString &text : texts) {
        SCOPED_TRACE(text.toStdString());
        QWidget host;
        QPushButton *made = makeFilledButton(text, &host);
        auto *later = new QPushButton(&host);
        setButtonText(later, text);
        auto *check = new QCheckBox(buttonText(text), &host);
        for (QAbstractButton *button : {static_cast<QAbstractButton *>(made), static_cast<QAbstractButton *>(later),
                                        static_cast<QAbstractButton *>(check)}) {
            EXPECT_EQ(presented(button), text);
            EXPECT_EQ(shownButtonText(button->text()), text);
            // One unescaped "&" would give the button an Alt shortcut here, even if its text still
            // looked right.
            EXPECT_TRUE(QKeySequence::mnemonic(button->text()).isEmpty());
        }
        QMenu menu;
        QAction *entry = menu.addAction(buttonText(text));
        EXPECT_EQ(entry->iconText(), text) << "a menu entry's plain text keeps its \"&\"";
    }
}

TEST(ButtonText, AHeldTextReadsAsTheButtonShowsIt)
{
    struct Case {
        const char *held;
        const char *shown;
    };
    // In "a&&&b" the first pair becomes one "&" and the third is hidden before "b", giving "a&b".
    // A trailing "&" has nothing to mark, so it stays.
    const Case cases[] = {{"Paid && locked", "Paid & locked"}, {"&Save", "Save"}, {"a&&&b", "a&b"},
                          {"end&", "end&"}, {"", ""}};
    for (const Case &c : cases)
        EXPECT_EQ(shownButtonText(QString::fromLatin1(c.held)), QString::fromLatin1(c.shown)) << c.held;
}
