// The rules of billing documents without widgets: the record reader, the
// verify link, what a card shows, what a document can be made from, the
// checks of a new document in their order, its request body and the texts
// of a refused create.

#include "core/AppState.h"
#include "core/BillingDocument.h"
#include "core/JsonTypeError.h"
#include "core/Preferences.h"
#include "features/documents/DocumentRules.h"
#include "net/ApiError.h"
#include "net/ApiPaths.h"
#include "core/ServerAddress.h"
#include "support/TestApp.h"

#include <QJsonArray>
#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::test;

namespace {

const QString kEn = QStringLiteral("en");

// A product row as the server lists it, with its stock under "rezor". Stock and price are JSON
// values, so a case can pass a number, a numeric text or an unreadable text.
QJsonObject product(const QString &id, const QJsonValue &stock, const QJsonValue &price = 1000)
{
    return QJsonObject{{"id", id}, {"name", "Product " + id}, {"rezor", stock}, {"selling_price", price}};
}

// A line as it looks once a product is chosen. Quantity and price are texts, as in the form's
// fields, and the price carries a thousands comma that the request body has to turn into the
// number 1000.
DocumentLineDraft chosen(const QString &id, const QString &quantity)
{
    DocumentLineDraft line;
    line.itemId = id;
    line.description = "Product " + id;
    line.quantity = quantity;
    line.unitPrice = QStringLiteral("1,000");
    return line;
}

// Fields not set here keep the defaults of DocumentDraft. The request body test relies on two of
// them: the type is "invoice" and the phone doubles as the WhatsApp number.
DocumentDraft draftOf(const QString &name, std::vector<DocumentLineDraft> lines)
{
    DocumentDraft draft;
    draft.customerName = name;
    draft.issueDate = QDate(2026, 12, 14);
    draft.dueDate = QDate(2026, 12, 28);
    draft.lines = std::move(lines);
    return draft;
}

// The error of a request that did get an answer: it carries a status and a body, unlike a
// connection error, which has neither.
ApiError answered(int status, const QJsonValue &body)
{
    ApiRequest request;
    request.method = QStringLiteral("POST");
    request.path = kDocumentsPath;
    ApiError error(ApiErrorKind::badResponse, request);
    error.status = status;
    error.body = body;
    return error;
}

} // namespace

TEST(DocumentRecord, VerifyLinkEncodesTheNumberAsOneComponentOnTheDefaultServer)
{
    struct Case {
        QString server;
        QString number;
        QString link;
    };
    const Case cases[] = {
        {"https://api.example.test", "INV 1/2", "https://api.example.test/api/v1/verify/INV%201%2F2"},
        {"https://api.example.test/", "RCT-0001", "https://api.example.test/api/v1/verify/RCT-0001"},
        {"https://api.example.test", "", "https://api.example.test/api/v1/verify/"},
        {"https://api.example.test", "F\u00e4ktura#1?&x=y", "https://api.example.test/api/v1/verify/F%C3%A4ktura%231%3F%26x%3Dy"},
        {"https://api.example.test", "A(1)!*'~._-", "https://api.example.test/api/v1/verify/A(1)!*'~._-"},
        {"https://api.example.test", "../../admin", "https://api.example.test/api/v1/verify/..%2F..%2Fadmin"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.number.toStdString());
        EXPECT_EQ(documentVerifyLink(c.server, c.number), c.link);
    }
}

TEST(DocumentRecord, VerifyLinkStaysOnTheDefaultServerWhileALocalNetworkServerIsInUse)
{
    TestApp app;
    // The address is saved first and then restored, because the provider takes it from the
    // preferences.
    saveApiBaseUrl(*app.prefs, QStringLiteral("http://192.168.1.20:8000"), app.defaultApiUrl);
    app.state->apiBaseUrlProvider.restore();
    // Without this check the test could pass simply because the local address never came into use.
    ASSERT_EQ(app.state->apiBaseUrlProvider.url(), QStringLiteral("http://192.168.1.20:8000"));
    const QJsonObject document{{"document_number", "INV 1/2"}};
    EXPECT_EQ(documentVerifyLink(*app.state, document), kTestApiUrl + "/api/v1/verify/INV%201%2F2");
}

TEST(DocumentRecord, ReadsServerAndLocalRecordsDefensively)
{
    // Mixes the forms a field can take: amounts as numbers, as numeric text and as unreadable
    // text, and a bare 7 among the items.
    const QJsonObject server{{"id", "d1"},
                             {"document_number", "INV-0007"},
                             {"document_type", "invoice"},
                             {"status", "partially_paid"},
                             {"customer_name", "Mama Neema"},
                             {"due_date", "2026-12-28"},
                             {"subtotal", "1200.50"},
                             {"total", 1300},
                             {"amount_paid", "abc"},
                             {"items", QJsonArray{QJsonObject{{"description", "Rice"}, {"quantity", "2"}, {"unit_price", 600.25}},
                                                  7, QJsonObject{{"description", "Oil"}, {"line_total", 99}}}}};
    const BillingDocument d = BillingDocument::fromJson(server);
    EXPECT_EQ(d.documentNumber, "INV-0007");
    EXPECT_EQ(d.status, "partially_paid");
    EXPECT_FALSE(d.isReceipt());
    // Stops here when the value is absent, since the next line dereferences it.
    ASSERT_TRUE(d.subtotal);
    EXPECT_DOUBLE_EQ(*d.subtotal, 1200.5);
    // The fallback of -1 differs from the expected amount, so a missing total fails instead of
    // passing unnoticed.
    EXPECT_DOUBLE_EQ(d.total.value_or(-1), 1300);
    EXPECT_FALSE(d.amountPaid) << "a value that is not a number is absent, not 0";
    EXPECT_FALSE(d.discount);
    // Also guards the indexes below: the 7 in the middle is dropped, so the "Oil" record moves up
    // to index 1.
    ASSERT_EQ(d.items.size(), 2u) << "an item that is not a record is skipped";
    EXPECT_DOUBLE_EQ(d.items[0].quantity, 2);
    EXPECT_DOUBLE_EQ(d.items[0].unitPrice, 600.25);
    // The line total stays absent; the reader does not work it out as 2 x 600.25.
    EXPECT_FALSE(d.items[0].lineTotal);
    EXPECT_DOUBLE_EQ(d.items[1].lineTotal.value_or(0), 99);

    // A record made on this device has no due date, and its item names a product instead of
    // carrying a description.
    const QJsonObject local{{"id", "doc_s1"},
                            {"document_number", "OFF-1"},
                            {"document_type", "receipt"},
                            {"status", "paid"},
                            {"total", 5000},
                            {"pending_offline", true},
                            {"items", QJsonArray{QJsonObject{{"product_id", "p1"}, {"quantity", 1}}}}};
    const BillingDocument l = BillingDocument::fromJson(local);
    EXPECT_TRUE(l.isReceipt());
    EXPECT_TRUE(l.pendingOffline);
    EXPECT_TRUE(l.dueDate.isEmpty());
    EXPECT_EQ(l.items.at(0).productId, "p1");
}

// One entry that is not a record makes the whole list fail here, while the items inside a document
// merely lose that entry.
TEST(DocumentRecord, RowsMustBeAListOfRecords)
{
    const QJsonArray good{QJsonObject{{"id", "a"}}, QJsonObject{{"id", "b"}}};
    EXPECT_EQ(billingRows(good).size(), 2);
    EXPECT_TRUE(billingRows(QJsonArray()).isEmpty());
    // In turn: null, a record that wraps the list, a text, and a list with a number among its
    // records. An empty list is not an error, as the check above shows.
    const QJsonValue bad[] = {QJsonValue(), QJsonValue(QJsonObject{{"items", good}}), QJsonValue("x"),
                              QJsonValue(QJsonArray{QJsonObject{{"id", "a"}}, 3})};
    for (const QJsonValue &value : bad)
        EXPECT_THROW(billingRows(value), JsonTypeError);
}

TEST(DocumentsList, CardShowsNumberCustomerTypeStatusAndTotal)
{
    struct Case {
        QJsonObject document;
        QString title, subtitle, trailing, icon;
        bool pending;
    };
    // The receipt icon follows the document type, and the other types share "description". A total
    // sent as text is read and grouped like a number: "68000.5" shows as 68,000.5. A missing total
    // shows as zero, and a missing customer leaves the number and the bullet with nothing after
    // them. The last case is unpaid and pending, so the pending mark comes from pending_offline
    // and not from the status.
    const Case cases[] = {
        {QJsonObject{{"document_number", "RCT-0002"}, {"customer_name", "Walk-in customer"}, {"document_type", "receipt"},
                     {"status", "paid"}, {"total", 3600}},
         "RCT-0002 \u2022 Walk-in customer", "Receipt \u2022 Paid", "TZS 3,600", "receipt_long", false},
        {QJsonObject{{"document_number", "INV-0001"}, {"customer_name", "Neema"}, {"document_type", "invoice"},
                     {"status", "unpaid"}, {"total", "68000.5"}},
         "INV-0001 \u2022 Neema", "Invoice \u2022 Unpaid", "TZS 68,000.5", "description", false},
        {QJsonObject{{"document_number", "QUO-0001"}, {"document_type", "quotation"}, {"status", "draft"}},
         "QUO-0001 \u2022 ", "Quotation \u2022 Draft", "TZS 0", "description", false},
        {QJsonObject{{"document_number", "OFF-7"}, {"customer_name", "Walk-in customer"}, {"document_type", "receipt"},
                     {"status", "unpaid"}, {"total", 1200}, {"pending_offline", true}},
         "OFF-7 \u2022 Walk-in customer", "Receipt \u2022 Unpaid", "TZS 1,200", "receipt_long", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        const RecordTile tile = documentTile(c.document, QStringLiteral("TZS"), QStringLiteral("en"));
        EXPECT_EQ(tile.title, c.title);
        EXPECT_EQ(tile.subtitle, c.subtitle);
        EXPECT_EQ(tile.trailing, c.trailing);
        EXPECT_EQ(tile.iconName, c.icon);
        EXPECT_EQ(tile.pending, c.pending);
    }
    // In Kiswahili; a state the tables do not name stays as the server sent it.
    const QJsonObject sent{{"document_type", "invoice"}, {"status", "sent"}};
    EXPECT_EQ(documentTile(sent, QStringLiteral("TZS"), QStringLiteral("sw")).subtitle, "Ankara \u2022 sent");
    const QJsonObject draft{{"document_type", "quotation"}, {"status", "draft"}};
    EXPECT_EQ(documentTile(draft, QStringLiteral("TZS"), QStringLiteral("sw")).subtitle, "Nukuu ya bei \u2022 Rasimu");
}

TEST(DocumentsList, DocumentsOfThisDeviceComeFirstAndAreNotMerged)
{
    // "doc_s1" is in both lists on purpose. It must appear twice in the result, since rows are
    // joined without comparing ids, and both lists keep their own order.
    const QList<QJsonObject> local{QJsonObject{{"id", "doc_s2"}}, QJsonObject{{"id", "doc_s1"}}};
    const QList<QJsonObject> server{QJsonObject{{"id", "d9"}}, QJsonObject{{"id", "doc_s1"}}};
    const QList<QJsonObject> rows = documentsListRows(local, server);
    QStringList ids;
    for (const QJsonObject &row : rows)
        ids << row.value("id").toString();
    EXPECT_EQ(ids, (QStringList{"doc_s2", "doc_s1", "d9", "doc_s1"}));
}

TEST(CreateDocument, ModeFollowsTheBusinessType)
{
    EXPECT_EQ(documentItemsModeFor("hotel"), DocumentItemsMode::Hotel);
    EXPECT_EQ(documentItemsModeFor("rental_property"), DocumentItemsMode::Rental);
    // A type without a mode of its own falls back to products, and so does an empty one.
    EXPECT_EQ(documentItemsModeFor("retail_shop"), DocumentItemsMode::Products);
    EXPECT_EQ(documentItemsModeFor(""), DocumentItemsMode::Products);
    EXPECT_EQ(contractsModeQuery(DocumentItemsMode::Hotel), "hotel");
    EXPECT_EQ(contractsModeQuery(DocumentItemsMode::Rental), "rental");
}

TEST(CreateDocument, PickListKeepsProductsInStockAndActiveContracts)
{
    // Only stock above zero keeps a product: 3 and the text "2.5" pass, while 0, -2, the
    // unreadable "x" and a row with no stock at all are dropped.
    const QList<QJsonObject> products{product("a", 3),  product("b", 0),    product("c", -2),
                                      product("d", "2.5"), product("e", "x"), QJsonObject{{"id", "f"}}};
    QStringList kept;
    for (const QJsonObject &row : documentPickList(DocumentItemsMode::Products, products))
        kept << row.value("id").toString();
    EXPECT_EQ(kept, (QStringList{"a", "d"}));

    // Ended, completed and cancelled contracts are left out. A charity contract is left out even
    // when it is active (k5), while an explicit false does no harm (k6). That same row shows that
    // "reserved" counts as open, so the filter does not ask for "active" alone.
    const QList<QJsonObject> contracts{
        QJsonObject{{"id", "k1"}, {"status", "active"}},
        QJsonObject{{"id", "k2"}, {"status", "ended"}},
        QJsonObject{{"id", "k3"}, {"status", "completed"}},
        QJsonObject{{"id", "k4"}, {"status", "cancelled"}},
        QJsonObject{{"id", "k5"}, {"status", "active"}, {"is_charity", true}},
        QJsonObject{{"id", "k6"}, {"status", "reserved"}, {"is_charity", false}},
    };
    // The list is used again, so the product ids have to go before the contracts are collected.
    kept.clear();
    for (const QJsonObject &row : documentPickList(DocumentItemsMode::Rental, contracts))
        kept << row.value("id").toString();
    EXPECT_EQ(kept, (QStringList{"k1", "k6"}));
}

TEST(CreateDocument, ChoosingAnItemFillsDescriptionAndPrice)
{
    struct Case {
        DocumentItemsMode mode;
        QJsonObject item;
        QString description, price, choice;
    };
    // The id is a number and the rate a text, the reverse of what product() gives, so both forms
    // of each are covered.
    const QJsonObject room{{"id", 11},        {"occupant_name", "Asha"}, {"occupant_phone", "+255700"},
                           {"property_name", "Palm Inn"}, {"unit_name", "Room 4"}, {"rate", "45000"}};
    // The room appears under both contract modes: the mode alone decides between "Hotel
    // accommodation" and "Monthly rent", while price and choice label stay the same. The soap has
    // no selling price and gets "0", not an empty field.
    const Case cases[] = {
        {DocumentItemsMode::Products, product("p1", 12.5, 3500), "Product p1", "3,500", "Product p1 \u2022 12.5 available"},
        {DocumentItemsMode::Products, QJsonObject{{"id", "p2"}, {"name", "Soap"}, {"rezor", 3}}, "Soap", "0",
         "Soap \u2022 3 available"},
        {DocumentItemsMode::Hotel, room, "Hotel accommodation - Palm Inn / Room 4", "45,000", "Asha \u2022 Palm Inn / Room 4"},
        {DocumentItemsMode::Rental, room, "Monthly rent - Palm Inn / Room 4", "45,000", "Asha \u2022 Palm Inn / Room 4"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.description.toStdString());
        DocumentLineDraft line;
        // Set before the choice, so the check below can tell whether choosing an item overwrites
        // it.
        line.quantity = QStringLiteral("2");
        chooseLineItem(line, c.item, c.mode);
        // toString() gives an empty text for a JSON number, so the expected id of the room, the
        // one numeric id in the table, is written out here.
        EXPECT_EQ(line.itemId, c.item.value("id").isDouble() ? QStringLiteral("11") : c.item.value("id").toString());
        EXPECT_EQ(line.description, c.description);
        EXPECT_EQ(line.unitPrice, c.price);
        EXPECT_EQ(line.quantity, "2") << "choosing keeps the quantity";
        EXPECT_EQ(documentChoiceLabel(c.item, c.mode, kEn), c.choice);
    }
    const QJsonObject stocked = product("p1", 1234.5);
    // Null stands for a line with no item chosen yet; the hint then asks for the choice instead of
    // naming a limit.
    EXPECT_EQ(documentQuantityHint(nullptr, DocumentItemsMode::Products, kEn), "Select first");
    EXPECT_EQ(documentQuantityHint(&stocked, DocumentItemsMode::Products, kEn), "Maximum 1,234.5");
    // Contracts have no stock to limit them, so the hint names the unit being counted: nights for
    // a hotel, months for a rental.
    EXPECT_EQ(documentQuantityHint(&room, DocumentItemsMode::Hotel, kEn), "Number of nights");
    EXPECT_EQ(documentQuantityHint(&room, DocumentItemsMode::Rental, kEn), "Number of months");
}

TEST(CreateDocument, ChecksRunInOrderAndTheFirstFailureIsShown)
{
    // The stock that the cases below are measured against: 3 of "a" and 10 of "b".
    const QList<QJsonObject> stock{product("a", 3), product("b", 10)};
    // A line as the form adds it, with no item id. It is ignored next to a chosen line, but does
    // not count as an item by itself.
    DocumentLineDraft unchosen;
    struct Case {
        const char *what;
        DocumentItemsMode mode;
        DocumentDraft draft;
        DraftProblem problem;
    };
    // The order is name, items, quantities, stock. Quantities are checked on every line before
    // stock on any: with 9 of "a" (stock 3) and 0 of "b", the zero is reported although its line
    // comes second. "1,1" is read as 11, which exceeds the 10 in stock; read as 1.1 it would pass.
    // Two lines with 2 of "a" pass although they make 4 together, because each line is compared
    // with the stock alone. A product missing from the list counts as having none.
    const Case cases[] = {
        {"one character after trimming", DocumentItemsMode::Products, draftOf(" A ", {chosen("a", "1")}), DraftProblem::Name},
        {"the name comes before the items", DocumentItemsMode::Products, draftOf("A", {unchosen}), DraftProblem::Name},
        {"two characters pass", DocumentItemsMode::Products, draftOf("Al", {chosen("a", "1")}), DraftProblem::None},
        {"only an unchosen line", DocumentItemsMode::Products, draftOf("Alex", {unchosen}), DraftProblem::NoItem},
        {"no lines at all", DocumentItemsMode::Rental, draftOf("Alex", {}), DraftProblem::NoItem},
        {"quantity 0", DocumentItemsMode::Products, draftOf("Alex", {chosen("a", "0")}), DraftProblem::Quantity},
        {"negative quantity", DocumentItemsMode::Products, draftOf("Alex", {chosen("a", "-1")}), DraftProblem::Quantity},
        {"empty quantity", DocumentItemsMode::Products, draftOf("Alex", {chosen("a", "")}), DraftProblem::Quantity},
        {"unreadable quantity", DocumentItemsMode::Products, draftOf("Alex", {chosen("a", "two")}), DraftProblem::Quantity},
        {"zero before a stock excess", DocumentItemsMode::Products, draftOf("Alex", {chosen("a", "9"), chosen("b", "0")}),
         DraftProblem::Quantity},
        {"3.5 over stock 3", DocumentItemsMode::Products, draftOf("Alex", {chosen("a", "3.5")}), DraftProblem::Stock},
        {"3 of stock 3", DocumentItemsMode::Products, draftOf("Alex", {chosen("a", "3")}), DraftProblem::None},
        {"commas dropped", DocumentItemsMode::Products, draftOf("Alex", {chosen("b", "1,1")}), DraftProblem::Stock},
        {"lines of one product are not added", DocumentItemsMode::Products,
         draftOf("Alex", {chosen("a", "2"), chosen("a", "2")}), DraftProblem::None},
        {"an unchosen line is left out", DocumentItemsMode::Products, draftOf("Alex", {unchosen, chosen("b", "4")}),
         DraftProblem::None},
        {"a product no longer listed has no stock", DocumentItemsMode::Products, draftOf("Alex", {chosen("gone", "1")}),
         DraftProblem::Stock},
        {"contracts have no stock", DocumentItemsMode::Hotel, draftOf("Alex", {chosen("k1", "30")}), DraftProblem::None},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(documentDraftProblem(c.draft, c.mode, stock), c.problem);
    }

    struct Text {
        DraftProblem problem;
        DocumentItemsMode mode;
        QString text;
    };
    // In this table the wording depends on the mode only for a missing item, as a shop picks
    // products while the others pick a booking or a tenancy. No problem gives an empty text.
    const Text texts[] = {
        {DraftProblem::Name, DocumentItemsMode::Products, "Enter the customer or payer name."},
        {DraftProblem::NoItem, DocumentItemsMode::Products, "Select at least one available product."},
        {DraftProblem::NoItem, DocumentItemsMode::Hotel, "Select an active booking."},
        {DraftProblem::NoItem, DocumentItemsMode::Rental, "Select an active tenancy."},
        {DraftProblem::Quantity, DocumentItemsMode::Products, "Every item quantity must be greater than zero."},
        {DraftProblem::Stock, DocumentItemsMode::Products, "An item quantity is higher than the available stock."},
        {DraftProblem::None, DocumentItemsMode::Products, ""},
    };
    for (const Text &t : texts)
        EXPECT_EQ(draftProblemText(t.problem, t.mode, kEn), t.text);
}

TEST(CreateDocument, RequestBodySendsEveryFieldWithEmptyTextsAndZeroAmounts)
{
    struct Case {
        const char *what;
        DocumentDraft draft;
        QJsonObject expected;
    };
    // Spaces around the name are cut, and a phone of spaces alone is sent as an empty text, not
    // left out.
    DocumentDraft empty = draftOf("  Alex  ", {chosen("a", "2")});
    empty.customerPhone = QStringLiteral("   ");

    // The line in the middle has no item and must not reach the body, so three lines become two
    // items. "1,000.5" loses its comma and is sent as the number 1000.5.
    DocumentDraft ticked = draftOf("Alex", {chosen("a", "1,000.5"), DocumentLineDraft(), chosen("b", "1")});
    ticked.documentType = QStringLiteral("receipt");
    ticked.customerPhone = QStringLiteral(" +255712000111 ");
    // Differs from the phone on purpose: while the box is ticked this number must be ignored and
    // the phone sent in its place.
    ticked.whatsappNumber = QStringLiteral("+255799999999");
    ticked.address = QStringLiteral(" Kariakoo ");
    ticked.taxNumber = QStringLiteral(" 123-456 ");
    ticked.discount = QStringLiteral("1,500");
    ticked.tax = QStringLiteral("18.5");
    // An amount that cannot be read is sent as 0; it does not stop the request.
    ticked.amountPaid = QStringLiteral("junk");
    ticked.notes = QStringLiteral(" Pay in 14 days ");
    // Padded so that the expected "Rice" shows the description being trimmed. It also differs from
    // the product's own name, so the text typed in the line is what counts.
    ticked.lines.front().description = QStringLiteral("  Rice  ");

    // Copied after the fields above are set, so the two drafts differ only in the tick and in the
    // spaces around the WhatsApp number.
    DocumentDraft unticked = ticked;
    unticked.phoneUsesWhatsApp = false;
    unticked.whatsappNumber = QStringLiteral(" +255799999999 ");

    // An item sends its description, quantity and unit price, but not the id of the product it was
    // chosen from.
    const QJsonArray oneItem{QJsonObject{{"description", "Product a"}, {"quantity", 2}, {"unit_price", 1000}}};
    const QJsonArray twoItems{QJsonObject{{"description", "Rice"}, {"quantity", 1000.5}, {"unit_price", 1000}},
                              QJsonObject{{"description", "Product b"}, {"quantity", 1}, {"unit_price", 1000}}};
    const QJsonObject base{{"document_type", "invoice"}, {"customer_name", "Alex"}, {"customer_phone", ""},
                           {"customer_whatsapp_phone", ""}, {"customer_address", ""}, {"customer_tax_number", ""},
                           {"issue_date", "2026-12-14"}, {"due_date", "2026-12-28"}, {"discount", 0}, {"tax", 0},
                           {"amount_paid", 0}, {"notes", ""}, {"items", oneItem}};
    QJsonObject withWhatsApp{{"document_type", "receipt"}, {"customer_name", "Alex"}, {"customer_phone", "+255712000111"},
                             {"customer_whatsapp_phone", "+255712000111"}, {"customer_address", "Kariakoo"},
                             {"customer_tax_number", "123-456"}, {"issue_date", "2026-12-14"},
                             {"due_date", "2026-12-28"}, {"discount", 1500}, {"tax", 18.5}, {"amount_paid", 0},
                             {"notes", "Pay in 14 days"}, {"items", twoItems}};
    // One key differs from the ticked body. Any other difference between the two requests would be
    // a side effect of the tick and fails the case.
    QJsonObject withoutWhatsApp = withWhatsApp;
    withoutWhatsApp.insert("customer_whatsapp_phone", "+255799999999");

    const Case cases[] = {
        {"empty texts and amounts", empty, base},
        {"the phone is the WhatsApp number while ticked", ticked, withWhatsApp},
        {"the typed WhatsApp number once unticked", unticked, withoutWhatsApp},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Whole objects are compared, so a field that is missing fails the case, and so does one
        // too many.
        EXPECT_EQ(documentRequestBody(c.draft), c.expected);
    }
}

TEST(CreateDocument, RefusalTexts)
{
    struct Case {
        const char *what;
        std::exception_ptr failure;
        QString text;
    };
    ApiRequest request;
    // No status and no body: the request never reached an answer, which is what the advice to
    // check the connection is for.
    ApiError noAnswer(ApiErrorKind::connectionError, request, QStringLiteral("refused"));
    // The server's own words are shown only when the body is a record whose detail is not null. A
    // detail that is a list is shown as compact JSON. Answers without a usable detail get the same
    // text as no answer at all, whatever their status. A failure that is not an ApiError leaves
    // the connection out of its advice.
    const Case cases[] = {
        {"the server's detail", std::make_exception_ptr(answered(422, QJsonObject{{"detail", "Bad date"}})),
         "Could not create: Bad date"},
        {"a detail list in its text form",
         std::make_exception_ptr(answered(422, QJsonObject{{"detail", QJsonArray{QJsonObject{{"msg", "bad"}}}}})),
         "Could not create: [{\"msg\":\"bad\"}]"},
        {"no answer", std::make_exception_ptr(noAnswer),
         "Could not create the document. Check the connection and try again."},
        {"an answer without detail", std::make_exception_ptr(answered(500, QJsonObject{{"message", "boom"}})),
         "Could not create the document. Check the connection and try again."},
        {"a null detail", std::make_exception_ptr(answered(400, QJsonObject{{"detail", QJsonValue()}})),
         "Could not create the document. Check the connection and try again."},
        {"a text body", std::make_exception_ptr(answered(502, QJsonValue("Bad gateway"))),
         "Could not create the document. Check the connection and try again."},
        {"anything else", std::make_exception_ptr(JsonTypeError("String", "Map<String, dynamic>")),
         "Could not create the document. Please try again."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(documentCreateFailureText(c.failure, kEn), c.text);
    }
    // The type goes into the sentence as the server sent it, in lower case, and not as the label
    // "Invoice" that the cards show.
    EXPECT_EQ(documentCreatedText(QJsonObject{{"document_type", "invoice"}, {"document_number", "INV-0004"}}, kEn),
              "invoice INV-0004 created successfully");
}

// A business that sells is told its sales receipts appear by themselves; a
// church is not told of sales it never makes.
TEST(DocumentRules, TheEmptyListHintFollowsTheFamily)
{
    // Only the beginning is compared for these types, so the rest of the hint may be worded
    // freely.
    const QString sales = "Sales receipts appear here automatically";
    // The empty type is treated as a business that sells, matching the fallback to products when
    // the items mode is chosen.
    for (const char *type : {"retail_shop", "hotel", "barbershop", ""})
        EXPECT_TRUE(kivo::tr("en", documentsEmptyHintKey(type)).startsWith(sales)) << type;
    for (const char *type : {"church", "mosque", "personal_finance", "microfinance", "sacco"})
        EXPECT_EQ(kivo::tr("en", documentsEmptyHintKey(type)), "Tap Create to make a receipt, an invoice or a quotation.")
            << type;
}
