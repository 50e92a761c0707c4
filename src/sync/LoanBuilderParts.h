#pragma once

// What the device's builders of lending and finance figures share: reading
// a record's day, money and text, the branch filter and named sums. Only the
// builders' own files include this.

#include "core/Json.h"
#include "sync/LoanDashboardSnapshots.h"

#include <QDate>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <cmath>
#include <optional>
#include <utility>
#include <vector>

namespace kivo::loanbuild {

inline const QString kDateFormat = QStringLiteral("yyyy-MM-dd");

inline QJsonValue presentOrNull(const QJsonValue &v) { return v.isUndefined() ? QJsonValue(QJsonValue::Null) : v; }

inline QString textOf(const QJsonObject &row, const QString &key) { return valueText(row.value(key)); }

inline double moneyOf(const QJsonObject &row, const QString &key) { return plainMoney(row.value(key)); }

// The local calendar date of a record's date value (as parseLooseDate reads
// it); invalid when there is none. A plain "yyyy-MM-dd" text is read directly:
// it names its own local day, and the builders meet thousands of them.
QDate looseDay(const QJsonValue &value);

inline bool inRange(const QDate &day, const LocalDateRange &range)
{
    return day.isValid() && day >= range.start && day <= range.end;
}

// Rows whose `location_id`, as text, equals the branch id; all rows without a branch.
inline QList<QJsonObject> forBranch(const QList<QJsonObject> &rows, const std::optional<QString> &branchId)
{
    if (!branchId)
        return rows;
    QList<QJsonObject> out;
    const QString key = QStringLiteral("location_id");
    for (const QJsonObject &row : rows) {
        const QJsonValue location = row.value(key);
        if (!isMissing(location) && valueText(location) == *branchId)
            out.append(row);
    }
    return out;
}

inline QJsonValue branchValue(const std::optional<QString> &branchId)
{
    return branchId ? QJsonValue(*branchId) : QJsonValue(QJsonValue::Null);
}

// Sums by name in the order the names are first met.
class NamedSums {
public:
    void add(const QString &name, double amount)
    {
        auto it = m_index.constFind(name);
        if (it == m_index.constEnd()) {
            m_index.insert(name, m_rows.size());
            m_rows.push_back({name, amount});
        } else {
            m_rows[*it].second += amount;
        }
    }
    QJsonArray rows() const
    {
        QJsonArray out;
        for (const auto &[name, amount] : m_rows)
            out.append(QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("amount"), amount}});
        return out;
    }

private:
    QHash<QString, qsizetype> m_index;
    std::vector<std::pair<QString, double>> m_rows;
};

inline QString percentText(double value)
{
    return QString::number(roundHalfAwayFromZero(value, 2), 'f', 2);
}

// The change of a figure against its previous value, in percent; null when both are 0.
inline QJsonValue changePercent(double current, double previous)
{
    if (previous != 0)
        return (current - previous) / std::fabs(previous) * 100;
    if (current != 0)
        return 100.0;
    return QJsonValue(QJsonValue::Null);
}

} // namespace kivo::loanbuild
