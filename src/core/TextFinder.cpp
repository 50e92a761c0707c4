#include "core/TextFinder.h"

#include <algorithm>

namespace kivo {

namespace {

// The skip table holds moves of up to this many units; a longer needle moves
// no further than that (still exact, only less far at a time).
constexpr qsizetype kLongestSkip = 255;

} // namespace

TextFinder::TextFinder(QString needle) : m_needle(std::move(needle))
{
    const qsizetype length = m_needle.size();
    const qsizetype whole = std::min(length, kLongestSkip);
    m_skip.fill(std::uint8_t(whole));
    // Units nearer the needle's end allow shorter moves: written last, they
    // keep the least move of every unit that shares their low bits.
    for (qsizetype i = 0; i + 1 < length; ++i)
        m_skip[m_needle.at(i).unicode() & 0xFF] = std::uint8_t(std::min(length - 1 - i, kLongestSkip));
}

bool TextFinder::foundIn(QStringView text) const
{
    const qsizetype length = m_needle.size();
    if (length <= 1)
        return length == 0 || text.contains(m_needle.front());
    const char16_t *units = text.utf16();
    const char16_t *wanted = QStringView(m_needle).utf16();
    const char16_t last = wanted[length - 1];
    for (qsizetype at = 0; at + length <= text.size();) {
        const char16_t under = units[at + length - 1];
        if (under == last && std::equal(wanted, wanted + length - 1, units + at))
            return true;
        at += m_skip[under & 0xFF];
    }
    return false;
}

} // namespace kivo
