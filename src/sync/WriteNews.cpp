/*
 * Finds or creates a road's single news object, and matches request paths to areas by whole
 * segments.
 */
#include "sync/WriteNews.h"

#include "sync/WriteRoad.h"

namespace kivo {

WriteNews &WriteNews::of(WriteRoad &road)
{
    auto *news = road.findChild<WriteNews *>(QString(), Qt::FindDirectChildrenOnly);
    // Parenting it to the road lets the next call find it.
    if (!news)
        news = new WriteNews(&road);
    return *news;
}

bool pathIsWithin(const QString &path, const QString &area)
{
    if (area.isEmpty() || !path.startsWith(area))
        return false;
    // Equal sizes must be ruled out first, since at(area.size()) would then read past the end.
    return path.size() == area.size() || path.at(area.size()) == QLatin1Char('/')
        || path.at(area.size()) == QLatin1Char('?');
}

bool pathIsWithinAny(const QString &path, const QStringList &areas)
{
    for (const QString &area : areas) {
        if (pathIsWithin(path, area))
            return true;
    }
    return false;
}

} // namespace kivo
