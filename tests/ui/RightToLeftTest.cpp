// Right to left: numbers, codes, dates and ranges inside Arabic text are
// drawn in their own left-to-right order, and the icons that point along the
// line (back, next, chevrons) are mirrored.

#include "core/BidiText.h"
#include "core/TextLookup.h"
#include "features/accommodation/ContractRules.h"
#include "ui/Icons.h"

#include <QApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QTextLayout>
#include <gtest/gtest.h>

using namespace kivo;

namespace {

// Where the text is drawn, laid out as a right-to-left label or tile line
// draws it: the x of the place just after the first character of each part.
struct Drawn {
    explicit Drawn(const QString &text) : layout(text, QApplication::font())
    {
        QTextOption option;
        option.setTextDirection(Qt::RightToLeft);
        layout.setTextOption(option);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        line.setLineWidth(2000);
        layout.endLayout();
    }
    qreal xOf(const QString &part) const
    {
        const int at = layout.text().indexOf(part);
        EXPECT_GE(at, 0) << part.toStdString();
        return layout.lineAt(0).cursorToX(at + 1);
    }
    QTextLayout layout;
};

} // namespace

TEST(RightToLeft, NumbersDatesAndRangesInsideArabicReadLeftToRight)
{
    QJsonObject booking{{"id", "b1"},          {"mode", "hotel"},          {"status", "active"},
                        {"start_date", "2026-12-15"}, {"end_date", "2026-12-18"}, {"tenant_name", "Amina"}};
    QString hotelLine;
    for (const TileLine &line : contractCardTile(booking, true, "TZS", {}, QStringLiteral("ar")).lines) {
        if (line.text.contains("2026-12-15"))
            hotelLine = line.text;
    }
    ASSERT_FALSE(hotelLine.isEmpty());
    // A tenancy's cash list: amount, day, method (and what it was for).
    QJsonObject tenancy{{"id", "t1"}, {"status", "active"}, {"tenant_name", "Neema"}, {"rate", 250000}};
    tenancy.insert("payment_history", QJsonArray{QJsonObject{{"amount", 250000}, {"method", "cash"}, {"payment_date", "2026-07-17"}}});
    QString cashLine;
    for (const TileLine &line : contractCardTile(tenancy, false, "TZS", {}, QStringLiteral("ar")).lines) {
        if (line.text.contains(QStringLiteral("250,000")) && line.text.contains(QStringLiteral("17")))
            cashLine = line.text;
    }
    ASSERT_FALSE(cashLine.isEmpty());
    const struct {
        const char *what;
        QString text;   // as the screen has it (a tile line is drawn in its own direction)
        QString left;   // the part drawn further left
        QString right;  // the part drawn further right
    } cases[] = {
        {"a booking's range: check-in, then check-out", ownDirection(hotelLine), "2026-12-15", "2026-12-18"},
        {"an ISO date in an Arabic sentence", tr(QStringLiteral("ar"), "contract_started_on", {{"date", "2026-12-11"}}),
         "2026", "-11"},
        {"a phone number's plus sign", tr(QStringLiteral("ar"), "share_with_whatsapp_phone", {{"phone", "+255712000012"}}),
         "+2557", "0012"},
        {"a phone number shown alone on a tile", ownDirection("+255712000012"), "+2557", "0012"},
        {"a range set apart left to right", leftToRightIn("ar", "2026-12-15 → 2026-12-18"), "2026-12-15", "2026-12-18"},
        // Read from the right: the amount, then the day with its month and
        // year, then the method; the day never strays to the amount's side.
        {"a cash line: the amount before the day", ownDirection(cashLine), "17", "TZS"},
        {"a cash line: the day beside its month", ownDirection(cashLine), QStringLiteral("يوليو"), "17"},
        {"a cash line: the method after the date", ownDirection(cashLine), QStringLiteral("نقدًا"), QStringLiteral("يوليو")},
    };
    for (const auto &c : cases) {
        const Drawn drawn(c.text);
        EXPECT_LT(drawn.xOf(c.left), drawn.xOf(c.right)) << c.what << ": " << c.text.toStdString();
    }
    // Without the isolates the same Arabic line draws the range backwards:
    // what the marks are there for.
    const Drawn bare(withoutDirectionMarks(tr(QStringLiteral("ar"), "contract_started_on", {{"date", "2026-12-11"}})));
    EXPECT_GT(bare.xOf("2026"), bare.xOf("-11"));
    // Other languages' texts are left as they were.
    EXPECT_EQ(tr(QStringLiteral("en"), "contract_started_on", {{"date", "2026-12-11"}}), "Started 2026-12-11");
    EXPECT_EQ(leftToRightIn("fr", "1 - 2"), "1 - 2");
}

TEST(RightToLeft, IconsThatPointAlongTheLineAreMirroredAndOthersAreNot)
{
    // How far apart two drawings of an icon are: the sum of their alpha differences.
    const auto distance = [](const QImage &a, const QImage &b) {
        const QImage x = a.convertToFormat(QImage::Format_ARGB32);
        const QImage y = b.convertToFormat(QImage::Format_ARGB32);
        qint64 sum = 0;
        for (int row = 0; row < x.height(); ++row)
            for (int col = 0; col < x.width(); ++col)
                sum += std::abs(qAlpha(x.pixel(col, row)) - qAlpha(y.pixel(col, row)));
        return sum;
    };
    for (const char *name : {"chevron_right", "arrow_back", "arrow_forward", "chevron_left", "search", "shopping_cart"}) {
        QApplication::setLayoutDirection(Qt::LeftToRight);
        const QImage ltr = materialIconPixmap(name, 24, Qt::black).toImage();
        QApplication::setLayoutDirection(Qt::RightToLeft);
        const QImage rtl = materialIconPixmap(name, 24, Qt::black).toImage();
        QApplication::setLayoutDirection(Qt::LeftToRight);
        if (isDirectionalIcon(name))
            EXPECT_LT(distance(rtl, ltr.mirrored(true, false)) * 4, distance(rtl, ltr)) << name << ": drawn mirrored";
        else
            EXPECT_EQ(rtl, ltr) << name << ": drawn as it is";
    }
    EXPECT_TRUE(isDirectionalIcon("chevron_right"));
    EXPECT_FALSE(isDirectionalIcon("search"));
}
