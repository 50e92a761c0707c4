#pragma once

// Lending and finance figures built on the device from the kept finance lists
// (borrowers, loans and finance entries of the signed-in business), for when
// the server cannot answer: the microfinance dashboard, the microfinance
// report and the finance summary. Each build reads the kept lists afresh
// (loadLocalFinanceList: the stored list, else its cached answer) and returns
// a new map marked `offline_built`; nothing is kept between builds.
//
// The kept lists are read synchronously, so the builders are plain functions;
// a screen may call them from a coroutine as they are. The *FromLists forms
// take the lists and the current time and do the arithmetic alone.
//
// Amounts are read with plainMoney, dates with parseLooseDate and ranges with
// resolvePeriodRange (sync/LoanDashboardSnapshots.h). No figure is rounded
// except the report's two percentage texts.

#include "net/ApiPaths.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace kivo {

class AppState;

// The interest part of one repayment by the payer: the payer's unpaid loans
// (same `borrower_name`, exactly), else all the payer's loans; each loan's
// interest share is (total_due − principal) ÷ total_due (0 when total_due is
// 0 or less, never negative); with several loans the amount is spread in
// proportion to their balances, or equally when their balances sum to 0 or
// less. 0 when the payer has no loan.
double repaymentExtraForBorrower(const QString &payerName, const QList<QJsonObject> &loans, double amount);

// ---- Microfinance dashboard

// The dashboard shown when nothing could be built: every figure 0, empty
// lists, `offline_built` and `offline_empty` true, no period dates and no
// branch.
QJsonObject emptyMicrofinanceDashboard(const QString &periodKey);

// The dashboard of the kept lists; nothing when the lists, after the branch
// filter (rows whose `location_id` as text equals the branch id), are all
// empty. Custom dates count only for the period "custom".
std::optional<QJsonObject> microfinanceDashboardFromLists(const QList<QJsonObject> &borrowers,
                                                          const QList<QJsonObject> &loans,
                                                          const QList<QJsonObject> &entries,
                                                          const std::optional<QString> &branchId,
                                                          const QString &periodKey, const QDateTime &customStart,
                                                          const QDateTime &customEnd, const QDateTime &now);

std::optional<QJsonObject> buildMicrofinanceDashboardFromCache(AppState &state, const std::optional<QString> &branchId,
                                                               const QString &periodKey,
                                                               const QDateTime &customStart = QDateTime(),
                                                               const QDateTime &customEnd = QDateTime());

// ---- Microfinance report

std::optional<QJsonObject> microfinanceReportFromLists(const QList<QJsonObject> &loans,
                                                       const QList<QJsonObject> &entries,
                                                       const QList<QJsonObject> &borrowers,
                                                       const std::optional<QString> &branchId,
                                                       const QString &periodKey, const QDateTime &customStart,
                                                       const QDateTime &customEnd, const QDateTime &now);

std::optional<QJsonObject> buildMicrofinanceReportFromCache(AppState &state, const std::optional<QString> &branchId,
                                                            const QString &periodKey,
                                                            const QDateTime &customStart = QDateTime(),
                                                            const QDateTime &customEnd = QDateTime());

// ---- Finance summary (all branches)

// Nothing when no entry is given.
std::optional<QJsonObject> financeSummaryFromEntries(const QList<QJsonObject> &entries, const QString &periodKey,
                                                     const QDateTime &customStart, const QDateTime &customEnd,
                                                     const QDateTime &now);

std::optional<QJsonObject> buildFinanceSummaryFromCache(AppState &state, const QString &periodKey,
                                                        const QDateTime &customStart = QDateTime(),
                                                        const QDateTime &customEnd = QDateTime());

} // namespace kivo
