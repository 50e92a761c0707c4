/*
 * Turns a billing document's JSON into the texts, flags and outline that its preview, PDF and
 * share are built from. The functions are independent: they keep no state between calls and read
 * the document afresh by key, so they can be called in any order. Text fields are read through
 * jsonText, and decisions are made on trimmed or lower-cased copies where stray blanks or capitals
 * could matter. The language passed in picks the wording, while stored values such as the number
 * and issue date go through unchanged.
 */
#include "features/documents/DocumentPreviewRules.h"
#include "core/StoredText.h"

#include "core/Json.h"
#include "core/TextLookup.h"
#include "core/Money.h"
#include "core/BidiText.h"
#include "core/DateText.h"

#include <QLocale>

#include <QRegularExpression>

namespace kivo {

namespace {

// The note the server writes on the receipts of completed sales.
const QString kSaleReceiptNote = QStringLiteral("automatically created from a completed transaction.");

// Gives the pattern's first capture, trimmed, or an empty string without a match. Callers
// therefore can't tell a missing label from one followed only by blanks. In the second case the
// skipped blanks give one back to satisfy ".+", and trimming removes it again.
QString firstGroup(const QRegularExpression &pattern, const QString &text)
{
    const QRegularExpressionMatch match = pattern.match(text);
    return match.hasMatch() ? match.captured(1).trimmed() : QString();
}

} // namespace

bool showDocumentNotes(const QJsonObject &document)
{
    const QString notes = jsonText(document, QStringLiteral("notes")).trimmed();
    // Only the notes are lowered here, so the constant itself has to stay in lower case or the two
    // could never be equal.
    return !notes.isEmpty() && notes.toLower() != kSaleReceiptNote;
}

std::optional<QString> rentalInvoicePeriod(const QJsonObject &document, const QString &language)
{
    // Only blanks on the same line are skipped after the colon: a line left
    // empty must not take the next line's text as its date.
    static const QRegularExpression start(QStringLiteral("Rent start date:[ \\t]*(.+)"),
                                          QRegularExpression::MultilineOption);
    static const QRegularExpression end(QStringLiteral("Rent end date:[ \\t]*(.+)"),
                                        QRegularExpression::MultilineOption);
    const QString notes = jsonText(document, QStringLiteral("notes"));
    const QString from = firstGroup(start, notes);
    const QString to = firstGroup(end, notes);
    if (from.isEmpty() || to.isEmpty())
        return std::nullopt;
    // The stored month names are English whatever the device's locale is, so the dates are read
    // with a fixed locale and only then written in the reader's language.
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    // Each date falls back on its own: with "5 Mar 2025" and "end of June", the first is rewritten
    // in the language and the second stays as it is.
    const auto shown = [&](const QString &stored) {
        const QDate date = english.toDate(stored, QStringLiteral("d MMM yyyy"));
        return date.isValid() ? dateText(language, date, QStringLiteral("d MMM yyyy")) : stored;
    };
    return periodRun(language, shown(from), QStringLiteral(" - "), shown(to));
}

QString documentBusinessName(const QJsonObject &document, const QString &activeBusinessName)
{
    const QString own = jsonText(document, QStringLiteral("business_name"));
    // Trimming serves the test only. A name of nothing but blanks counts as missing, but a real
    // name is returned with its blanks as stored.
    if (!own.trimmed().isEmpty())
        return own;
    if (!activeBusinessName.trimmed().isEmpty())
        return activeBusinessName;
    return kFallbackBusinessName;
}

DocumentStampLines documentStampLines(const QJsonObject &document, const QString &language)
{
    DocumentStampLines lines;
    QString business = jsonText(document, QStringLiteral("business_name"));
    if (business.isEmpty())
        business = kFallbackBusinessName;
    lines.business = business.toUpper();
    // The kind in the document's language, as its title reads ("RISITI").
    const QString type = jsonText(document, QStringLiteral("document_type"));
    // The lower-cased kind is the lookup key and the stored kind the fallback, so "Receipt" is
    // looked up as "receipt" and an unknown kind keeps its own wording. An empty kind skips the
    // lookup and becomes "DOCUMENT" below. Capitals come last so that they apply to the translated
    // word.
    QString kind = (type.isEmpty() ? type : trKnown(language, type.toLower(), type)).toUpper();
    if (kind.isEmpty())
        kind = QStringLiteral("DOCUMENT");
    lines.kind = QString::fromUtf8("\u2022  ") + kind + QString::fromUtf8("  \u2022");
    lines.number = jsonText(document, QStringLiteral("document_number"));
    lines.issueDate = jsonText(document, QStringLiteral("issue_date"));
    return lines;
}

// Walks the outline clockwise from (4, 0) in steps of 10: 5 straight, then a curve over the next
// 5. With a width of 28 the top edge takes two steps, 4 to 14 and 14 to 24, ending at w - 4. The 4
// units left free at each end let a short diagonal cut the corner.
QPainterPath PostageStampClipper::path(const QSizeF &size)
{
    const qreal w = size.width();
    const qreal h = size.height();
    QPainterPath p;
    p.moveTo(4, 0);
    for (qreal c = 4; c < w - 4; c += 10) {
        p.lineTo(c + 5, 0);
        // The control point lies 4 units inward, which pulls the curve itself to a depth of 2 at
        // its middle.
        p.quadTo(c + 7.5, 4, c + 10, 0);
    }
    p.lineTo(w, 4);
    for (qreal y = 4; y < h - 4; y += 10) {
        p.lineTo(w, y + 5);
        p.quadTo(w - 4, y + 7.5, w, y + 10);
    }
    p.lineTo(w - 4, h);
    for (qreal x = w - 4; x > 4; x -= 10) {
        p.lineTo(x - 5, h);
        p.quadTo(x - 7.5, h - 4, x - 10, h);
    }
    p.lineTo(0, h - 4);
    for (qreal y = h - 4; y > 4; y -= 10) {
        p.lineTo(0, y - 5);
        p.quadTo(4, y - 7.5, 0, y - 10);
    }
    // Draws the last corner cut, from the left edge back to the start at (4, 0).
    p.closeSubpath();
    return p;
}

DocumentShare documentShare(const QJsonObject &document, const QString &businessName, const QString &verifyLink, const QString &language)
{
    const QString type = jsonText(document, QStringLiteral("document_type"));
    const QString number = jsonText(document, QStringLiteral("document_number"));
    DocumentShare share;
    // Numbers are counted per business: the business's name tells two
    // businesses' "INV-0001" apart ("Duka_la_Mama-INV-0001"; the export
    // cleans the characters a file name cannot hold).
    const QString business = businessName.trimmed();
    // Without a business name the number stands alone, so the file name does not begin with a
    // dash.
    share.baseName = business.isEmpty() ? number : business + QLatin1Char('-') + number;
    share.subject = type + QLatin1Char(' ') + number;
    // The customer reads the text in the language of the one who shares it;
    // the kind stays as the document holds it.
    share.text = tr(language, QStringLiteral("share_document_from"),
                    {{QStringLiteral("document"), share.subject}, {QStringLiteral("business"), businessName}})
               + QLatin1Char('\n') + verifyLink;
    share.whatsAppPhone = jsonText(document, QStringLiteral("customer_whatsapp_phone")).trimmed();
    return share;
}

RecordTile documentLineTile(const QJsonObject &line, const QString &currencyCode, const QString &language)
{
    RecordTile tile;
    tile.title = shownStoredText(language, jsonText(line, QStringLiteral("description")));
    tile.subtitle = figureText(line.value(QStringLiteral("quantity"))) + QString::fromUtf8(" \u00d7 ")
                    + formatMoney(currencyCode, line.value(QStringLiteral("unit_price")));
    // The stored line total is shown as it is, not worked out again from quantity and price, so
    // the preview agrees with the record.
    tile.trailing = formatMoney(currencyCode, line.value(QStringLiteral("line_total")));
    tile.iconName = QStringLiteral("inventory_2");
    return tile;
}

DocumentKindParts documentKindParts(const QJsonObject &document)
{
    const QString type = jsonText(document, QStringLiteral("document_type")).trimmed().toLower();
    const QString status = jsonText(document, QStringLiteral("status")).trimmed().toLower();
    DocumentKindParts parts;
    // The defaults describe an invoice, and a kind that is neither quotation nor receipt, or is
    // missing, keeps them too. The branches below only switch parts off or change the party key.
    parts.partyKey = QStringLiteral("bill_to");
    if (type == QLatin1String("quotation")) {
        parts.partyKey = QStringLiteral("quotation_for");
        parts.dueDate = false;
        parts.paid = false;
        parts.balance = false;
        parts.status = !status.isEmpty() && status != QLatin1String("unpaid") && status != QLatin1String("paid")
            && status != QLatin1String("partially_paid");
    } else if (type == QLatin1String("receipt")) {
        parts.partyKey = QStringLiteral("received_from");
        parts.dueDate = false;
        // A receipt with a balance_due of 0 hides the balance row; one with 1500 left shows it.
        parts.balance = parseAmount(document.value(QStringLiteral("balance_due"))) > 0;
    }
    // Stands after the kind branches because a missing status hides the status part for invoices
    // and receipts as well.
    if (status.isEmpty())
        parts.status = false;
    return parts;
}

} // namespace kivo
