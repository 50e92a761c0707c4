#include "sync/RowCompare.h"

#include "core/Json.h"
#include "net/ApiTypes.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace kivo {

namespace {

// The id's text for ordering a list: an absent or null id reads "null".
QString idSortText(const QJsonObject &row)
{
    const QJsonValue id = row.value(QStringLiteral("id"));
    if (id.isUndefined() || id.isNull())
        return QStringLiteral("null");
    if (id.isArray() || id.isObject())
        return jsonValueToText(id);
    return valueText(id);
}

} // namespace

// Whether two lists hold the same rows, in any order. Rows are compared as
// values, not as text: in the same order (the usual refresh that changed
// nothing) one pass settles it; otherwise both sides are ordered by id text
// and compared row by row, a run of rows sharing one id as a set.
bool sameRowsInAnyOrder(const QList<QJsonObject> &a, const QList<QJsonObject> &b)
{
    if (a.size() != b.size())
        return false;
    qsizetype at = 0;
    while (at < a.size() && a.at(at) == b.at(at))
        ++at;
    if (at == a.size())
        return true;
    const auto byId = [](const QList<QJsonObject> &rows, qsizetype from) {
        std::vector<std::pair<QString, qsizetype>> keyed;
        keyed.reserve(std::size_t(rows.size() - from));
        for (qsizetype i = from; i < rows.size(); ++i)
            keyed.emplace_back(idSortText(rows.at(i)), i);
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto &x, const auto &y) { return x.first < y.first; });
        return keyed;
    };
    const auto left = byId(a, at);
    const auto right = byId(b, at);
    for (std::size_t i = 0; i < left.size();) {
        std::size_t end = i + 1;
        while (end < left.size() && left[end].first == left[i].first)
            ++end;
        for (std::size_t k = i; k < end; ++k) {
            if (right[k].first != left[i].first)
                return false;
        }
        if (end - i == 1) {
            if (a.at(left[i].second) != b.at(right[i].second))
                return false;
        } else {
            // Rows sharing an id: the same rows in any order.
            std::vector<QString> mine, theirs;
            for (std::size_t k = i; k < end; ++k) {
                mine.push_back(jsonToText(a.at(left[k].second)));
                theirs.push_back(jsonToText(b.at(right[k].second)));
            }
            std::sort(mine.begin(), mine.end());
            std::sort(theirs.begin(), theirs.end());
            if (mine != theirs)
                return false;
        }
        i = end;
    }
    return true;
}

} // namespace kivo
