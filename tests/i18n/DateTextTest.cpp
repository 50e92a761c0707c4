#include "core/DateText.h"

#include <gtest/gtest.h>

using namespace kivo;

TEST(DateText, MonthAndDayNamesFollowTheLanguageDigitsStayWestern)
{
    struct Case {
        const char *language;
        const char *pattern;
        const char *shown;
    };
    const Case cases[] = {
        {"en", "d MMM yyyy", "15 Dec 2026"},
        {"sw", "d MMM yyyy", "15 Des 2026"},
        {"fr", "d MMM yyyy", "15 déc. 2026"},
        {"es", "d MMM yyyy", "15 dic 2026"},
        {"pt", "d MMM yyyy", "15 dez. 2026"},
        {"ar", "d MMM yyyy", "15 ديسمبر 2026"},
        {"sw", "d MMMM yyyy", "15 Desemba 2026"},
        {"pt", "MMMM yyyy", "dezembro 2026"},
        {"fr", "dddd, MMMM d, yyyy", "mardi, décembre 15, 2026"},
        {"es", "ddd d MMM", "mar 15 dic"},
        {"ar", "MMM yy", "ديسمبر 26"},
        // Quoted text is copied as it is, even when it holds pattern letters.
        {"sw", "'MMM' d MMM", "MMM 15 Des"},
        {"fr", "d MMM 'l''an' yyyy", "15 déc. l'an 2026"},
        // A quoted text right beside a name stays apart from it.
        {"ar", "MMM',' d", "ديسمبر, 15"},
        {"fr", "'le 'MMMM", "le décembre"},
        // Numeric months are not names.
        {"ar", "dd/MM/yyyy", "15/12/2026"},
        // A code that is not one of the six gives English names.
        {"xx", "d MMMM", "15 December"},
    };
    const QDate day(2026, 12, 15);
    for (const Case &c : cases)
        EXPECT_EQ(dateText(QString::fromLatin1(c.language), day, QString::fromLatin1(c.pattern)),
                  QString::fromUtf8(c.shown))
            << c.language << " " << c.pattern;
}

TEST(DateText, TimesKeepTheApplicationsClockForm)
{
    const QDateTime at(QDate(2026, 3, 4), QTime(15, 7), Qt::UTC);
    EXPECT_EQ(dateText(QStringLiteral("sw"), at, QStringLiteral("d MMM yyyy, h:mm AP")),
              QStringLiteral("4 Mac 2026, 3:07 PM"));
    EXPECT_EQ(dateText(QStringLiteral("ar"), at, QStringLiteral("d MMM, HH:mm")), QStringLiteral("4 مارس، 15:07"));
    // The AM/PM marker reads in the language; the digits stay the application's.
    EXPECT_EQ(dateText(QStringLiteral("ar"), at, QStringLiteral("d MMM, h:mm AP")), QStringLiteral("4 مارس، 3:07 م"));
    EXPECT_EQ(dateText(QStringLiteral("ar"), QTime(9, 5), QStringLiteral("h:mm AP")), QStringLiteral("9:05 ص"));
    EXPECT_EQ(dateText(QStringLiteral("en"), at, QStringLiteral("h:mm ap")), QStringLiteral("3:07 pm"));
    // A quoted comma is the pattern's own text and stays as it is.
    EXPECT_EQ(dateText(QStringLiteral("ar"), at, QStringLiteral("d MMM',' HH:mm")), QStringLiteral("4 مارس, 15:07"));
    EXPECT_EQ(englishDateText(at, QStringLiteral("d MMM yyyy, HH:mm")), QStringLiteral("4 Mar 2026, 15:07"));
}

TEST(DateText, InvalidDatesGiveNothing)
{
    EXPECT_EQ(dateText(QStringLiteral("sw"), QDate(), QStringLiteral("d MMM yyyy")), QString());
    EXPECT_EQ(dateText(QStringLiteral("sw"), QDateTime(), QStringLiteral("d MMM yyyy")), QString());
}
