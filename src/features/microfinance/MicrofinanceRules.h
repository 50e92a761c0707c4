#pragma once

// The rules of the microfinance overview and of the operations records, as
// plain functions: which figures the overview reads and how it words them,
// the dashboard query, and which operations records are listed, how they are
// described and what is sent when one is saved.

#include "net/ApiPaths.h"
#include "net/ApiTypes.h"

#include <QColor>
#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

namespace kivo {

class Clock;

// ---- Overview

// A chosen custom range (both calendar dates set), or none.
struct DashboardRange {
    QDate start;
    QDate end;
    bool operator==(const DashboardRange &) const = default;
};

// The query of the dashboard request, also the key of its cached answer: the
// period query of the key and range, then `location_id` when a branch is chosen.
QueryParams microfinanceDashboardQuery(const Clock &clock, const QString &periodKey,
                                       const std::optional<DashboardRange> &range,
                                       const std::optional<QString> &branchId);

// Whether an answer (cached or from the server) may stand for the chosen
// branch: always for all branches, else when its `location_id` text equals it.
bool dashboardAnswerFitsBranch(const QJsonObject &answer, const std::optional<QString> &branchId);

// `net_profit` when it reads as a number, else interest income minus expenses.
double dashboardPeriodProfit(const QJsonObject &summary);
// `overdue_loans` as a number, 0 when missing.
double dashboardOverdueCount(const QJsonObject &summary);
// A value read as a number from its text (numbers and numeric texts), else 0.
double dashboardNumber(const QJsonValue &value);
// A count's text, "0" when missing.
QString dashboardCountText(const QJsonValue &value);

// The largest disbursed or collected amount of the performance rows, never below 1.
double chartMaximum(const QList<QJsonObject> &rows);
// The label under a chart column: the month text when shorter than 7
// characters, else from its sixth character on ("2025-03" gives "03").
QString chartMonthLabel(const QString &month);
// "3 Mar – 9 Apr 2025".
QString customRangeLabel(const QDate &start, const QDate &end, const QString &language = QStringLiteral("en"));
// "<title> · 1 Mar - 31 Mar 2025" when both period dates read as dates, else the title alone.
QString dashboardSubtitle(const QString &title, const QJsonObject &summary, const QString &language = QStringLiteral("en"));
// The due groups the overview shows: the upcoming repayments grouped by
// borrower, at most eight.
QList<QJsonObject> dashboardDueGroups(const QJsonObject &summary);
inline constexpr int kDashboardDueTileLimit = 8;

// One shortcut tile of the overview.
struct QuickMenuEntry {
    QString title;    // already looked up
    QString iconName;
    QColor color;
    QString subtitle; // empty for none
    QString menu;     // the menu label the tile opens
};
std::vector<QuickMenuEntry> dashboardQuickMenus(const QString &language, const QString &currency,
                                                const QJsonObject &summary);

// The subtitle of a high-risk member: the phone (when not blank) and the
// overdue-loan count, joined by " · ".
QString highRiskSubtitle(const QString &language, const QJsonObject &row);

// ---- Operations records

struct RecordKind {
    QString key;
    QString labelKey;
    QString iconName;
};
// The nine record kinds in the order the picker offers them.
const std::vector<RecordKind> &recordKinds();
const RecordKind &recordKind(const QString &key);

// The records of a kind (and of a branch, when one is chosen), in list order.
QList<QJsonObject> recordsShown(const QList<QJsonObject> &records, const QString &kind,
                                const std::optional<QString> &branchId);
// Past its due date (before today) and not "completed".
bool recordIsOverdue(const QJsonObject &record, const QDate &today);
// The subtitle lines of a record tile, in order.
QStringList recordSubtitleLines(const QString &language, const QString &currency, const QJsonObject &record,
                                const QDate &today);

// What the add or edit dialog read.
struct RecordInput {
    QString name;
    QString reference;
    QString amountText;
    QString status = QStringLiteral("active");
    QDate dueDate;
    QString notes;
};
// The dialog's first values for a record (none: a new record).
RecordInput recordInputOf(const std::optional<QJsonObject> &record);
// Whether the name is long enough to save (two characters after trimming).
bool recordNameAccepted(const QString &name);
// The body sent for an add (no record) or an edit: the branch choice, else
// the edited record's branch, else null; `details` kept from the record.
QJsonObject recordBody(const QString &kind, const RecordInput &input, const std::optional<QString> &branchId,
                       const std::optional<QJsonObject> &record);

} // namespace kivo
