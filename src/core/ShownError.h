#pragma once

#include "core/TextLookup.h"

#include <stdexcept>
#include <utility>

namespace kivo {

// A failure told to the user in words of the text tables: a key and its
// values. what() is the English text (what the log shows); a screen shows it
// in the user's language through apiFailureDetail, which looks the key up.
class ShownError : public std::runtime_error {
public:
    explicit ShownError(const QString &key, TrParams params = {})
        : std::runtime_error(kivo::tr(QStringLiteral("en"), key, params).toStdString()), m_key(key),
          m_params(std::move(params))
    {
    }

    const QString &key() const { return m_key; }
    const TrParams &params() const { return m_params; }
    // The text in the language.
    QString text(const QString &language) const { return kivo::tr(language, m_key, m_params); }

private:
    QString m_key;
    TrParams m_params;
};

// A failure whose text is already in the user's language (a page's own
// words with the failure's detail under them): a screen shows it as it is.
// Any other exception's what() is for the log only.
class ShownText : public std::runtime_error {
public:
    explicit ShownText(const QString &text) : std::runtime_error(text.toStdString()), m_text(text) {}

    const QString &text() const { return m_text; }

private:
    QString m_text;
};

} // namespace kivo
