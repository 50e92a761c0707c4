#pragma once

#include <QString>

namespace kivo {

// A text as a button shows it: a button reads a single "&" as the mark of a
// keyboard shortcut and hides it ("Provide & take payment" would read
// "Provide  take payment" with the "t" underlined), so every "&" is doubled
// and shows as itself.
inline QString buttonText(const QString &text)
{
    QString shown = text;
    return shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace kivo
