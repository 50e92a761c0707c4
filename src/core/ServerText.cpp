/*
 * Shortens text to a limit counted in UTF-16 units, the ellipsis included; a limit below 1 leaves
 * it uncut.
 */
#include "core/ServerText.h"

namespace kivo {

QString shortServerText(const QString &text, int maxChars)
{
    if (maxChars < 1 || text.size() <= maxChars)
        return text;
    qsizetype keep = maxChars - 1;
    if (keep > 0 && text.at(keep - 1).isHighSurrogate())
        --keep;
    return text.left(keep) + QChar(0x2026);
}

} // namespace kivo
