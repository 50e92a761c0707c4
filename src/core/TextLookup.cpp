#include "core/TextLookup.h"

namespace kivo {

// Interim lookup: gives the key back with its placeholders filled until the
// text tables are loaded.
QString tr(const QString &language, const QString &key, const TrParams &params)
{
    Q_UNUSED(language);
    QString text = key;
    for (const auto &[name, value] : params)
        text.replace(QLatin1Char('{') + name + QLatin1Char('}'), value);
    return text;
}

QString tr(const AppState &state, const QString &key, const TrParams &params)
{
    Q_UNUSED(state);
    return tr(QStringLiteral("en"), key, params);
}

} // namespace kivo
