/*
 * Keeps each text of one language as first looked up, its placeholders unfilled, so that later
 * calls with the same key only fill a copy.
 */
#include "core/TextTemplates.h"

namespace kivo {

QString fillTextParams(QString text, const TrParams &params)
{
    for (const auto &[name, value] : params)
        text.replace(QLatin1Char('{') + name + QLatin1Char('}'), value);
    return text;
}

QString TextTemplates::operator()(const QString &key, const TrParams &params)
{
    auto it = m_texts.constFind(key);
    if (it == m_texts.constEnd())
        it = m_texts.insert(key, tr(m_language, key));
    return params.empty() ? *it : fillTextParams(*it, params);
}

} // namespace kivo
