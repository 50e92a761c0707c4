#include "ui/TileText.h"

#include <QFontMetricsF>
#include <QList>

#include <algorithm>
#include <array>
#include <memory>
#include <utility>

namespace kivo::tiletext {

qreal lineHeight(const QFont &font) { return QFontMetricsF(font).height() + 4; }

namespace {

// Whether a text holds a line break, a tab or another control character
// (which a wrapping layout treats apart).
bool hasControlOrBreak(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            return true;
    }
    return false;
}

// The advances of the characters of the Latin range and of the signs
// (punctuation such as the bullet, currency signs) in one font, each
// measured once for the font.
class CharAdvances {
public:
    static constexpr char16_t kSignsFrom = 0x2010;
    static constexpr char16_t kSignsTo = 0x20CF;

    // Whether the characters are all in the table's ranges.
    static bool covers(QChar c)
    {
        const char16_t u = c.unicode();
        return (u >= 0x20 && u < 0x0370) || (u >= kSignsFrom && u <= kSignsTo && u != 0x2028 && u != 0x2029);
    }

    // The advances of the font (the last few fonts asked for are kept).
    static CharAdvances &of(const QFont &font)
    {
        static QList<std::pair<QFont, std::shared_ptr<CharAdvances>>> kept;
        for (const auto &entry : std::as_const(kept)) {
            if (entry.first == font)
                return *entry.second;
        }
        if (kept.size() >= 8)
            kept.removeFirst();
        kept.append({font, std::make_shared<CharAdvances>(font)});
        return *kept.last().second;
    }

    explicit CharAdvances(const QFont &font) : m_metrics(font) { m_advance.fill(-1); }

    // The sum of the characters' own advances (no shaping), for covered characters.
    qreal sum(const QString &text)
    {
        qreal total = 0;
        for (const QChar c : text) {
            const char16_t u = c.unicode();
            const int slot = u < 0x0370 ? int(u) : 0x0370 + int(u - kSignsFrom);
            if (m_advance[slot] < 0)
                m_advance[slot] = m_metrics.horizontalAdvance(c);
            total += m_advance[slot];
        }
        return total;
    }

private:
    QFontMetricsF m_metrics;
    std::array<qreal, 0x0370 + (kSignsTo - kSignsFrom) + 1> m_advance;
};

// Whether a text surely fits on one line of the width without shaping it:
// a text of letters and signs the view's font draws itself (Latin,
// punctuation such as the bullet, currency signs) whose characters' own
// advances add up, with room to spare for kerning, to no more than the width.
bool surelyOneLine(const QFont &font, const QFontMetricsF &metrics, const QString &text, qreal width)
{
    if (!std::all_of(text.begin(), text.end(), CharAdvances::covers))
        return false;
    return text.size() * metrics.maxWidth() <= width || CharAdvances::of(font).sum(text) * 1.02 + 1 <= width;
}

} // namespace

// The height of a text in a width: one line, or wrapped at words. A text
// that fits on one line is measured as one line (no wrapping layout).
qreal textHeight(const QFont &font, const QString &text, qreal width, bool wrap)
{
    if (!wrap || text.isEmpty())
        return lineHeight(font);
    const QFontMetricsF metrics(font);
    if (surelyOneLine(font, metrics, text, width) || (!hasControlOrBreak(text) && metrics.horizontalAdvance(text) <= width))
        return lineHeight(font);
    const QRectF bounds = QFontMetricsF(font).boundingRect(QRectF(0, 0, std::max<qreal>(20, width), 1e6),
                                                           Qt::TextWordWrap, text);
    return std::max(lineHeight(font), bounds.height() + 4);
}

} // namespace kivo::tiletext
