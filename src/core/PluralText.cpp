#include "core/PluralText.h"

#include "core/AppState.h"



namespace kivo {

QString pluralForm(const QString &language, qint64 count)
{
    const qint64 n = count < 0 ? -count : count;
    if (language == QLatin1String("ar")) {
        const qint64 rest = n % 100;
        if (n == 0)
            return QStringLiteral("zero");
        if (n == 1)
            return QStringLiteral("one");
        if (n == 2)
            return QStringLiteral("two");
        if (rest >= 3 && rest <= 10)
            return QStringLiteral("few");
        if (rest >= 11)
            return QStringLiteral("many");
        return QStringLiteral("other");
    }
    // French takes the singular at 0 and 1 ("0 chambre"); Brazilian
    // Portuguese only at 1 ("0 meses").
    if (language == QLatin1String("fr"))
        return n <= 1 ? QStringLiteral("one") : QStringLiteral("other");
    return n == 1 ? QStringLiteral("one") : QStringLiteral("other");
}

QString trCount(const QString &language, const QString &key, qint64 count, const TrParams &params)
{
    // A "count" the caller gives (a formatted figure) is filled first and wins.
    TrParams filled = params;
    filled.emplace_back(QStringLiteral("count"), QString::number(count));
    // The key itself holds the "other" form; a form of its own is used only
    // where the language's table has it, so a language without "_one" never
    // borrows English's.
    const QString formKey = key + QLatin1Char('_') + pluralForm(language, count);
    const bool ownForm = textTable(language).contains(formKey)
        || (!isSupportedLanguage(language) && textTable(QStringLiteral("en")).contains(formKey));
    return tr(language, ownForm ? formKey : key, filled);
}

QString trCount(const QString &language, const QString &key, const QString &countText, const TrParams &params)
{
    TrParams filled = params;
    filled.emplace_back(QStringLiteral("count"), countText);
    bool whole = false;
    const qint64 count = countText.trimmed().toLongLong(&whole);
    return whole ? trCount(language, key, count, filled) : tr(language, key, filled);
}

QString trCount(const AppState &state, const QString &key, qint64 count, const TrParams &params)
{
    return trCount(const_cast<AppState &>(state).languageProvider().state(), key, count, params);
}

QString trCount(const AppState &state, const QString &key, const QString &countText, const TrParams &params)
{
    return trCount(const_cast<AppState &>(state).languageProvider().state(), key, countText, params);
}

QString trCountContext(const QObject *context, const QString &key, qint64 count, const TrParams &params)
{
    AppState *state = appStateOf(context);
    return state ? trCount(*state, key, count, params) : trCount(QStringLiteral("en"), key, count, params);
}

} // namespace kivo
