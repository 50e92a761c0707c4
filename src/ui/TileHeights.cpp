/*
 * Shares measured tile heights between views through families, one for each combination of list,
 * font and width. tileHeightFamily hands out a shared pointer, so a family dropped from the kept
 * list lives on while a view holds it. Within a family, the total and count change together with
 * the rows, since estimate divides one by the other.
 */
#include "ui/TileHeights.h"

#include "core/ProcessCaches.h"

#include <QList>

#include <algorithm>

namespace kivo {

int TileHeightFamily::find(const QString &key, const QJsonObject &record) const
{
    const auto found = m_rows.constFind(key);
    return found != m_rows.constEnd() && found->record == record ? found->height : 0;
}

void TileHeightFamily::note(const QString &key, const QJsonObject &record, int height)
{
    // A missing key is inserted with height 0, so only a row measured before is taken out of the
    // totals; heights must therefore be above 0. With 40 and 60 noted, replacing 40 by 50 takes
    // the total from 100 to 60 to 110.
    Row &row = m_rows[key];
    if (row.height > 0) {
        m_total -= row.height;
        --m_count;
    }
    row = Row{record, height};
    m_total += height;
    ++m_count;
}

void TileHeightFamily::forget(const QString &key)
{
    const auto found = m_rows.constFind(key);
    if (found == m_rows.constEnd())
        return;
    m_total -= found->height;
    --m_count;
    m_rows.erase(found);
}

void TileHeightFamily::clear()
{
    m_rows.clear();
    m_total = 0;
    m_count = 0;
}

namespace {

struct NamedFamily {
    QString list;
    QFont font;
    int width = 0;
    std::shared_ptr<TileHeightFamily> heights;
};

// The lists used last, the most recent last: a few lists, each at the few
// widths its window takes.
constexpr qsizetype kKeptFamilies = 24;

QList<NamedFamily> &families()
{
    static QList<NamedFamily> kept;
    // The static initialiser registers the clearing callback once, on the first call.
    static const bool forgettable = (registerProcessCache([] { kept.clear(); }), true);
    Q_UNUSED(forgettable);
    return kept;
}

} // namespace

std::shared_ptr<TileHeightFamily> tileHeightFamily(const QString &list, const QFont &font, int width)
{
    if (list.isEmpty())
        return std::make_shared<TileHeightFamily>();
    QList<NamedFamily> &kept = families();
    for (qsizetype i = kept.size() - 1; i >= 0; --i) {
        const NamedFamily &family = kept.at(i);
        if (family.width == width && family.list == list && family.font == font) {
            // Copied before the move, which shifts the entry that family refers to.
            std::shared_ptr<TileHeightFamily> heights = family.heights;
            kept.move(i, kept.size() - 1);
            return heights;
        }
    }
    // A hit moves its entry to the end, so the first is the one unused longest.
    if (kept.size() >= kKeptFamilies)
        kept.removeFirst();
    kept.append(NamedFamily{list, font, width, std::make_shared<TileHeightFamily>()});
    return kept.last().heights;
}

void forgetTileHeights(const QString &list)
{
    // Emptied in place: every view that holds one of them forgets too.
    families().removeIf([&list](const NamedFamily &family) {
        if (family.list != list)
            return false;
        family.heights->clear();
        return true;
    });
}

} // namespace kivo
