/*
 * Composes the error's whole text in a static function, because std::runtime_error takes its
 * message only at construction.
 */
#include "core/JsonTypeError.h"

namespace kivo {

JsonTypeError::JsonTypeError(const QString &found, const QString &expected, const QString &where)
    : std::runtime_error(describe(found, expected, where))
{
}

std::string JsonTypeError::describe(const QString &found, const QString &expected, const QString &where)
{
    // One arg call fills both places in a single pass, so a "%2" inside found stays literal.
    QString text = QStringLiteral("type '%1' is not a subtype of type '%2'").arg(found, expected);
    if (!where.isEmpty())
        text += QStringLiteral(" in ") + where;
    return text.toStdString();
}

} // namespace kivo
