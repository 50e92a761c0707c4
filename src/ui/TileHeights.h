#pragma once

// The heights of record tiles, kept with the rows they were measured for
// rather than with one view: a list opened again, a second view of the same
// list or a search that shows rows again finds the heights measured before
// and measures none of those rows again.

#include <QFont>
#include <QHash>
#include <QJsonObject>
#include <QString>

#include <memory>

namespace kivo {

// The rows of one list (its name and language) measured at one width and
// font: each row's height beside the record it was measured for, found by
// the row's key; a record that changed since is not found.
class TileHeightFamily {
public:
    // The height measured for the record, or 0.
    int find(const QString &key, const QJsonObject &record) const;
    void note(const QString &key, const QJsonObject &record, int height);
    void forget(const QString &key);
    void clear();
    // The height of a row not measured yet: the mean of those measured, or
    // the fallback while none is.
    int estimate(int fallback) const { return m_count > 0 ? int(m_total / m_count) : fallback; }

private:
    struct Row {
        QJsonObject record;
        int height = 0;
    };
    QHash<QString, Row> m_rows;
    qint64 m_total = 0;
    int m_count = 0;
};

// The heights of the named list at a width and font, kept for the process
// (the lists used last; an unnamed list gets heights of its own, kept by the
// caller only).
std::shared_ptr<TileHeightFamily> tileHeightFamily(const QString &list, const QFont &font, int width);
// Forgets every height of the named list, at every width.
void forgetTileHeights(const QString &list);

} // namespace kivo
