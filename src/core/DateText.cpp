#include "core/DateText.h"

#include "core/AppState.h"
#include "core/TextLookup.h"

#include <QLocale>
#include <utility>
#include <vector>

namespace kivo {

namespace {

const QLocale &usEnglish()
{
    static const QLocale locale(QLocale::English, QLocale::UnitedStates);
    return locale;
}

// The locale whose month and weekday names a language uses, built once per language.
const QLocale &namesOf(const QString &language)
{
    static const std::vector<std::pair<QString, QLocale>> locales = [] {
        std::vector<std::pair<QString, QLocale>> all;
        for (const Language &each : supportedLanguages())
            all.emplace_back(each.code, localeFor(each.code));
        return all;
    }();
    for (const auto &[code, locale] : locales) {
        if (code == language)
            return locale;
    }
    return usEnglish();
}

// A text as a quoted literal of a QLocale pattern.
QString quoted(const QString &text)
{
    QString inner = text;
    inner.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + inner + QLatin1Char('\'');
}

// The pattern with every month or weekday name and the AM/PM marker written
// out in the language as a quoted literal (and, in Arabic, the Arabic comma
// for a comma), so that formatting the rest with the English locale keeps
// Western digits and the application's own order of fields.
QString withNames(const QLocale &names, const QDate &date, const QString &pattern, const QTime &time = QTime())
{
    QString out;
    out.reserve(pattern.size() + 16);
    // Two quoted runs side by side would read as one run holding a quote
    // ('a''b' is "a'b"), so a run that follows another joins it.
    bool endsQuoted = false;
    const auto appendQuoted = [&](const QString &run) {
        if (endsQuoted) {
            out.chop(1);
            out += run.mid(1);
        } else {
            out += run;
        }
        endsQuoted = true;
    };
    const auto appendPlain = [&](const QString &text) {
        out += text;
        endsQuoted = false;
    };
    // A marker written out in the language is no marker to Qt, which would
    // then give "h" as a 24-hour figure: the 12-hour figure is written out too.
    bool ownMarker = false;
    if (time.isValid() && names.language() != QLocale::English) {
        bool inQuote = false;
        for (const QChar c : pattern) {
            if (c == QLatin1Char('\''))
                inQuote = !inQuote;
            else if (!inQuote && (c == QLatin1Char('A') || c == QLatin1Char('a')))
                ownMarker = true;
        }
    }
    for (qsizetype i = 0; i < pattern.size();) {
        const QChar c = pattern.at(i);
        if (c == QLatin1Char('\'')) {
            // Copy a quoted run, with its '' escapes, unchanged.
            qsizetype j = i + 1;
            while (j < pattern.size()) {
                if (pattern.at(j) == QLatin1Char('\'')) {
                    if (j + 1 < pattern.size() && pattern.at(j + 1) == QLatin1Char('\''))
                        j += 2;
                    else
                        break;
                } else {
                    ++j;
                }
            }
            appendQuoted(pattern.mid(i, j + 1 - i));
            i = j + 1;
            continue;
        }
        qsizetype run = 1;
        while (i + run < pattern.size() && pattern.at(i + run) == c)
            ++run;
        if ((c == QLatin1Char('M') || c == QLatin1Char('d')) && run >= 3 && date.isValid()) {
            const bool lng = run >= 4;
            const QLocale::FormatType format = lng ? QLocale::LongFormat : QLocale::ShortFormat;
            const QString name = c == QLatin1Char('M') ? names.monthName(date.month(), format)
                                                      : names.dayName(date.dayOfWeek(), format);
            appendQuoted(quoted(name));
            // Runs longer than four letters are read by Qt as "MMMM" then the rest.
            if (run > 4)
                appendPlain(pattern.mid(i + 4, run - 4));
        } else if (c == QLatin1Char('h') && ownMarker) {
            const int hour = time.hour() % 12 == 0 ? 12 : time.hour() % 12;
            appendQuoted(quoted(run >= 2 ? QStringLiteral("%1").arg(hour, 2, 10, QLatin1Char('0')) : QString::number(hour)));
        } else if ((c == QLatin1Char('A') || c == QLatin1Char('a')) && ownMarker) {
            // "AP", "ap", "A" and "a" are the marker; its case follows the letter.
            const bool pair = i + 1 < pattern.size() && pattern.at(i + 1).toUpper() == QLatin1Char('P');
            const QString marker = time.hour() < 12 ? names.amText() : names.pmText();
            appendQuoted(quoted(c == QLatin1Char('A') ? marker : marker.toLower()));
            i += pair ? 2 : 1;
            continue;
        } else if (c == QLatin1Char(',') && names.language() == QLocale::Arabic) {
            // Arabic writes its own comma between the fields.
            appendPlain(QString(run, QChar(0x060C)));
        } else {
            appendPlain(pattern.mid(i, run));
        }
        i += run;
    }
    return out;
}

} // namespace

QString dateText(const QString &language, const QDate &date, const QString &pattern)
{
    if (!date.isValid())
        return QString();
    return usEnglish().toString(date, withNames(namesOf(language), date, pattern));
}

QString dateText(const QString &language, const QDateTime &when, const QString &pattern)
{
    if (!when.isValid())
        return QString();
    return usEnglish().toString(when, withNames(namesOf(language), when.date(), pattern, when.time()));
}

QString dateText(const QString &language, const QTime &time, const QString &pattern)
{
    if (!time.isValid())
        return QString();
    return usEnglish().toString(time, withNames(namesOf(language), QDate(), pattern, time));
}

QString screenLanguage(const AppState &state)
{
    // Reading the language creates its controller on first use; the state
    // itself is not changed.
    return const_cast<AppState &>(state).languageProvider().state();
}

QString screenLanguage(const QObject *context)
{
    if (const auto *state = qobject_cast<const AppState *>(context))
        return screenLanguage(*state);
    const AppState *state = appStateOf(context);
    return state ? screenLanguage(*state) : QStringLiteral("en");
}

QString dateTextContext(const QObject *context, const QDate &date, const QString &pattern)
{
    return dateText(screenLanguage(context), date, pattern);
}

QString dateTextContext(const QObject *context, const QDateTime &when, const QString &pattern)
{
    return dateText(screenLanguage(context), when, pattern);
}

QString englishDateText(const QDate &date, const QString &pattern) { return usEnglish().toString(date, pattern); }

QString englishDateText(const QDateTime &when, const QString &pattern) { return usEnglish().toString(when, pattern); }

} // namespace kivo
