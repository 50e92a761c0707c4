// Billing documents: the shop's quotations, invoices and receipts, listed
// newest first, and new documents that the server numbers in their own
// series (INV-, RCT-, QUO-), totals and gives a status.

#include "server/DemoRouter.h"

#include <QDate>
#include <QJsonArray>

#include <algorithm>
#include <cmath>

namespace kivo::test::demo {

namespace {


// Serves a list route and a create route over one stored list of JSON documents. Creation checks
// the body step by step, copies the accepted fields, adds an id and a number, and passes the
// result through the same totalling step as the seed data before appending it. Money figures and
// status are therefore fixed when a document is stored, and listing only returns a reversed copy.
// Numbers come from counting the stored documents of a series, so the list itself is the only
// counter.
QString seriesOf(const QString &type)
{
    if (type == QLatin1String("receipt"))
        return QStringLiteral("RCT-");
    if (type == QLatin1String("quotation"))
        return QStringLiteral("QUO-");
    // The fallback series: createDocument refuses unknown types first, so only invoices reach this
    // from there.
    return QStringLiteral("INV-");
}

// What the server keeps of a document: its lines with their totals, and the
// money figures and status that follow from them.
QJsonObject totalled(QJsonObject document, const QJsonArray &items)
{
    QJsonArray lines;
    double subtotal = 0;
    for (const QJsonValue &value : items) {
        QJsonObject line = value.toObject();
        const double quantity = numberOf(line.value("quantity"));
        const double price = numberOf(line.value("unit_price"));
        // Quantity and price go back as the numbers used in the sum; other fields of the line,
        // such as its description, stay as sent.
        line.insert("quantity", quantity);
        line.insert("unit_price", price);
        line.insert("line_total", money(quantity * price));
        // Adds the raw product, not the line_total, so what money() does to a single line does not
        // carry into the subtotal.
        subtotal += quantity * price;
        lines.append(line);
    }
    const double discount = numberOf(document.value("discount"));
    const double tax = numberOf(document.value("tax"));
    // A discount larger than the rest gives zero, not a negative total: 1000 - 1500 + 0 becomes 0.
    const double total = std::max(0.0, money(subtotal - discount + tax));
    const QString type = textOf(document.value("document_type"));
    // A receipt is given for money received: with nothing entered, the whole total.
    const double entered = numberOf(document.value("amount_paid"));
    const double paid = type == QLatin1String("receipt") && entered <= 0 ? total : entered;
    // Paying more than the total leaves a balance of 0, while amount_paid keeps the full sum.
    const double balance = std::max(0.0, money(total - paid));
    QString status;
    // The order of the tests matters: a quotation stays a draft whatever was paid, and a document
    // whose total is 0 counts as paid because nothing is due.
    if (type == QLatin1String("quotation"))
        status = QStringLiteral("draft");
    else if (balance <= 0)
        status = QStringLiteral("paid");
    else if (paid > 0)
        status = QStringLiteral("partially_paid");
    else
        status = QStringLiteral("unpaid");
    document.insert("items", lines);
    document.insert("subtotal", money(subtotal));
    document.insert("discount", discount);
    document.insert("tax", tax);
    document.insert("total", total);
    document.insert("amount_paid", paid);
    document.insert("balance_due", balance);
    document.insert("status", status);
    return document;
}

// Counts the documents already in the series and takes the next number. With RCT-0001 and RCT-0002
// stored, a receipt gets RCT-0003 and a first quotation QUO-0001. This gives unique numbers as
// long as documents are only appended.
QString nextNumber(const std::vector<QJsonObject> &documents, const QString &type)
{
    const QString series = seriesOf(type);
    int taken = 0;
    for (const QJsonObject &document : documents) {
        if (textOf(document.value("document_number")).startsWith(series))
            ++taken;
    }
    // Four digits is a minimum width: 7 gives 0007, and 10000 is written in full.
    return series + QStringLiteral("%1").arg(taken + 1, 4, 10, QLatin1Char('0'));
}

// Seeds run oldest first, because listDocuments reverses the stored order. Only raw figures are
// given here and totalled derives the rest: the invoice is 4 x 17000 = 68000 with 20000 paid, so
// 48000 is due and it is partially_paid.
void seedDocuments(DemoStore &store)
{
    const QString shop = QString::fromLatin1(kDemoBusinessId);
    struct Seed {
        const char *id, *number, *type, *customer, *issued, *description;
        double quantity, price, paid;
    };
    const Seed seeds[] = {
        {"d_seed_1", "RCT-0001", "receipt", "Walk-in customer", "2026-12-01", "Sugar 1 kg", 2, 3500, 7000},
        {"d_seed_2", "INV-0001", "invoice", "Mama Neema Kiosk", "2026-12-05", "Rice 5 kg", 4, 17000, 20000},
        {"d_seed_3", "RCT-0002", "receipt", "Walk-in customer", "2026-12-08", "Drinking water 500 ml", 6, 600, 3600},
    };
    std::vector<QJsonObject> &documents = store.records(shop, kDocuments);
    for (const Seed &s : seeds) {
        QJsonObject document{{"id", s.id},
                             {"document_number", s.number},
                             {"document_type", s.type},
                             {"customer_name", s.customer},
                             {"customer_phone", ""},
                             {"customer_whatsapp_phone", ""},
                             {"customer_address", ""},
                             {"customer_tax_number", ""},
                             {"issue_date", s.issued},
                             {"due_date", QDate::fromString(QString::fromLatin1(s.issued), Qt::ISODate)
                                              .addDays(14)
                                              .toString(Qt::ISODate)},
                             {"notes", ""},
                             {"discount", 0},
                             {"tax", 0},
                             {"amount_paid", s.paid},
                             {"business_name", QString::fromLatin1(kDemoBusinessName)}};
        const QJsonArray items{QJsonObject{{"description", s.description}, {"quantity", s.quantity}, {"unit_price", s.price}}};
        documents.push_back(totalled(document, items));
    }
}

Reply listDocuments(DemoCall &call)
{
    // Newest first.
    std::vector<QJsonObject> rows = call.records(kDocuments);
    // Newest means added last, not the latest issue_date. rows is a copy, so the stored order is
    // untouched.
    std::reverse(rows.begin(), rows.end());
    return jsonReply(200, rows);
}

// All checks come before the first write, so a refused document leaves the list as it was and uses
// up no number.
Reply createDocument(DemoCall &call)
{
    if (!call.body.isObject())
        return detailReply(422, QStringLiteral("The document must be a JSON object"));
    const QJsonObject body = call.bodyObject();
    const QString type = textOf(body.value("document_type"));
    if (type != QLatin1String("invoice") && type != QLatin1String("receipt") && type != QLatin1String("quotation"))
        return detailReply(422, QStringLiteral("Unknown document type"));
    // Trimming serves the check only; the name is stored as it was sent.
    if (textOf(body.value("customer_name")).trimmed().size() < 2)
        return detailReply(422, QStringLiteral("Enter the customer name"));
    for (const char *key : {"issue_date", "due_date"}) {
        if (!QDate::fromString(textOf(body.value(key)), QStringLiteral("yyyy-MM-dd")).isValid())
            return detailReply(422, QStringLiteral("Bad date"));
    }
    const QJsonArray items = body.value("items").toArray();
    // toArray gives an empty array for a missing or non-array value, so those end here too.
    if (items.isEmpty())
        return detailReply(422, QStringLiteral("Add at least one item"));
    for (const QJsonValue &item : items) {
        if (!item.isObject() || numberOf(item.toObject().value("quantity")) <= 0)
            return detailReply(422, QStringLiteral("Every item needs a quantity above zero"));
    }
    std::vector<QJsonObject> &documents = call.records(kDocuments);
    QJsonObject document;
    // Only these keys are copied as text, so an id, number or status sent by the client is
    // dropped.
    for (const char *key : {"document_type", "customer_name", "customer_phone", "customer_whatsapp_phone",
                            "customer_address", "customer_tax_number", "issue_date", "due_date", "notes"})
        document.insert(key, textOf(body.value(key)));
    document.insert("discount", numberOf(body.value("discount")));
    document.insert("tax", numberOf(body.value("tax")));
    document.insert("amount_paid", numberOf(body.value("amount_paid")));
    document.insert("id", newId(QStringLiteral("d_")));
    // Must run before the document joins the list, or it would count itself.
    document.insert("document_number", nextNumber(documents, type));
    document.insert("business_name", call.business->name);
    document = totalled(document, items);
    documents.push_back(document);
    return jsonReply(201, document);
}

} // namespace

void addDocumentsArea(DemoRouter &router)
{
    router.seed(seedDocuments);
    router.get(QStringLiteral("/api/v1/documents"), listDocuments);
    router.post(QStringLiteral("/api/v1/documents"), createDocument);
}

} // namespace kivo::test::demo
