/*
 * Turns record ids into request paths and document numbers into verify links. The functions for a
 * record differ in the collection and the tail they choose; one helper joins the pieces and
 * encodes the id on the way. The verify links take another route, because they start with a server
 * address and not with a path. Nothing here sends a request or keeps state, so the calls need no
 * order.
 */
#include "net/ApiPaths.h"

#include "core/AppState.h"
#include "core/BillingDocument.h"
#include "core/Json.h"

#include <QUrl>

namespace kivo {

namespace {

// The collection, "/" and the id as one segment, then the tail ("/review").
QString recordPath(const QString &collection, const QString &id, QLatin1String tail = QLatin1String())
{
    // Just the id is encoded. The collection and the tail go in as they are, since their slashes
    // have to stay separators, so text from a record belongs in the id argument. An empty id is
    // not refused: with "/void" on the sales collection it gives "/api/v1/sales//void".
    return collection + QLatin1Char('/') + apiPathSegment(id) + tail;
}

} // namespace

QString apiPathSegment(const QString &id)
{
    // The encoding works on the UTF-8 bytes of the id and yields plain ASCII, so reading it back
    // as Latin-1 loses nothing. Pass the raw id: a "%" is encoded too, so an id that is already
    // encoded changes again ("a%2Fb" becomes "a%252Fb").
    return QString::fromLatin1(QUrl::toPercentEncoding(id));
}

QString businessRequestDeletionPath(const QString &businessId)
{
    return recordPath(kBusinessesPath, businessId, QLatin1String("/request-deletion"));
}

QString businessCancelDeletionPath(const QString &businessId)
{
    return recordPath(kBusinessesPath, businessId, QLatin1String("/cancel-deletion"));
}

QString memberPath(const QString &memberId)
{
    return recordPath(kMembersPath, memberId);
}

QString memberStatusPath(const QString &memberId)
{
    return recordPath(kMembersPath, memberId, QLatin1String("/status"));
}

QString passwordResetResolvePath(const QString &requestId)
{
    return recordPath(kPasswordResetRequestsPath, requestId, QLatin1String("/resolve"));
}

QString memberInvitationPath(const QString &memberId)
{
    return recordPath(kMembersPath, memberId, QLatin1String("/invitation"));
}

QString approvalReviewPath(const QString &requestId)
{
    return recordPath(kApprovalsPath, requestId, QLatin1String("/review"));
}

QString productPath(const QString &productId)
{
    return recordPath(kProductsPath, productId);
}

QString purchasePath(const QString &purchaseId)
{
    return recordPath(kPurchasesPath, purchaseId);
}

QString expensePath(const QString &expenseId)
{
    return recordPath(kExpensesPath, expenseId);
}

QString accommodationPropertyPath(const QString &propertyId)
{
    return recordPath(kAccommodationPropertiesPath, propertyId);
}

QString accommodationUnitPath(const QString &unitId)
{
    return recordPath(kAccommodationUnitsPath, unitId);
}

QString accommodationPaymentReversePath(const QString &paymentId)
{
    // The tail is added after the helper returns, with the same result as passing it in: payment
    // "p7" gives "/api/v1/accommodation/payments/p7/reverse".
    return recordPath(kAccommodationPaymentsPath, paymentId) + QStringLiteral("/reverse");
}

QString accommodationContractPath(const QString &contractId)
{
    return recordPath(kAccommodationContractsPath, contractId);
}

QString accommodationContractLedgerPath(const QString &contractId)
{
    return recordPath(kAccommodationContractsPath, contractId, QLatin1String("/ledger"));
}

QString accommodationContractEndPath(const QString &contractId)
{
    return recordPath(kAccommodationContractsPath, contractId, QLatin1String("/end"));
}

QString accommodationContractExtendPath(const QString &contractId)
{
    return recordPath(kAccommodationContractsPath, contractId, QLatin1String("/extend"));
}

QString rezorCountPath(const QJsonValue &countId)
{
    // A count's id comes as a JSON value, so it is put into text form before it can be encoded:
    // the number 12 gives "/api/v1/rezor-counts/12".
    return recordPath(kRezorCountsPath, valueText(countId));
}

QString rezorCountCompletePath(const QJsonValue &countId)
{
    return recordPath(kRezorCountsPath, valueText(countId), QLatin1String("/complete"));
}

QString contactPath(const QString &contactId)
{
    return recordPath(kContactsPath, contactId);
}

QString saleVoidPath(const QString &saleId)
{
    return recordPath(kSalesPath, saleId, QLatin1String("/void"));
}

QString debtPaymentsPath(const QString &debtId)
{
    return recordPath(kDebtsPath, debtId, QLatin1String("/payments"));
}

QString debtFollowUpsPath(const QString &debtId)
{
    return recordPath(kDebtsPath, debtId, QLatin1String("/follow-ups"));
}

QString serviceOfferingPath(const QString &offeringId)
{
    return recordPath(kServiceOfferingsPath, offeringId);
}

QString bookingStatusPath(const QString &bookingId)
{
    return recordPath(kServiceBookingsPath, bookingId, QLatin1String("/status"));
}

QString serviceCounterPath(const QString &counterId)
{
    return recordPath(kServiceCountersPath, counterId);
}

QString serviceTabPath(const QString &tabId)
{
    return recordPath(kServiceTabsPath, tabId);
}

QString serviceTabLinesPath(const QString &tabId)
{
    // Here the id is the tab's and stands before "/lines": tab "9" gives
    // "/api/v1/service-tabs/9/lines". The paths of a single line have the two the other way round.
    return recordPath(kServiceTabsPath, tabId, QLatin1String("/lines"));
}

QString serviceTabClosePath(const QString &tabId)
{
    return recordPath(kServiceTabsPath, tabId, QLatin1String("/close"));
}

QString serviceTabCounterApprovePath(const QString &tabId)
{
    return recordPath(kServiceTabsPath, tabId, QLatin1String("/counter-approve"));
}

QString serviceTabRequestPaymentPath(const QString &tabId)
{
    return recordPath(kServiceTabsPath, tabId, QLatin1String("/request-payment"));
}

QString serviceTabClearUnpaidPath(const QString &tabId)
{
    return recordPath(kServiceTabsPath, tabId, QLatin1String("/clear-unpaid"));
}

QString serviceTabViewLinkPath(const QString &tabId)
{
    return recordPath(kServiceTabsPath, tabId, QLatin1String("/view-link"));
}

QString serviceTabLinePath(const QString &lineId)
{
    // A line is addressed without its tab: line "9" gives "/api/v1/service-tabs/lines/9". "/lines"
    // has to join the collection, because within the id its slash would be encoded.
    return recordPath(kServiceTabsPath + QStringLiteral("/lines"), lineId);
}

QString serviceTabLineCancelPath(const QString &lineId)
{
    return recordPath(kServiceTabsPath + QStringLiteral("/lines"), lineId, QLatin1String("/cancel"));
}

QString loanPath(const QString &loanId)
{
    return recordPath(kLoansPath, loanId);
}

QString loanPaymentsPath(const QString &loanId)
{
    return recordPath(kLoansPath, loanId, QLatin1String("/payments"));
}

QString loanVoidPath(const QString &loanId)
{
    return recordPath(kLoansPath, loanId, QLatin1String("/void"));
}

QString borrowerPath(const QString &borrowerId)
{
    // Borrower ids share their level with the fixed path that ends in "with-documents", so an id
    // of exactly that text would give the registration path.
    return recordPath(kBorrowersPath, borrowerId);
}

QString borrowerPhotoPath(const QString &borrowerId)
{
    return recordPath(kBorrowersPath, borrowerId, QLatin1String("/photo"));
}

QString borrowerDocumentsPath(const QString &borrowerId)
{
    return recordPath(kBorrowersPath, borrowerId, QLatin1String("/documents"));
}

QString financeRecordPath(const QString &recordId)
{
    return recordPath(kFinanceRecordsPath, recordId);
}

QString financeEntryPath(const QString &entryId)
{
    return recordPath(kFinanceEntriesPath, entryId);
}

QString financeLocationPath(const QString &locationId)
{
    return recordPath(kFinanceLocationsPath, locationId);
}

QString documentVerifyLink(const QString &defaultApiUrl, const QString &documentNumber)
{
    QString base = defaultApiUrl.trimmed();
    // The prefix brings its own leading "/", so each slash at the end of the address is dropped,
    // however many there are; one left over would double it. The blanks are trimmed first, as a
    // blank after the last slash would hide it from this loop. An address that is empty or all
    // slashes ends the loop as empty text, and the link then begins with the prefix.
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base + kVerifyPathPrefix + encodeUriComponent(documentNumber);
}

QString documentVerifyLink(const AppState &state, const QJsonObject &document)
{
    // Of the document just document_number is read, so a record without its other fields will do.
    // The address is asked from the provider at each call and not remembered here.
    return documentVerifyLink(state.apiBaseUrlProvider.defaultUrl(), jsonText(document, QStringLiteral("document_number")));
}

} // namespace kivo
