#pragma once

// Every request path of the server, named once. Requests, the offline cache
// rules and the queued operations all use these names, so a path is written
// in one place only. A path that carries an id is made by a function: the id
// is percent-encoded as one path segment ("a/b" stays one segment, "a%2Fb").

#include <QJsonValue>
#include <QString>

class QJsonObject;

namespace kivo {

class AppState;

// ---- Health, sign-in and the account

inline const QString kHealthPath = QStringLiteral("/health");
inline const QString kLoginPath = QStringLiteral("/api/v1/auth/login");
inline const QString kRegisterPath = QStringLiteral("/api/v1/auth/register");
inline const QString kEnrollPath = QStringLiteral("/api/v1/auth/enroll");
inline const QString kForgotPasswordPath = QStringLiteral("/api/v1/auth/forgot-password");
inline const QString kChangePasswordPath = QStringLiteral("/api/v1/auth/change-password");
inline const QString kPasswordResetPath = QStringLiteral("/api/v1/password-reset");
inline const QString kMePath = QStringLiteral("/api/v1/me");
inline const QString kAppReleasePath = QStringLiteral("/api/v1/app-release");

// ---- The business and its team

inline const QString kBusinessesPath = QStringLiteral("/api/v1/businesses");
inline const QString kBusinessProfilePath = QStringLiteral("/api/v1/business/profile");
inline const QString kBusinessSettingsPath = QStringLiteral("/api/v1/business/settings");
inline const QString kBusinessNamePath = QStringLiteral("/api/v1/business/name");
inline const QString kMembersPath = QStringLiteral("/api/v1/members");
inline const QString kMembersFromExistingPath = QStringLiteral("/api/v1/members/from-existing");
inline const QString kMembersFromOtherBusinessesPath = QStringLiteral("/api/v1/members/from-other-businesses");
inline const QString kApprovalsPath = QStringLiteral("/api/v1/approvals");
inline const QString kApprovalSettingsPath = QStringLiteral("/api/v1/approval-settings");
inline const QString kPasswordResetRequestsPath = QStringLiteral("/api/v1/password-reset-requests");
inline const QString kSupportMessagesPath = QStringLiteral("/api/v1/support/messages");
inline const QString kSyncPushPath = QStringLiteral("/api/v1/sync/push");

// "/api/v1/businesses/<id>/request-deletion" and ".../cancel-deletion".
QString businessRequestDeletionPath(const QString &businessId);
QString businessCancelDeletionPath(const QString &businessId);
// "/api/v1/members/<id>", its status and its invitation.
QString memberPath(const QString &memberId);
QString memberStatusPath(const QString &memberId);
QString memberInvitationPath(const QString &memberId);
// "/api/v1/password-reset-requests/<id>/resolve".
QString passwordResetResolvePath(const QString &requestId);
// "/api/v1/approvals/<id>/review".
QString approvalReviewPath(const QString &requestId);

// ---- Catalogue, stock, sales and purchases

inline const QString kProductsPath = QStringLiteral("/api/v1/products");
inline const QString kPopularProductsPath = QStringLiteral("/api/v1/products/popular");
inline const QString kCategoriesPath = QStringLiteral("/api/v1/categories");
inline const QString kUnitsPath = QStringLiteral("/api/v1/units");
inline const QString kRezorInPath = QStringLiteral("/api/v1/inventory/rezor-in");
inline const QString kRezorAdjustPath = QStringLiteral("/api/v1/inventory/adjust");
inline const QString kRezorCountsPath = QStringLiteral("/api/v1/rezor-counts");
inline const QString kSalesPath = QStringLiteral("/api/v1/sales");
inline const QString kPurchasesPath = QStringLiteral("/api/v1/purchases");
inline const QString kExpensesPath = QStringLiteral("/api/v1/expenses");

QString productPath(const QString &productId);
QString purchasePath(const QString &purchaseId);
QString expensePath(const QString &expenseId);
// "/api/v1/rezor-counts/<id>" and its completion, ".../complete"; the id in
// its text form (a number as "12").
QString rezorCountPath(const QJsonValue &countId);
QString rezorCountCompletePath(const QJsonValue &countId);

// ---- Customers, debts and documents

inline const QString kContactsPath = QStringLiteral("/api/v1/contacts");
inline const QString kDebtsPath = QStringLiteral("/api/v1/debts");
inline const QString kDocumentsPath = QStringLiteral("/api/v1/documents");
// The public check of a receipt or document: the server's address, this
// prefix and the number as one encoded segment.
inline const QString kVerifyPathPrefix = QStringLiteral("/api/v1/verify/");
// The default server's receipt pages (a link a customer may scan).
inline const QString kReceiptPagePrefix = QStringLiteral("/receipts/");

// The document verify link: the default API server's address (without a
// trailing "/"), "/api/v1/verify/" and the encoded document number; a missing
// number leaves nothing after the last "/". Built on the default server even
// while a server on the local network is in use: the link is printed on
// documents that customers scan.
QString documentVerifyLink(const QString &defaultApiUrl, const QString &documentNumber);
// The same for a record, on the application's default API server.
QString documentVerifyLink(const AppState &state, const QJsonObject &document);

QString contactPath(const QString &contactId);
// "/api/v1/debts/<id>/payments" and "/api/v1/debts/<id>/follow-ups".
QString debtPaymentsPath(const QString &debtId);
QString debtFollowUpsPath(const QString &debtId);
// "/api/v1/sales/<id>/void".
QString saleVoidPath(const QString &saleId);

// ---- Reports

inline const QString kDashboardPath = QStringLiteral("/api/v1/reports/dashboard");
inline const QString kPerformancePath = QStringLiteral("/api/v1/reports/performance");
inline const QString kMyActivityPath = QStringLiteral("/api/v1/reports/my-activity");
inline const QString kMySalesPath = QStringLiteral("/api/v1/reports/my-sales");

// ---- Services and service tabs

inline const QString kServicesDashboardPath = QStringLiteral("/api/v1/services/dashboard");
inline const QString kServiceSalesPath = QStringLiteral("/api/v1/service-sales");
inline const QString kServiceOfferingsPath = QStringLiteral("/api/v1/service-offerings");
inline const QString kServiceBookingsPath = QStringLiteral("/api/v1/service-bookings");
inline const QString kServiceTabsPath = QStringLiteral("/api/v1/service-tabs");
inline const QString kServiceTabMarkGivenPath = QStringLiteral("/api/v1/service-tabs/lines/mark-given");
inline const QString kCounterBoardPath = QStringLiteral("/api/v1/service-tabs/counter-board");
inline const QString kPendingLinesPath = QStringLiteral("/api/v1/service-tabs/pending-lines");
inline const QString kServiceCountersPath = QStringLiteral("/api/v1/service-counters");
// The public page of a tab: the server's address, this prefix and the token.
inline const QString kPublicServiceTabViewPrefix = QStringLiteral("/api/v1/public/service-tabs/view/");

QString serviceOfferingPath(const QString &offeringId);
// "/api/v1/service-bookings/<id>/status".
QString bookingStatusPath(const QString &bookingId);
QString serviceCounterPath(const QString &counterId);
// "/api/v1/service-tabs/<id>" and what is done to one tab.
QString serviceTabPath(const QString &tabId);
QString serviceTabLinesPath(const QString &tabId);
QString serviceTabClosePath(const QString &tabId);
QString serviceTabCounterApprovePath(const QString &tabId);
QString serviceTabRequestPaymentPath(const QString &tabId);
QString serviceTabClearUnpaidPath(const QString &tabId);
QString serviceTabViewLinkPath(const QString &tabId);
// "/api/v1/service-tabs/lines/<id>" and its cancellation, ".../cancel".
QString serviceTabLinePath(const QString &lineId);
QString serviceTabLineCancelPath(const QString &lineId);

// ---- Finance and lending

// Every finance list path begins with this prefix.
inline const QString kFinancePathPrefix = QStringLiteral("/api/v1/finance/");
inline const QString kLoansPath = QStringLiteral("/api/v1/finance/loans");
inline const QString kBorrowersPath = QStringLiteral("/api/v1/finance/borrowers");
inline const QString kBorrowerRegistrationPath = QStringLiteral("/api/v1/finance/borrowers/with-documents");
inline const QString kFinanceEntriesPath = QStringLiteral("/api/v1/finance/entries");
inline const QString kFinanceRecordsPath = QStringLiteral("/api/v1/finance/records");
inline const QString kFinanceLocationsPath = QStringLiteral("/api/v1/finance/locations");
inline const QString kFinanceSetupPath = QStringLiteral("/api/v1/finance/setup");
inline const QString kLoanSettingsPath = QStringLiteral("/api/v1/finance/loan-settings");
inline const QString kMicrofinanceDashboardPath = QStringLiteral("/api/v1/finance/microfinance/dashboard");

// "/api/v1/finance/loans/<id>", its repayments and its voiding.
QString loanPath(const QString &loanId);
QString loanPaymentsPath(const QString &loanId);
QString loanVoidPath(const QString &loanId);
// "/api/v1/finance/borrowers/<id>", its photo and its documents.
QString borrowerPath(const QString &borrowerId);
QString borrowerPhotoPath(const QString &borrowerId);
QString borrowerDocumentsPath(const QString &borrowerId);
QString financeRecordPath(const QString &recordId);
// "/api/v1/finance/entries/<id>".
QString financeEntryPath(const QString &entryId);
// The finance reports: the summary of a period and the lender's report.
inline const QString kFinanceSummaryPath = QStringLiteral("/api/v1/finance/summary");
inline const QString kMicrofinanceReportsPath = QStringLiteral("/api/v1/finance/microfinance/reports");
// "/api/v1/finance/locations/<id>".
QString financeLocationPath(const QString &locationId);

// ---- Accommodation and transport

inline const QString kAccommodationPropertiesPath = QStringLiteral("/api/v1/accommodation/properties");
inline const QString kAccommodationUnitsPath = QStringLiteral("/api/v1/accommodation/units");
inline const QString kAccommodationContractsPath = QStringLiteral("/api/v1/accommodation/contracts");
inline const QString kAccommodationPaymentsPath = QStringLiteral("/api/v1/accommodation/payments");
inline const QString kAccommodationDashboardPath = QStringLiteral("/api/v1/accommodation/dashboard");
// The performance report of a hotel or rental business; its period travels
// in the query.
inline const QString kAccommodationPerformanceReportPath = QStringLiteral("/api/v1/accommodation/reports/performance");
// One property or unit, its id as one path segment.
QString accommodationPropertyPath(const QString &propertyId);
QString accommodationUnitPath(const QString &unitId);
// "/api/v1/accommodation/payments/<id>/reverse": the reversal of one payment.
QString accommodationPaymentReversePath(const QString &paymentId);
// One contract ("/api/v1/accommodation/contracts/<id>", its PUT), its cash
// history ("…/ledger"), its end ("…/end") and its extension ("…/extend").
QString accommodationContractPath(const QString &contractId);
QString accommodationContractLedgerPath(const QString &contractId);
QString accommodationContractEndPath(const QString &contractId);
QString accommodationContractExtendPath(const QString &contractId);
inline const QString kTransportVehiclesPath = QStringLiteral("/api/v1/transport/vehicles");
inline const QString kTransportTripsPath = QStringLiteral("/api/v1/transport/trips");
inline const QString kTransportBookingsPath = QStringLiteral("/api/v1/transport/bookings");
inline const QString kTransportDashboardPath = QStringLiteral("/api/v1/transport/dashboard");

// ---- Building paths

// The id percent-encoded as one path segment: letters, digits and "-._~"
// stay, everything else (a "/", "?", "#", a space) is encoded.
QString apiPathSegment(const QString &id);

} // namespace kivo
