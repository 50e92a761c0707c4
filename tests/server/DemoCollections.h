#pragma once

// Names of the demo store's collections that more than one area reads or writes, and the
// ids of businesses more than one area seeds.

#include <QString>

namespace kivo::test::demo {

inline const QString kApprovalSettings = QStringLiteral("approval_settings");
inline const QString kApprovals = QStringLiteral("approvals");
inline const QString kBorrowers = QStringLiteral("borrowers");
inline const QString kContacts = QStringLiteral("contacts");
inline const QString kContracts = QStringLiteral("accommodation_contracts");
inline const QString kCounters = QStringLiteral("service_counters");
inline const QString kDebts = QStringLiteral("debts");
inline const QString kDocuments = QStringLiteral("documents");
inline const QString kEntries = QStringLiteral("finance_entries");
inline const QString kLoans = QStringLiteral("loans");
inline const QString kLocations = QStringLiteral("finance_locations");
inline const QString kOfflineIds = QStringLiteral("offline_ids");
inline const QString kPayments = QStringLiteral("accommodation_payments");
inline const QString kPasswordResets = QStringLiteral("password_reset_requests");
inline const QString kProducts = QStringLiteral("products");
inline const QString kRepayments = QStringLiteral("loan_repayments");
inline const QString kSales = QStringLiteral("sales");
// Money taken by a member (debt collections among it), as My sales lists it.
inline const QString kSalePayments = QStringLiteral("my_sales_payments");
inline const QString kServiceTabs = QStringLiteral("service_tabs");
inline const QString kUnits = QStringLiteral("accommodation_units");

inline const QString kMikopoId = QStringLiteral("b_demo_mikopo");

} // namespace kivo::test::demo
