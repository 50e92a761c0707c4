#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <utility>

namespace kivo {

// Takes the rows of a newer answer into the rows a list model shows and
// tells the model only what changed. Rows are told apart by keyOf(row) (a
// text); rows equal to those shown change nothing and tell nothing.
//   steps.reset(rows): rows that cannot be told apart, or kept rows that
//     swapped places: the model starts again with `rows`;
//   steps.remove(first, last, apply) / steps.insert(first, last, apply):
//     rows first..last went / came (removals from the last run first); the
//     model calls apply(), which changes `shown`, between its begin and end;
//   steps.changed(first, last): rows first..last were replaced in `shown`.
template <class Row, class KeyOf, class Steps>
void takeKeyedRows(QList<Row> &shown, QList<Row> rows, KeyOf keyOf, Steps &&steps)
{
    if (rows == shown)
        return; // the same answer: nothing to repaint
    const auto keysOf = [&keyOf](const QList<Row> &list) {
        QStringList keys;
        keys.reserve(list.size());
        for (const Row &row : list)
            keys.append(keyOf(row));
        return keys;
    };
    const QStringList oldKeys = keysOf(shown);
    const QStringList newKeys = keysOf(rows);
    const QSet<QString> oldSet(oldKeys.cbegin(), oldKeys.cend());
    const QSet<QString> newSet(newKeys.cbegin(), newKeys.cend());
    if (oldSet.size() != oldKeys.size() || newSet.size() != newKeys.size()) {
        steps.reset(std::move(rows)); // rows that cannot be told apart
        return;
    }
    // The rows kept must keep their order; otherwise the list starts again.
    QStringList keptOld;
    for (const QString &key : oldKeys) {
        if (newSet.contains(key))
            keptOld.append(key);
    }
    QStringList keptNew;
    for (const QString &key : newKeys) {
        if (oldSet.contains(key))
            keptNew.append(key);
    }
    if (keptOld != keptNew) {
        steps.reset(std::move(rows));
        return;
    }
    // Rows that went, from the last, a run at a time.
    for (int last = int(shown.size()) - 1; last >= 0;) {
        if (newSet.contains(oldKeys.at(last))) {
            --last;
            continue;
        }
        int first = last;
        while (first > 0 && !newSet.contains(oldKeys.at(first - 1)))
            --first;
        steps.remove(first, last, [&] { shown.remove(first, last - first + 1); });
        last = first - 1;
    }
    // Rows that came, at their places, a run at a time; then the changed ones.
    for (int first = 0; first < rows.size();) {
        if (oldSet.contains(newKeys.at(first))) {
            ++first;
            continue;
        }
        int last = first;
        while (last + 1 < rows.size() && !oldSet.contains(newKeys.at(last + 1)))
            ++last;
        steps.insert(first, last, [&] {
            for (int i = first; i <= last; ++i)
                shown.insert(i, rows.at(i));
        });
        first = last + 1;
    }
    int changedFrom = -1;
    for (int i = 0; i <= rows.size(); ++i) {
        const bool changed = i < rows.size() && shown.at(i) != rows.at(i);
        if (changed) {
            shown[i] = rows.at(i);
            if (changedFrom < 0)
                changedFrom = i;
        } else if (changedFrom >= 0) {
            steps.changed(changedFrom, i - 1);
            changedFrom = -1;
        }
    }
}

} // namespace kivo
