// The rules the preview and the PDF share: when the notes are shown, the rent
// period read from a rent invoice's notes, the business named for a document
// made on this device, the stamp's perforated outline and what the share
// hands the export service.

#include "features/documents/DocumentPreviewRules.h"
#include "core/TextLookup.h"

#include <QPainterPath>
#include <gtest/gtest.h>

using namespace kivo;

namespace {

QJsonObject withNotes(const QString &notes) { return QJsonObject{{"notes", notes}}; }

} // namespace

TEST(DocumentPreviewRules, NotesAreShownUnlessBlankOrTheSaleReceiptNote)
{
    struct Case {
        QJsonObject document;
        bool shown;
    };
    // The stock sentence is matched as a whole, after trimming and without regard to case. Text
    // added after it, such as "Thanks!", makes it an ordinary note again. A missing, null or blank
    // note counts as no note.
    const Case cases[] = {
        {QJsonObject{}, false},
        {withNotes(""), false},
        {withNotes("  \n\t "), false},
        {QJsonObject{{"notes", QJsonValue::Null}}, false},
        {withNotes("Automatically created from a completed transaction."), false},
        {withNotes("  AUTOMATICALLY created from a Completed Transaction.\n"), false},
        // Without its full stop it is an ordinary note.
        {withNotes("Automatically created from a completed transaction"), true},
        {withNotes("Automatically created from a completed transaction. Thanks!"), true},
        {withNotes("Pay within 14 days"), true},
        {withNotes("  x  "), true},
    };
    for (const Case &c : cases) {
        // The trace is the note itself, so it is blank for the missing, null and empty cases.
        SCOPED_TRACE(c.document.value("notes").toString().toStdString());
        EXPECT_EQ(showDocumentNotes(c.document), c.shown);
    }
}

TEST(DocumentPreviewRules, RentPeriodNeedsBothLinesWithText)
{
    // An empty optional means the notes give no period, which is different from a period with
    // empty text.
    struct Case {
        const char *notes;
        std::optional<QString> period;
    };
    // Each date is what follows its label on the same line, trimmed, so "Rent start date:1 Mar
    // 2025  " gives "1 Mar 2025". The lines may come in either order and among others, but the
    // start is written first. The labels must match in case, and a label with nothing after it
    // counts as missing.
    const Case cases[] = {
        {"Rent start date: 5 Jan 2025\nRent end date: 4 Feb 2025", QStringLiteral("5 Jan 2025 - 4 Feb 2025")},
        {"Tenant: Asha\nRent start date:1 Mar 2025  \nRent end date:   31 May 2025\nUnit A2",
         QStringLiteral("1 Mar 2025 - 31 May 2025")},
        // The first of each line counts.
        {"Rent end date: 4 Feb 2025\nRent start date: 5 Jan 2025\nRent start date: 9 Sep 2025",
         QStringLiteral("5 Jan 2025 - 4 Feb 2025")},
        {"Rent start date: 5 Jan 2025", std::nullopt},
        {"Rent end date: 4 Feb 2025", std::nullopt},
        {"Rent start date: \nRent end date: 4 Feb 2025", std::nullopt},
        {"rent start date: 5 Jan 2025\nrent end date: 4 Feb 2025", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.notes);
        EXPECT_EQ(rentalInvoicePeriod(withNotes(QString::fromUtf8(c.notes))), c.period);
    }
    EXPECT_EQ(rentalInvoicePeriod(QJsonObject{}), std::nullopt);
}

TEST(DocumentPreviewRules, BusinessNameFallsBackToTheActiveBusinessThenKivoBusiness)
{
    const QJsonObject own{{"business_name", "Duka la Mama"}};
    // The document's own name wins over the active business, here "Other".
    EXPECT_EQ(documentBusinessName(own, "Other"), "Duka la Mama");
    EXPECT_EQ(documentBusinessName(QJsonObject{}, "Neema Shop"), "Neema Shop");
    // A name of blanks counts as missing, and so does an empty active business, which leaves only
    // the fixed name.
    EXPECT_EQ(documentBusinessName(QJsonObject{{"business_name", "  "}}, ""), "Kivo Business");
    // The stamp keeps its own fall-back whatever the active business is.
    EXPECT_EQ(documentStampLines(QJsonObject{}).business, "KIVO BUSINESS");
    EXPECT_EQ(documentStampLines(QJsonObject{}).kind, QString::fromUtf8("\u2022  DOCUMENT  \u2022"));
    // The stamp names the kind in the document's language, as the preview does.
    for (const char *type : {"receipt", "quotation", "invoice"}) {
        const QJsonObject typed{{"document_type", type}};
        // The expected text is the translated kind in capitals, between bullets with two spaces on
        // each side.
        EXPECT_EQ(documentStampLines(typed, "sw").kind,
                  QString::fromUtf8("\u2022  ") + kivo::tr("sw", type).toUpper() + QString::fromUtf8("  \u2022"));
        // The check above takes its words from the same table, so it would also pass if Swahili
        // merely repeated the English word. This one requires the two to differ.
        EXPECT_NE(documentStampLines(typed, "sw").kind, documentStampLines(typed, "en").kind) << type;
    }
    // No language is given here and the kind comes out in English. The business and the kind are
    // put in capitals, while the number and the date stay as stored.
    const DocumentStampLines lines = documentStampLines(
        QJsonObject{{"business_name", "Duka"}, {"document_type", "receipt"}, {"document_number", "RCT-1"}, {"issue_date", "2025-01-05"}});
    EXPECT_EQ(lines.business, "DUKA");
    EXPECT_EQ(lines.kind, QString::fromUtf8("\u2022  RECEIPT  \u2022"));
    EXPECT_EQ(lines.number, "RCT-1");
    EXPECT_EQ(lines.issueDate, "2025-01-05");
}

TEST(DocumentPreviewRules, StampOutlineHasItsNotchesOnEveryEdge)
{
    const QSizeF size(118, 76);
    // The notch counts below belong to this size of 118 × 76, so changing the size means working
    // them out again.
    const QPainterPath path = PostageStampClipper::path(size);
    int top = 0, bottom = 0, left = 0, right = 0;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        // No point looked at here may lie outside the given size, so the notches must be cut into
        // the stamp and not bulge out of it.
        EXPECT_GE(e.x, 0);
        EXPECT_LE(e.x, size.width());
        EXPECT_GE(e.y, 0);
        EXPECT_LE(e.y, size.height());
        if (e.type != QPainterPath::CurveToElement)
            continue;
        // A quadratic notch is kept as a cubic curve: two control points, then its end.
        const QPainterPath::Element control = path.elementAt(i + 1);
        const QPainterPath::Element end = path.elementAt(i + 2);
        // The edge a notch belongs to is told by where its curve ends. The comparisons are exact,
        // so the outline must put those ends precisely on 0 or on the full width or height.
        if (end.y == 0) {
            ++top;
            // A control point below the top edge pulls the curve down into the stamp. The other
            // three edges are tested the same way, each towards its own inside.
            EXPECT_GT(control.y, 0) << "bends inward";
        } else if (end.y == size.height()) {
            ++bottom;
            EXPECT_LT(control.y, size.height());
        } else if (end.x == size.width()) {
            ++right;
            EXPECT_LT(control.x, size.width());
        } else if (end.x == 0) {
            ++left;
            EXPECT_GT(control.x, 0);
        }
        // A curve takes three elements. This skips two and the loop's own step the third, so no
        // curve is counted twice.
        i += 2;
    }
    EXPECT_EQ(top, 11);
    EXPECT_EQ(bottom, 11);
    EXPECT_EQ(left, 7);
    EXPECT_EQ(right, 7);
    // The outline starts on the top edge, 4 to the right of the corner.
    EXPECT_EQ(path.elementAt(0).x, 4);
    EXPECT_EQ(path.elementAt(0).y, 0);
    // (59, 38) is the middle of 118 × 76, so the path must enclose the stamp's body and not just
    // trace its rim.
    EXPECT_TRUE(path.contains(QPointF(59, 38)));
}

TEST(DocumentPreviewRules, ShareCarriesTheStoredKindAndAWhatsAppNumberOnlyWhenGiven)
{
    // An undefined phone stands for a document without the key, which is kept apart from a key
    // that holds null.
    struct Case {
        QJsonValue phone;
        QString expected;
    };
    // Only the outer blanks are removed: the spaces inside "+255 712 345 678" stay. A phone of
    // blanks alone is the same as none.
    const Case cases[] = {
        {QJsonValue(QJsonValue::Undefined), ""},
        {QJsonValue(QJsonValue::Null), ""},
        {QJsonValue("   "), ""},
        {QJsonValue(" +255 712 345 678 "), "+255 712 345 678"},
    };
    for (const Case &c : cases) {
        QJsonObject document{{"document_type", "invoice"}, {"document_number", "INV-0007"}};
        if (!c.phone.isUndefined())
            document.insert("customer_whatsapp_phone", c.phone);
        const DocumentShare share = documentShare(document, "Duka la Mama", "https://api.example/api/v1/verify/INV-0007");
        // Numbers are counted per business: the name tells two businesses' INV-0007 apart.
        EXPECT_EQ(share.baseName, "Duka la Mama-INV-0007");
        EXPECT_EQ(share.subject, "invoice INV-0007");
        EXPECT_EQ(share.text, "invoice INV-0007 from Duka la Mama\nhttps://api.example/api/v1/verify/INV-0007");
        EXPECT_EQ(share.whatsAppPhone, c.expected);
    }
    // In another language the words around the names are the language's; the
    // kind, the number, the business and the link stay as they are.
    const QJsonObject invoice{{"document_type", "invoice"}, {"document_number", "INV-0007"}};
    // Only "from" becomes "kutoka" here. The subject is made of just the kind and the number, so
    // it reads the same in French below.
    EXPECT_EQ(documentShare(invoice, "Duka la Mama", "https://api.example/v", "sw").text,
              "invoice INV-0007 kutoka Duka la Mama\nhttps://api.example/v");
    EXPECT_EQ(documentShare(invoice, "Duka la Mama", "https://api.example/v", "fr").subject, "invoice INV-0007");
}

TEST(DocumentPreviewRules, LineTileShowsQuantityAsStoredAndMoney)
{
    // Stored numbers may be JSON numbers or strings: the price "17000" is text and still comes out
    // as 17,000. The quantity keeps its fraction, and the sample adds up, since 2.5 × 17,000 =
    // 42,500.
    const RecordTile tile = documentLineTile(
        QJsonObject{{"description", "Rice 5 kg"}, {"quantity", 2.5}, {"unit_price", "17000"}, {"line_total", 42500}}, "TZS", "en");
    EXPECT_EQ(tile.title, "Rice 5 kg");
    EXPECT_EQ(tile.subtitle, QString::fromUtf8("2.5 \u00d7 TZS 17,000"));
    EXPECT_EQ(tile.trailing, "TZS 42,500");
    // A line without a total shows zero money rather than an empty space.
    EXPECT_EQ(documentLineTile(QJsonObject{{"description", "x"}}, "TZS", "en").trailing, "TZS 0");
    // A line the application stored in English reads in the user's language;
    // what was typed stays as typed.
    EXPECT_EQ(documentLineTile(QJsonObject{{"description", "Product"}}, "TZS", "sw").title, "Bidhaa");
    EXPECT_EQ(documentLineTile(QJsonObject{{"description", "Rice 5 kg"}}, "TZS", "sw").title, "Rice 5 kg");
}

TEST(DocumentPreviewRules, EachDocumentKindSaysWhatItIs)
{
    // The party is the key of a translated label, not the label itself. The four flags tell
    // whether the due date, the amount paid, the balance and the status are shown.
    struct Case {
        const char *name;
        QJsonObject document;
        QString party;
        bool dueDate, paid, balance, status;
    };
    // A quotation hides its balance even when 51000 is stored, and shows its status as a draft but
    // not as unpaid. A receipt shows a balance only when something is left: "1,500" is read as an
    // amount despite its comma, while 0 or no value hides it. The kind is matched without regard
    // to case, as "Receipt" shows, and a receipt with no status has none to show.
    const Case cases[] = {
        {"an invoice", {{"document_type", "invoice"}, {"status", "unpaid"}}, "bill_to", true, true, true, true},
        {"a quotation is no bill", {{"document_type", "quotation"}, {"status", "unpaid"}, {"balance_due", 51000}},
         "quotation_for", false, false, false, false},
        {"a draft quotation says so", {{"document_type", "quotation"}, {"status", "draft"}}, "quotation_for", false, false,
         false, true},
        {"a paid receipt", {{"document_type", "receipt"}, {"status", "paid"}, {"balance_due", 0}}, "received_from", false,
         true, false, true},
        {"a part-paid receipt shows what is left", {{"document_type", "Receipt"}, {"balance_due", "1,500"}}, "received_from",
         false, true, true, false},
        {"the receipt of a reversed payment says so", {{"document_type", "receipt"}, {"status", "reversed"}, {"amount_paid", 0}},
         "received_from", false, true, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const DocumentKindParts parts = documentKindParts(c.document);
        EXPECT_EQ(parts.partyKey, c.party);
        EXPECT_EQ(parts.dueDate, c.dueDate);
        EXPECT_EQ(parts.paid, c.paid);
        EXPECT_EQ(parts.balance, c.balance);
        EXPECT_EQ(parts.status, c.status);
    }
    // Every kind's words exist in every language, and "draft" and "reversed" are translated.
    for (const char *language : {"en", "sw", "fr", "es", "ar", "pt"}) {
        // A result equal to the key is taken as a missing translation. The comparison is
        // case-sensitive, so the English text too must differ from its key, if only by a capital
        // letter.
        for (const char *key : {"bill_to", "quotation_for", "received_from", "draft", "reversed"})
            EXPECT_NE(tr(QString::fromLatin1(language), QString::fromLatin1(key)), QString::fromLatin1(key)) << language << key;
    }
}
