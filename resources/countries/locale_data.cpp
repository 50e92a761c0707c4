// Prints, for every two-letter territory code given on the command line, one
// JSON object per line with the international dial code (from libphonenumber)
// and the currencies of the territory (from Qt's locale data). Used only by
// generate.py when the country table is regenerated; not part of the build.
#include <phonenumbers/phonenumberutil.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QStringList>

#include <cstdio>

static QString currencySymbolFor(const QString &code, const QList<QLocale> &locales)
{
    // English first (the table is English), then the territory's own languages.
    for (bool english : {true, false}) {
        for (const QLocale &l : locales) {
            if ((l.language() == QLocale::English) != english)
                continue;
            if (l.currencySymbol(QLocale::CurrencyIsoCode) != code)
                continue;
            const QString s = l.currencySymbol(QLocale::CurrencySymbol).trimmed();
            if (!s.isEmpty())
                return s;
        }
    }
    return {};
}

int main(int argc, char **argv)
{
    const auto *phone = i18n::phonenumbers::PhoneNumberUtil::GetInstance();
    for (int i = 1; i < argc; ++i) {
        const QString iso = QString::fromLatin1(argv[i]).toUpper();
        QJsonObject row;
        row.insert(QStringLiteral("code"), iso);
        const int dial = phone->GetCountryCodeForRegion(iso.toStdString());
        row.insert(QStringLiteral("dial_code"), dial > 0 ? QString::number(dial) : QString());

        const QLocale::Territory territory = QLocale::codeToTerritory(iso);
        QList<QLocale> locales;
        if (territory != QLocale::AnyTerritory) {
            // The territory's most likely language comes first, so its currency leads.
            const QLocale likely(QLocale::AnyLanguage, territory);
            if (likely.territory() == territory)
                locales.append(likely);
            locales += QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, territory);
        }
        QStringList codes;
        for (const QLocale &l : locales) {
            const QString code = l.currencySymbol(QLocale::CurrencyIsoCode).trimmed().toUpper();
            if (!code.isEmpty() && !codes.contains(code))
                codes.append(code);
        }
        QJsonArray currencies;
        for (const QString &code : codes) {
            QString englishName;
            for (const QLocale &l : locales) {
                if (l.currencySymbol(QLocale::CurrencyIsoCode) == code) {
                    englishName = QLocale(QLocale::English, territory).currencySymbol(QLocale::CurrencyIsoCode) == code
                        ? QLocale(QLocale::English, territory).currencySymbol(QLocale::CurrencyDisplayName)
                        : QString();
                    break;
                }
            }
            QJsonObject c;
            c.insert(QStringLiteral("code"), code);
            c.insert(QStringLiteral("symbol"), currencySymbolFor(code, locales));
            c.insert(QStringLiteral("display_name"), englishName);
            currencies.append(c);
        }
        row.insert(QStringLiteral("currencies"), currencies);
        std::fputs(QJsonDocument(row).toJson(QJsonDocument::Compact).constData(), stdout);
        std::fputc('\n', stdout);
    }
    return 0;
}
