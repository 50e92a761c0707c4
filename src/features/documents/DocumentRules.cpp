/*
 * Holds the decisions behind the documents list and the form that prepares a new document, as
 * plain functions that return values or fill the line they are given. The business type picks an
 * items mode, and the mode then steers which rows can be chosen, how they are labelled, what
 * choosing one writes into a draft line, and the wording of titles, hints and errors. A finished
 * draft is checked by documentDraftProblem before documentRequestBody turns it into JSON. Both
 * skip lines with an empty itemId, so what was checked is what gets sent. No state is kept between
 * calls.
 */
#include "features/documents/DocumentRules.h"
#include "core/StoredText.h"

#include "core/BillingDocument.h"
#include "core/Json.h"
#include "core/Money.h"
#include "core/TextLookup.h"
#include "net/ApiError.h"

#include <QJsonArray>

namespace kivo {

namespace {

// Separates the parts of list tiles and of choice labels alike.
const QString kDot = QStringLiteral(" \u2022 ");

// A stock or rate field read as a decimal: a number or numeric text, else 0.
double decimalOf(const QJsonObject &item, const QString &key)
{
    return valueNumberStrict(item.value(key)).value_or(0.0);
}

QString propertyAndUnit(const QJsonObject &contract)
{
    return jsonText(contract, QStringLiteral("property_name")) + QStringLiteral(" / ")
        + jsonText(contract, QStringLiteral("unit_name"));
}

} // namespace

// Builds one row of the documents list: number and customer above, kind and status below, the
// total at the end. The pending flag comes from the record's own pending_offline field.
RecordTile documentTile(const QJsonObject &document, const QString &currencyCode, const QString &language)
{
    // The kinds and states the tables name are shown in the language; any
    // other value as the server sent it.
    const auto named = [&language](const QString &value, const QString &key) { return trKnown(language, key, value); };
    const QString type = jsonText(document, QStringLiteral("document_type"));
    const QString status = jsonText(document, QStringLiteral("status"));
    RecordTile tile;
    tile.title = jsonText(document, QStringLiteral("document_number")) + kDot
        + shownStoredText(language, jsonText(document, QStringLiteral("customer_name")));
    // The kind is its own lookup key, but "draft" is looked up under a key of its own,
    // document_status_draft. If the tables lack that key, the fallback is still the stored word
    // "draft".
    tile.subtitle = named(type, type) + kDot
        + named(status, status == QLatin1String("draft") ? QStringLiteral("document_status_draft") : status);
    tile.trailing = formatMoney(currencyCode, document.value(QStringLiteral("total")));
    tile.iconName = documentIconName(jsonText(document, QStringLiteral("document_type")));
    tile.pending = jsonBool(document, QStringLiteral("pending_offline"));
    return tile;
}

// Business types in the list get a hint that doesn't promise automatic sales receipts. Any other
// type, an empty one included, gets the sales wording.
QString documentsEmptyHintKey(const QString &businessType)
{
    static const QStringList noSales = {QStringLiteral("church"), QStringLiteral("mosque"), QStringLiteral("personal_finance"),
                                        QStringLiteral("microfinance"), QStringLiteral("sacco")};
    return noSales.contains(businessType)
               ? QStringLiteral("tap_create_to_make_a_receipt_an_invoice_or_a_quotation")
               : QStringLiteral("sales_receipts_appear_here_automatically_you_can_also_tap_create_for_an_invoice_receipt_or_quotation");
}

// Local rows come first and both lists keep their order. Nothing is merged or dropped, so a
// document present in both lists appears twice.
QList<QJsonObject> documentsListRows(const QList<QJsonObject> &local, const QList<QJsonObject> &server)
{
    QList<QJsonObject> rows = local;
    rows.append(server);
    return rows;
}

// The match is exact and case-sensitive. An unknown or empty type falls back to Products, which
// brings the stock rules of documentPickList and documentDraftProblem with it.
DocumentItemsMode documentItemsModeFor(const QString &businessType)
{
    if (businessType == QLatin1String("hotel"))
        return DocumentItemsMode::Hotel;
    if (businessType == QLatin1String("rental_property"))
        return DocumentItemsMode::Rental;
    return DocumentItemsMode::Products;
}

// Only Hotel is told apart here: Products would also give "rental", so a caller has to rule that
// mode out before asking for contracts.
QString contractsModeQuery(DocumentItemsMode mode)
{
    return mode == DocumentItemsMode::Hotel ? QStringLiteral("hotel") : QStringLiteral("rental");
}

QList<QJsonObject> documentPickList(DocumentItemsMode mode, const QList<QJsonObject> &rows)
{
    QList<QJsonObject> kept;
    for (const QJsonObject &row : rows) {
        if (mode == DocumentItemsMode::Products) {
            // A missing or unreadable stock figure reads as 0, so such a product is left out of
            // the list rather than offered with an unknown quantity.
            if (decimalOf(row, QStringLiteral("rezor")) > 0)
                kept.append(row);
            continue;
        }
        const QString status = jsonText(row, QStringLiteral("status"));
        // Contracts are excluded by the statuses that end them, not admitted by an active one, so
        // a contract with a missing or new status stays selectable.
        const bool ended = status == QLatin1String("ended") || status == QLatin1String("completed")
            || status == QLatin1String("cancelled");
        if (!ended && !jsonBool(row, QStringLiteral("is_charity")))
            kept.append(row);
    }
    return kept;
}

// The result points into pickList and is valid only while that list lives unchanged, so don't pass
// a temporary or keep the pointer across a reload. With duplicate ids the first row wins.
const QJsonObject *findPickItem(const QList<QJsonObject> &pickList, const QString &id)
{
    // An empty id means nothing has been chosen; without this test it would match a row that has
    // no id.
    if (id.isEmpty())
        return nullptr;
    for (const QJsonObject &item : pickList) {
        if (jsonText(item, QStringLiteral("id")) == id)
            return &item;
    }
    return nullptr;
}

// A product is labelled with its name and available quantity. A contract is labelled with its
// occupant and place, in the form "occupant • property / unit".
QString documentChoiceLabel(const QJsonObject &item, DocumentItemsMode mode, const QString &language)
{
    if (mode == DocumentItemsMode::Products) {
        const TrParams params{{QStringLiteral("quantity"), figureText(item.value(QStringLiteral("rezor")))}};
        return jsonText(item, QStringLiteral("name")) + kDot + kivo::tr(language, QStringLiteral("quantity_available"), params);
    }
    return jsonText(item, QStringLiteral("occupant_name")) + kDot + propertyAndUnit(item);
}

// Copies the chosen row into the draft line, overwriting its id, description and unit price but
// leaving the quantity alone. The price is stored as text because the draft holds what the form's
// fields show; documentRequestBody parses it back into a number. Setting itemId is what makes the
// line count in the check and in the request.
void chooseLineItem(DocumentLineDraft &line, const QJsonObject &item, DocumentItemsMode mode)
{
    line.itemId = jsonText(item, QStringLiteral("id"));
    switch (mode) {
    case DocumentItemsMode::Products:
        line.description = jsonText(item, QStringLiteral("name"));
        line.unitPrice = formatDecimal(decimalOf(item, QStringLiteral("selling_price")), 2);
        break;
    case DocumentItemsMode::Hotel:
        // This wording is fixed English and not looked up, since the description becomes part of
        // the document that is sent.
        line.description = QStringLiteral("Hotel accommodation - ") + propertyAndUnit(item);
        line.unitPrice = formatDecimal(decimalOf(item, QStringLiteral("rate")), 2);
        break;
    case DocumentItemsMode::Rental:
        line.description = QStringLiteral("Monthly rent - ") + propertyAndUnit(item);
        line.unitPrice = formatDecimal(decimalOf(item, QStringLiteral("rate")), 2);
        break;
    }
}

QString documentQuantityHint(const QJsonObject *chosen, DocumentItemsMode mode, const QString &language)
{
    // Has to come first: the product hint below dereferences the chosen row.
    if (!chosen)
        return kivo::tr(language, QStringLiteral("select_first"));
    switch (mode) {
    case DocumentItemsMode::Hotel:
        return kivo::tr(language, QStringLiteral("number_of_nights"));
    case DocumentItemsMode::Rental:
        return kivo::tr(language, QStringLiteral("number_of_months"));
    // Leaves the switch for the stock hint below. Naming the mode instead of using a default lets
    // a compiler warn when a new mode is added without a case.
    case DocumentItemsMode::Products:
        break;
    }
    const TrParams params{{QStringLiteral("quantity"), formatDecimal(decimalOf(*chosen, QStringLiteral("rezor")), 2)}};
    return kivo::tr(language, QStringLiteral("maximum_quantity"), params);
}

// Reports the first problem found, in a fixed order: name, no item, quantity, stock. Blank lines
// are ignored, so a form with one filled line and two untouched ones can pass. The pick list is
// consulted for products only; contracts have no stock to compare with.
DraftProblem documentDraftProblem(const DocumentDraft &draft, DocumentItemsMode mode, const QList<QJsonObject> &pickList)
{
    // Holds pointers into draft.lines, which stay valid because the draft is const and outlives
    // this call.
    std::vector<const DocumentLineDraft *> chosen;
    for (const DocumentLineDraft &line : draft.lines) {
        if (!line.itemId.isEmpty())
            chosen.push_back(&line);
    }
    // Counted after trimming, so "A " is too short and "Al" is accepted.
    if (draft.customerName.trimmed().size() < 2)
        return DraftProblem::Name;
    if (chosen.empty())
        return DraftProblem::NoItem;
    for (const DocumentLineDraft *line : chosen) {
        if (parseAmount(line->quantity) <= 0)
            return DraftProblem::Quantity;
    }
    if (mode == DocumentItemsMode::Products) {
        for (const DocumentLineDraft *line : chosen) {
            const QJsonObject *product = findPickItem(pickList, line->itemId);
            // A product no longer in the pick list counts as having no stock. Since quantities are
            // already known to be above 0, such a line always ends in the Stock problem. With a
            // stock of 3, a quantity of 3 passes and 3.5 does not.
            const double stock = product ? decimalOf(*product, QStringLiteral("rezor")) : 0.0;
            if (parseAmount(line->quantity) > stock)
                return DraftProblem::Stock;
        }
    }
    return DraftProblem::None;
}

// Words a problem for the user. Only NoItem depends on the mode, because what has to be selected
// is a booking, a tenancy or a product.
QString draftProblemText(DraftProblem problem, DocumentItemsMode mode, const QString &language)
{
    switch (problem) {
    case DraftProblem::None:
        return {};
    case DraftProblem::Name:
        return kivo::tr(language, QStringLiteral("enter_the_customer_or_payer_name"));
    case DraftProblem::NoItem:
        switch (mode) {
        case DocumentItemsMode::Hotel:
            return kivo::tr(language, QStringLiteral("select_an_active_booking"));
        case DocumentItemsMode::Rental:
            return kivo::tr(language, QStringLiteral("select_an_active_tenancy"));
        case DocumentItemsMode::Products:
            break;
        }
        return kivo::tr(language, QStringLiteral("select_at_least_one_available_product"));
    case DraftProblem::Quantity:
        return kivo::tr(language, QStringLiteral("every_item_quantity_must_be_greater_than_zero"));
    case DraftProblem::Stock:
        return kivo::tr(language, QStringLiteral("an_item_quantity_is_higher_than_the_available_stock"));
    }
    return {};
}

// An empty result means the draft has no problem, so callers can test the text itself.
QString documentDraftError(const DocumentDraft &draft, DocumentItemsMode mode, const QList<QJsonObject> &pickList,
                           const QString &language)
{
    return draftProblemText(documentDraftProblem(draft, mode, pickList), mode, language);
}

// Builds the request from the draft without checking it; run documentDraftProblem first. Texts are
// trimmed and amounts are sent as numbers. The body carries no totals, only the lines, discount,
// tax and amount paid they follow from.
QJsonObject documentRequestBody(const DocumentDraft &draft)
{
    QJsonArray items;
    for (const DocumentLineDraft &line : draft.lines) {
        if (line.itemId.isEmpty())
            continue;
        QJsonObject item;
        // A line is sent as description, quantity and price. The itemId serves the form only and
        // is not part of the request.
        item.insert(QStringLiteral("description"), line.description.trimmed());
        item.insert(QStringLiteral("quantity"), parseAmount(line.quantity));
        item.insert(QStringLiteral("unit_price"), parseAmount(line.unitPrice));
        items.append(item);
    }
    const QString phone = draft.customerPhone.trimmed();
    QJsonObject body;
    body.insert(QStringLiteral("document_type"), draft.documentType);
    body.insert(QStringLiteral("customer_name"), draft.customerName.trimmed());
    body.insert(QStringLiteral("customer_phone"), phone);
    // When the phone is marked as the WhatsApp number, it wins over anything still typed in the
    // separate field.
    body.insert(QStringLiteral("customer_whatsapp_phone"), draft.phoneUsesWhatsApp ? phone : draft.whatsappNumber.trimmed());
    body.insert(QStringLiteral("customer_address"), draft.address.trimmed());
    body.insert(QStringLiteral("customer_tax_number"), draft.taxNumber.trimmed());
    // Dates go out as year-month-day, for example 2025-03-05, independent of the display language.
    // An invalid date becomes an empty string.
    body.insert(QStringLiteral("issue_date"), draft.issueDate.toString(QStringLiteral("yyyy-MM-dd")));
    body.insert(QStringLiteral("due_date"), draft.dueDate.toString(QStringLiteral("yyyy-MM-dd")));
    body.insert(QStringLiteral("discount"), parseAmount(draft.discount));
    body.insert(QStringLiteral("tax"), parseAmount(draft.tax));
    body.insert(QStringLiteral("amount_paid"), parseAmount(draft.amountPaid));
    body.insert(QStringLiteral("notes"), draft.notes.trimmed());
    body.insert(QStringLiteral("items"), items);
    return body;
}

QString documentDialogTitle(DocumentItemsMode mode, const QString &language)
{
    switch (mode) {
    case DocumentItemsMode::Hotel:
        return kivo::tr(language, QStringLiteral("prepare_guest_document"));
    case DocumentItemsMode::Rental:
        return kivo::tr(language, QStringLiteral("prepare_rental_document"));
    case DocumentItemsMode::Products:
        break;
    }
    return kivo::tr(language, QStringLiteral("prepare_sales_document"));
}

// Tells the user why there is nothing to choose, for when documentPickList has left no rows in
// this mode.
QString emptyPickListText(DocumentItemsMode mode, const QString &language)
{
    switch (mode) {
    case DocumentItemsMode::Hotel:
        return kivo::tr(language, QStringLiteral("no_active_bookings_are_available_for_a_document"));
    case DocumentItemsMode::Rental:
        return kivo::tr(language, QStringLiteral("no_active_tenancies_are_available_for_a_document"));
    case DocumentItemsMode::Products:
        break;
    }
    return kivo::tr(language, QStringLiteral("no_products_are_currently_available_add_stock_before_creating_this_document"));
}

// Compares the kind exactly as written in lower case; any value other than "receipt" or
// "quotation" gets the invoice explanation.
QString documentTypeExplanation(const QString &documentType, const QString &language)
{
    if (documentType == QLatin1String("receipt"))
        return kivo::tr(language,
                        QStringLiteral("receipt_give_this_after_the_customer_has_paid_it_proves_that_payment_was_received"));
    if (documentType == QLatin1String("quotation"))
        return kivo::tr(language, QStringLiteral("quotation_send_this_before_a_sale_to_show_the_customer_the_expected_"
                                                 "items_and_prices_it_is_not_a_payment_request"));
    return kivo::tr(language, QStringLiteral("invoice_send_this_when_asking_a_customer_to_pay_it_shows_what_they_bought_"
                                             "the_total_and_any_amount_still_unpaid"));
}

// Rethrows the stored exception to sort it by type. A request failure with a "detail" in its JSON
// answer shows that detail, one without it suggests checking the connection, and any other failure
// gets the general text.
QString documentCreateFailureText(std::exception_ptr failure, const QString &language)
{
    try {
        // Rethrowing a null exception_ptr is undefined behaviour, so a null one skips to the
        // general text.
        if (failure)
            std::rethrow_exception(failure);
    } catch (const ApiError &error) {
        const QJsonValue detail =
            error.hasResponse() && error.body.isObject() ? error.body.toObject().value(QStringLiteral("detail")) : QJsonValue();
        // A missing key reads as undefined and the stand-by value above is null, so both are
        // tested. The detail need not be a string, which is why bodyTextForm turns it into text.
        if (!detail.isNull() && !detail.isUndefined()) {
            const TrParams params{{QStringLiteral("detail"), bodyTextForm(detail)}};
            return kivo::tr(language, QStringLiteral("could_not_create_detail"), params);
        }
        return kivo::tr(language, QStringLiteral("could_not_create_the_document_check_the_connection_and_try_again"));
    } catch (...) {
        // Not a request's failure: the general text below.
    }
    return kivo::tr(language, QStringLiteral("could_not_create_the_document_please_try_again"));
}

// Takes kind and number from the document passed in, not from the draft, which has no number. The
// kind is inserted as stored, without translation.
QString documentCreatedText(const QJsonObject &document, const QString &language)
{
    const TrParams params{{QStringLiteral("type"), jsonText(document, QStringLiteral("document_type"))},
                          {QStringLiteral("number"), jsonText(document, QStringLiteral("document_number"))}};
    return kivo::tr(language, QStringLiteral("document_created_successfully"), params);
}

} // namespace kivo
