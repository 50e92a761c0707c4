#include "app/AppTheme.h"
#include "ui/Theme.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QLabel>
#include <memory>

namespace kivo {
namespace {

struct RoleCase {
    TextRole role;
    const char *name;
};

const RoleCase kRoles[] = {{TextRole::Title, "Title"},
                           {TextRole::Subtitle, "Subtitle"},
                           {TextRole::Body, "Body"},
                           {TextRole::Caption, "Caption"},
                           {TextRole::Money, "Money"},
                           {TextRole::Display, "Display"},
                           {TextRole::Heading, "Heading"},
                           {TextRole::Label, "Label"}};

std::unique_ptr<QLabel> labelIn(TextRole role, const QColor &color = {})
{
    return std::unique_ptr<QLabel>(roleLabel(QStringLiteral("1,234.50"), role, nullptr, color));
}

QFont fontOf(TextRole role) { return labelIn(role)->font(); }
QColor colorOf(TextRole role) { return labelIn(role)->palette().color(QPalette::WindowText); }

TEST(ThemeRoles, EveryRoleLooksDifferentFromEveryOther)
{
    for (const RoleCase &a : kRoles) {
        for (const RoleCase &b : kRoles) {
            if (a.role == b.role)
                continue;
            const QFont fa = fontOf(a.role);
            const QFont fb = fontOf(b.role);
            const bool same =
                fa.pixelSize() == fb.pixelSize() && fa.weight() == fb.weight() && colorOf(a.role) == colorOf(b.role);
            EXPECT_FALSE(same) << a.name << " and " << b.name << " look alike";
        }
    }
}

TEST(ThemeRoles, SizesWeightsAndColoursKeepTheHierarchy)
{
    const QFont title = fontOf(TextRole::Title);
    const QFont subtitle = fontOf(TextRole::Subtitle);
    const QFont body = fontOf(TextRole::Body);
    const QFont caption = fontOf(TextRole::Caption);
    const QFont money = fontOf(TextRole::Money);

    // A hero's figure stands over a title, a title over a card's heading,
    // a heading over the bold name of a row, which reads at body size.
    EXPECT_GT(fontOf(TextRole::Display).pixelSize(), title.pixelSize());
    EXPECT_GT(title.pixelSize(), fontOf(TextRole::Heading).pixelSize());
    EXPECT_GT(fontOf(TextRole::Heading).pixelSize(), fontOf(TextRole::Label).pixelSize());
    EXPECT_EQ(fontOf(TextRole::Label).pixelSize(), body.pixelSize());
    EXPECT_GT(fontOf(TextRole::Label).weight(), body.weight());
    // A title stands out; captions are the smallest text; body text is plain.
    EXPECT_GT(title.pixelSize(), body.pixelSize());
    EXPECT_GE(title.weight(), QFont::Bold);
    EXPECT_LT(caption.pixelSize(), subtitle.pixelSize());
    EXPECT_LT(subtitle.pixelSize(), body.pixelSize());
    EXPECT_EQ(body.weight(), QFont::Normal);
    // An amount reads at body size, in bold, without kerning between its digits.
    EXPECT_EQ(money.pixelSize(), body.pixelSize());
    EXPECT_GE(money.weight(), QFont::Bold);
    EXPECT_FALSE(money.kerning());

    // Secondary lines are muted; main lines use the text colour of the scheme.
    const ColorScheme &scheme = colorScheme();
    EXPECT_EQ(colorOf(TextRole::Body), scheme.onSurface);
    EXPECT_EQ(colorOf(TextRole::Title), scheme.onSurface);
    EXPECT_EQ(colorOf(TextRole::Subtitle), scheme.resolvedOnSurfaceVariant());
    EXPECT_EQ(colorOf(TextRole::Caption), scheme.resolvedOnSurfaceVariant());
    EXPECT_NE(scheme.resolvedOnSurfaceVariant(), scheme.onSurface);
}

TEST(ThemeRoles, AGivenColourWinsAndTheSchemeIsReadWhenTheRoleIsApplied)
{
    const auto label = labelIn(TextRole::Subtitle, Qt::white);
    EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(Qt::white));
    EXPECT_EQ(label->font().pixelSize(), fontOf(TextRole::Subtitle).pixelSize());

    const ColorScheme saved = colorScheme();
    ColorScheme dark = saved;
    dark.onSurface = QColor(0xEE, 0xEE, 0xEE);
    setColorScheme(dark);
    const QColor body = colorOf(TextRole::Body);
    setColorScheme(saved);
    EXPECT_EQ(body, QColor(0xEE, 0xEE, 0xEE));
}

TEST(ThemeRoles, AmountsInTheApplicationFontLineUpInColumns)
{
    QLabel label;
    label.setFont(QFont(appFontFamily()));
    applyTextRole(&label, TextRole::Money);
    const QFontMetricsF metrics(label.font());
    const qreal zero = metrics.horizontalAdvance(QStringLiteral("0"));
    for (const QChar digit : QStringLiteral("123456789"))
        EXPECT_DOUBLE_EQ(metrics.horizontalAdvance(digit), zero) << "digit " << QString(digit).toStdString();
    EXPECT_DOUBLE_EQ(metrics.horizontalAdvance(QStringLiteral("1,111.11")),
                     metrics.horizontalAdvance(QStringLiteral("8,808.08")));
}

// A named size given to a text that has a role changes its size and weight
// only: the role's colour, the font's family and the figures' spacing stay.
TEST(ThemeRoles, ANamedSizeKeepsTheRolesColourFamilyAndFigureSpacing)
{
    QLabel label;
    label.setFont(QFont(appFontFamily()));
    applyTextRole(&label, TextRole::Money, theme::dangerText);
    setTextStyle(&label, theme::text::metricFigure);
    EXPECT_EQ(label.font().pixelSize(), theme::text::metricFigure.pixelSize);
    EXPECT_EQ(label.font().weight(), theme::text::metricFigure.weight);
    EXPECT_EQ(label.font().family(), appFontFamily());
    EXPECT_FALSE(label.font().kerning());
    EXPECT_EQ(label.palette().color(QPalette::WindowText), theme::dangerText);

    // A weight outside the font's range is drawn at the nearest one it has.
    EXPECT_EQ(sizedFont(label.font(), TextSize{12, 1000}).weight(), QFont::Black);
    EXPECT_EQ(sizedFont(label.font(), TextSize{12, 0}).weight(), QFont::Thin);
}

// The application font draws text in the text family and falls back to the
// system's colour emoji font for emoji, where the system has one.
TEST(ThemeRoles, TheApplicationFontFallsBackToColourEmojiWhenTheSystemHasThem)
{
    const QStringList families = appFontFamilies();
    ASSERT_FALSE(families.isEmpty());
    EXPECT_EQ(families.first(), appFontFamily());
    const bool systemHasEmoji = QFontDatabase::families().contains(QLatin1String(kColorEmojiFamily));
    EXPECT_EQ(families.contains(QLatin1String(kColorEmojiFamily)), systemHasEmoji);
}

} // namespace
} // namespace kivo
