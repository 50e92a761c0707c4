#pragma once

#include <QString>

namespace kivo {

// Text of one direction inside a line of the other keeps its own order when
// it is set apart with Unicode isolates: a phone number, a code, a receipt
// number, a date, a range of dates or an amount inside Arabic text reads left
// to right ("+255712000012", "2026-12-15 → 2026-12-18"), and an Arabic name
// inside an English line reads right to left. Isolates are invisible and
// take no room; they travel with the text into documents and messages.

// The text set apart left to right (LRI … PDI), whatever it holds.
inline QString leftToRight(const QString &text)
{
    return text.isEmpty() ? text : QChar(0x2066) + text + QChar(0x2069);
}

// The text set apart in the direction of its first letter (FSI … PDI); left
// to right when it has none (digits, signs, dates).
inline QString ownDirection(const QString &text)
{
    return text.isEmpty() ? text : QChar(0x2068) + text + QChar(0x2069);
}

// Whether the language is written right to left ("ar").
inline bool isRightToLeftLanguage(const QString &language)
{
    return language == QLatin1String("ar");
}

// A text of digits and signs (a range "2026-12-15 → 2026-12-18", a phone
// number) as shown in the language: set apart left to right in a
// right-to-left language, as it is in the others.
inline QString leftToRightIn(const QString &language, const QString &text)
{
    return isRightToLeftLanguage(language) ? leftToRight(text) : text;
}

// A period "start - end" as one run set apart, read in the language's order:
// in a right-to-left language the start stands at the right and the end at
// the left, whatever the line around it (alone on a line, or after a label),
// and each date keeps its day, month and year together. Other languages: the
// texts joined as they are.
inline QString periodRun(const QString &language, const QString &start, const QString &separator, const QString &end)
{
    if (!isRightToLeftLanguage(language))
        return start + separator + end;
    return QChar(0x2067) + ownDirection(start) + separator + ownDirection(end) + QChar(0x2069);
}

// The text without the isolate and direction marks (for comparing or parsing
// a shown text).
inline QString withoutDirectionMarks(QString text)
{
    text.removeIf([](QChar c) {
        const char16_t u = c.unicode();
        return (u >= 0x2066 && u <= 0x2069) || (u >= 0x202A && u <= 0x202E) || u == 0x200E || u == 0x200F
            || u == 0x061C;
    });
    return text;
}

} // namespace kivo
