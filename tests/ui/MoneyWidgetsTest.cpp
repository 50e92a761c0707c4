/*
 * Checks how a money field groups and limits what goes into it, and how a money page's header
 * shows its texts and colours. The field tests drive a real QLineEdit through keys, paste and
 * setText, and compare the whole text after each step. Typing goes through one helper that checks
 * the caret as well. The header test builds the widget in both colour variants, reads its child
 * labels by object name, then samples the painted picture.
 */
#include "ui/Icons.h"
#include "ui/MoneyInputFormatter.h"
#include "ui/MoneyPageHeader.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

using namespace kivo;

namespace {

struct MoneyField {
    MoneyField()
    {
        // The formatter goes on before any text arrives, so each test starts from an empty field
        // that already has its rule.
        MoneyInputFormatter::install(&field);
        field.show();
        field.activateWindow();
        field.setFocus();
    }
    // Types one character and returns what the field shows.
    QString type(const QString &keys)
    {
        QTest::keyClicks(&field, keys);
        // Grouping adds characters the user did not type: the 4 after "123" gives "1,234", so the
        // caret must go from 3 to 5. A caret left behind would put the next digit in the wrong
        // place.
        EXPECT_EQ(field.cursorPosition(), field.text().size()) << "caret not at the end of " << field.text().toStdString();
        return field.text();
    }
    QLineEdit field;
};

} // namespace

TEST(MoneyInputField, RegroupsWhileTyping)
{
    MoneyField f;
    // One entry for each key. The last two are equal because the 7 would be a third decimal and is
    // refused.
    const QStringList expected{"1", "12", "123", "1,234", "1,234.", "1,234.5", "1,234.56", "1,234.56"};
    const QString keys = QStringLiteral("1234.567");
    for (int i = 0; i < keys.size(); ++i)
        EXPECT_EQ(f.type(keys.mid(i, 1)), expected[i]) << "after key " << i;

    // A letter is refused; deleting everything leaves the field empty.
    EXPECT_EQ(f.type("x"), "1,234.56");
    f.field.selectAll();
    QTest::keyClick(&f.field, Qt::Key_Backspace);
    EXPECT_EQ(f.field.text(), "");
}

TEST(MoneyInputField, StartsAndPastes)
{
    struct Case {
        const char *keys;
        const char *shown;
    };
    const Case cases[] = {{".", "0."}, {"007", "7"}, {"0.5", "0.5"}, {"-", ""}, {"12,345", "12,345"}};
    for (const Case &c : cases) {
        MoneyField f;
        EXPECT_EQ(f.type(c.keys), QString::fromUtf8(c.shown)) << c.keys;
    }

    MoneyField f;
    QApplication::clipboard()->setText("1,234.5");
    f.field.paste();
    EXPECT_EQ(f.field.text(), "1,234.5");
    EXPECT_EQ(f.field.cursorPosition(), 7);
    // The caret stands after the seven characters already there, so this paste would make
    // "1,234.512.345".
    QApplication::clipboard()->setText("12.345");
    f.field.paste();
    EXPECT_EQ(f.field.text(), "1,234.5"); // a paste that breaks the rule is refused whole
}

TEST(MoneyInputField, BackspaceRegroups)
{
    MoneyField f;
    f.type("1234");
    // Removing the 4 from "1,234" leaves "1,23", which must be regrouped to "123".
    QTest::keyClick(&f.field, Qt::Key_Backspace);
    EXPECT_EQ(f.field.text(), "123");
}

TEST(MoneyInputField, TextSetByTheScreenIsGroupedToo)
{
    MoneyField f;
    // QLineEdit emits textChanged but not textEdited for setText, so grouping can't rest on user
    // edits alone.
    f.field.setText("2500.5");
    EXPECT_EQ(f.field.text(), "2,500.5");
    EXPECT_TRUE(f.field.hasAcceptableInput());
}

TEST(MoneyPageHeader, ShowsItsTextsOnTheChosenColours)
{
    for (const bool expense : {false, true}) {
        MoneyPageHeader header("Expenses", "Operating costs and expenditure", "TZS 12,500", "3 records", "payments",
                               expense);
        EXPECT_EQ(header.findChild<QLabel *>("moneyPageHeaderTitle")->text(), "Expenses");
        EXPECT_EQ(header.findChild<QLabel *>("moneyPageHeaderSubtitle")->text(), "Operating costs and expenditure");
        EXPECT_EQ(header.findChild<QLabel *>("moneyPageHeaderAmount")->text(), "TZS 12,500");
        EXPECT_EQ(header.findChild<QLabel *>("moneyPageHeaderCaption")->text(), "3 records");
        // The icon is drawn from its name with the bundled icon font, as a
        // picture: its name is never a text a person (or a reader) meets.
        const auto *icon = header.findChild<IconLabel *>("moneyPageHeaderIcon");
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(icon->iconName(), "payments");
        EXPECT_TRUE(icon->text().isEmpty());
        EXPECT_FALSE(icon->pixmap().isNull());
        EXPECT_EQ(header.gradientStart(), expense ? QColor("#A94F18") : QColor("#087F6D"));
        EXPECT_EQ(header.gradientEnd(), expense ? QColor("#7B2948") : QColor("#125C8A"));

        // The painted header shows the gradient ends at its left and right edges.
        header.resize(400, 200);
        const QImage image = header.grab().toImage();
        const QColor left = image.pixelColor(2, image.height() / 2);
        const QColor right = image.pixelColor(image.width() - 3, image.height() / 2);
        // Red runs from 169 to 123 for an expense and from 8 to 18 otherwise, so swapped ends
        // would miss by more than the 6 allowed.
        EXPECT_NEAR(left.red(), header.gradientStart().red(), 6);
        EXPECT_NEAR(right.red(), header.gradientEnd().red(), 6);
    }
}
