// The hero card: its texts and icons follow the scheme's on-primary colour
// (quiet lines a little fainter), each text in its role, shown as plain text.

#include "UiTestSupport.h"

#include "ui/HeroCard.h"
#include "ui/Icons.h"

using namespace kivo;
using namespace kivo::test;

namespace {

// Puts a scheme in place for one test and the one before it back.
struct SchemeScope {
    explicit SchemeScope(const ColorScheme &scheme) : m_before(colorScheme()) { setColorScheme(scheme); }
    ~SchemeScope() { setColorScheme(m_before); }
    ColorScheme m_before;
};

} // namespace

TEST(HeroCard, TextsAndIconsReadInTheSchemesOnPrimaryColour)
{
    ColorScheme dark = ColorScheme::light();
    dark.onPrimary = QColor(0xFF, 0xEE, 0xCC);
    for (const ColorScheme &scheme : {ColorScheme::light(), dark}) {
        const SchemeScope scope(scheme);
        HeroCard card(QStringLiteral("hero"));
        struct Case {
            const char *name;
            TextRole role;
            HeroCard::Tone tone;
            int pixelSize;
        } cases[] = {{"title", TextRole::Title, HeroCard::Tone::Full, 20},
                     {"figure", TextRole::Display, HeroCard::Tone::Full, 26},
                     {"date", TextRole::Subtitle, HeroCard::Tone::Quiet, 13}};
        for (const Case &c : cases) {
            QLabel *line = card.addLine(QLatin1String(c.name), QStringLiteral("<b>Duka</b>"), c.role, c.tone);
            const QColor shown = line->palette().color(QPalette::WindowText);
            EXPECT_EQ(shown.rgb(), scheme.onPrimary.rgb()) << c.name;
            EXPECT_EQ(shown.alphaF() < 1.0, c.tone == HeroCard::Tone::Quiet) << c.name;
            EXPECT_EQ(line->font().pixelSize(), c.pixelSize) << c.name;
            EXPECT_EQ(line->textFormat(), Qt::PlainText) << c.name;
            EXPECT_EQ(card.findChild<QLabel *>(QLatin1String(c.name)), line);
        }
        const IconLabel *icon = card.addIcon(QStringLiteral("warning"), 18, Qt::LeftEdge);
        EXPECT_EQ(icon->iconColor(), scheme.onPrimary);
    }
}
