#pragma once

#include <QAbstractButton>
#include <QString>

namespace kivo {

// A text as a button, check box, tab or menu entry shows it: these read a
// single "&" as the mark of a keyboard shortcut and hide it ("Provide & take
// payment" would read "Provide  take payment" with the "t" underlined), so
// every "&" is doubled and shows as itself. Use it for every such text, looked
// up or typed by a user (a customer named "Mama & Sons").
inline QString buttonText(const QString &text)
{
    QString shown = text;
    return shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// Sets a button's (or check box's) text so that it shows exactly as given.
inline void setButtonText(QAbstractButton *button, const QString &text)
{
    button->setText(buttonText(text));
}

// The text a button shows for the text it holds: "&&" reads "&", a single "&"
// marks the next letter and is not shown.
inline QString shownButtonText(const QString &held)
{
    QString shown;
    shown.reserve(held.size());
    for (qsizetype i = 0; i < held.size(); ++i) {
        if (held.at(i) == QLatin1Char('&') && i + 1 < held.size())
            ++i;
        shown += held.at(i);
    }
    return shown;
}

} // namespace kivo
