#pragma once

// Texts of one language for a whole list: each key is looked up once and
// its placeholders filled per row, with the same result as kivo::tr.

#include "core/TextLookup.h"

#include <QHash>
#include <QString>

namespace kivo {

// The text with each "{name}" replaced by its value, in the order given.
QString fillTextParams(QString text, const TrParams &params);

class TextTemplates {
public:
    explicit TextTemplates(QString language) : m_language(std::move(language)) {}

    const QString &language() const { return m_language; }
    // tr(language(), key, params).
    QString operator()(const QString &key, const TrParams &params = {});

private:
    QString m_language;
    QHash<QString, QString> m_texts;
};

} // namespace kivo
