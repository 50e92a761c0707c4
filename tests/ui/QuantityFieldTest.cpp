/*
 * Drives an EditableQuantityField in a test window with key presses and focus changes, then checks
 * the text it shows and the quantities it reports. makeField wires the field to an Owner, which
 * logs each report and normally passes it straight back through setValue, so a keystroke travels
 * from field to owner and back into the text. With storeReports off that loop is cut, and the
 * field keeps the quantity it was last given. The typing tests focus the box first, because
 * gaining focus clears a zero or selects the text.
 */
#include "UiTestSupport.h"

#include "ui/EditableQuantityField.h"
#include "ui/Surface.h"
#include "ui/Theme.h"

#include <QLineEdit>
#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::test;

namespace {

// The owning screen: stores every reported quantity and passes it back.
struct Owner {
    std::vector<double> reported;
    EditableQuantityField *field = nullptr;
    // Read at each report, so a test may switch it off before or after makeField.
    bool storeReports = true;
};

// The callback keeps a reference to owner, so owner must outlive the field. The tests declare
// Owner before TestWindow, which destroys the window and its child field first.
EditableQuantityField *makeField(TestWindow &w, Owner &owner, double value, std::optional<double> maximum)
{
    EditableQuantityField::Fields f;
    f.value = value;
    f.maximum = maximum;
    f.onChanged = [&owner](double v) {
        owner.reported.push_back(v);
        if (owner.storeReports)
            owner.field->setValue(v);
    };
    owner.field = new EditableQuantityField(f, &w.window);
    owner.field->move(10, 10);
    owner.field->show();
    auto *other = new QLineEdit(&w.window); // somewhere to move the focus to
    other->setObjectName(QStringLiteral("elsewhere"));
    other->move(200, 10);
    other->show();
    processEvents();
    return owner.field;
}

// A mouse reason matters: QLineEdit selects its text by itself on Tab focus, which would hide
// whether the field does so.
void focus(QWidget *widget)
{
    widget->setFocus(Qt::MouseFocusReason);
    processEvents();
}

} // namespace

TEST(EditableQuantityField, TypingAboveTheMaximumSnapsToIt)
{
    Owner owner;
    TestWindow w;
    EditableQuantityField *field = makeField(w, owner, 0, 5.0);
    focus(field->lineEdit());
    ASSERT_TRUE(field->lineEdit()->hasFocus());
    EXPECT_EQ(field->text(), QString()); // the zero is cleared for the first keystroke
    QTest::keyClick(field->lineEdit(), Qt::Key_1);
    QTest::keyClick(field->lineEdit(), Qt::Key_2);
    // The second key makes the text 12, which is cut to 5 before it is reported, so the owner
    // never sees 12.
    EXPECT_EQ(owner.reported, (std::vector<double>{1, 5}));
    EXPECT_EQ(field->text(), QStringLiteral("5"));
}

TEST(EditableQuantityField, ShowsQuantitiesWithoutNeedlessDecimals)
{
    struct Case {
        double value;
        const char *text;
    };
    // Negative zero must lose its sign, and 0.125 keeps all three decimals.
    for (const Case &c : std::vector<Case>{{0, "0"}, {-0.0, "0"}, {2.0, "2"}, {2.25, "2.25"}, {3, "3"}, {0.125, "0.125"}}) {
        EXPECT_EQ(EditableQuantityField::displayText(c.value), QString::fromLatin1(c.text)) << c.value;
        Owner owner;
        TestWindow w;
        EXPECT_EQ(makeField(w, owner, c.value, std::nullopt)->text(), QString::fromLatin1(c.text));
    }
}

TEST(EditableQuantityField, InputKeepsOnlyTheLeadingQuantity)
{
    struct Case {
        const char *typed;
        const char *text;
        std::vector<double> reported;
    };
    // A report follows each key that leaves a readable number, even an unchanged one: "1." reports
    // 1 again. A refused key reports nothing, such as the fourth decimal, a second point, a letter
    // or a minus sign. A lone point stays in the box but is no number yet.
    const std::vector<Case> cases = {
        {"1.2345", "1.234", {1, 1, 1.2, 1.23, 1.234}},
        {"1.2.3", "1.23", {1, 1, 1.2, 1.23}},
        {"7a", "7", {7}},
        {".", ".", {}},
        {"-3", "3", {3}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        Owner owner;
        TestWindow w;
        EditableQuantityField *field = makeField(w, owner, 0, std::nullopt);
        focus(field->lineEdit());
        QTest::keyClicks(field->lineEdit(), QString::fromLatin1(c.typed));
        EXPECT_EQ(field->text(), QString::fromLatin1(c.text));
        EXPECT_EQ(owner.reported, c.reported);
    }
}

TEST(EditableQuantityField, FocusClearsAZeroAndSelectsAnythingElse)
{
    struct Case {
        double value;
        QString shown;
        QString textAfterFocus;
        QString selected;
    };
    for (const Case &c : std::vector<Case>{{0, "0", "", ""}, {3, "3", "3", "3"}, {2.5, "2.5", "2.5", "2.5"}}) {
        SCOPED_TRACE(c.value);
        Owner owner;
        TestWindow w;
        EditableQuantityField *field = makeField(w, owner, c.value, std::nullopt);
        EXPECT_EQ(field->text(), c.shown);
        focus(field->lineEdit());
        EXPECT_EQ(field->text(), c.textAfterFocus);
        EXPECT_EQ(field->lineEdit()->selectedText(), c.selected);
        EXPECT_EQ(field->box()->borderColor(), colorScheme().primary);
        EXPECT_DOUBLE_EQ(field->box()->borderWidth(), 1.6);
        // Clearing the zero on focus is display only; the owner hears nothing.
        EXPECT_TRUE(owner.reported.empty());
    }
}

TEST(EditableQuantityField, LeavingAnEmptyBoxWritesZero)
{
    for (const double value : {3.0, 0.0}) {
        SCOPED_TRACE(value);
        Owner owner;
        TestWindow w;
        EditableQuantityField *field = makeField(w, owner, value, std::nullopt);
        focus(field->lineEdit());
        field->lineEdit()->selectAll();
        QTest::keyClick(field->lineEdit(), Qt::Key_Backspace);
        EXPECT_EQ(field->text(), QString());
        focus(w.window.findChild<QLineEdit *>(QStringLiteral("elsewhere")));
        EXPECT_EQ(field->text(), QStringLiteral("0"));
        // Starting from 3, emptying and leaving gives a single report of 0. Starting from 0, the
        // owner already holds that value, so there is none.
        EXPECT_EQ(owner.reported, value == 0 ? std::vector<double>{} : std::vector<double>{0});
        EXPECT_DOUBLE_EQ(field->box()->borderWidth(), 1.0);
    }
}

TEST(EditableQuantityField, EnterTidiesTheTextAndReportsOnlyAChange)
{
    struct Case {
        const char *typed;
        bool ownerStores;
        const char *textAfterEnter;
        std::vector<double> reported;
    };
    const std::vector<Case> cases = {
        {"2.", true, "2", {2, 2}},         // reported while typing; Enter adds nothing
        {"1.50", true, "1.5", {1, 1, 1.5, 1.5}},
        {"9", false, "5", {5, 5}},         // owner ignored the report: Enter clamps and reports again
        {".", true, "4", {}},              // unreadable: back to the owner's quantity
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        Owner owner;
        TestWindow w;
        owner.storeReports = c.ownerStores;
        EditableQuantityField *field = makeField(w, owner, 4, 5.0);
        focus(field->lineEdit());
        // Selecting everything lets the first key replace the 4 instead of adding to it.
        field->lineEdit()->selectAll();
        QTest::keyClicks(field->lineEdit(), QString::fromLatin1(c.typed));
        QTest::keyClick(field->lineEdit(), Qt::Key_Return);
        EXPECT_EQ(field->text(), QString::fromLatin1(c.textAfterEnter));
        EXPECT_EQ(owner.reported, c.reported);
    }
}

TEST(EditableQuantityField, OwnersValueReplacesTheTextUnlessItIsTheSameNumber)
{
    Owner owner;
    TestWindow w;
    // Reports are not passed back here, so the only setValue calls are the ones below.
    owner.storeReports = false;
    EditableQuantityField *field = makeField(w, owner, 1, std::nullopt);
    focus(field->lineEdit());
    field->lineEdit()->selectAll();
    QTest::keyClicks(field->lineEdit(), QStringLiteral("1.50"));
    field->setValue(1.5);
    // "1.50" already reads as 1.5, so the text being typed is left alone; 4 is a different number
    // and replaces it, with the cursor after the digit.
    EXPECT_EQ(field->text(), QStringLiteral("1.50"));
    field->setValue(4);
    EXPECT_EQ(field->text(), QStringLiteral("4"));
    EXPECT_EQ(field->lineEdit()->cursorPosition(), 1);
}

TEST(EditableQuantityField, MaximumBelowTheMinimumLeavesTheMinimum)
{
    Owner owner;
    TestWindow w;
    EditableQuantityField *field = makeField(w, owner, 0, -2.0); // stock already oversold
    focus(field->lineEdit());
    QTest::keyClick(field->lineEdit(), Qt::Key_3);
    // The lower bound of 0 wins over the maximum of -2, so 3 becomes 0. It is reported although
    // the owner already holds 0, since typing does not compare with the owner's quantity.
    EXPECT_EQ(owner.reported, std::vector<double>{0});
}
