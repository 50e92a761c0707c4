#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

class QObject;

namespace kivo {
class AppState;
}

namespace kivo {

// A date or time shown to the user: month and weekday names ("MMM", "MMMM",
// "ddd", "dddd") in the given language, everything else (digits, order,
// separators) the English (United States) way the whole application uses; the
// AM/PM marker ("AP", "ap") reads in the language too ("3:05 م"). The pattern
// uses QLocale::toString's letters; text in single quotes is copied as it is.
// An unknown language code gives English names.
QString dateText(const QString &language, const QDate &date, const QString &pattern);
QString dateText(const QString &language, const QDateTime &when, const QString &pattern);
QString dateText(const QString &language, const QTime &time, const QString &pattern);

// The same, in the language of the application state the widget belongs to
// (see trContext).
QString dateTextContext(const QObject *context, const QDate &date, const QString &pattern);
QString dateTextContext(const QObject *context, const QDateTime &when, const QString &pattern);

// The language of the screens in the application state, or in the state the
// object belongs to ("en" when there is none).
QString screenLanguage(const AppState &state);
QString screenLanguage(const QObject *context);

// The English (United States) form of the same: for texts stored in records or
// sent to the server, which keep English whatever the screen's language.
QString englishDateText(const QDate &date, const QString &pattern);
QString englishDateText(const QDateTime &when, const QString &pattern);

} // namespace kivo
