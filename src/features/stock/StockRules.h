#pragma once

#include "net/ApiPaths.h"

#include <exception>

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

namespace kivo {

// The note every stock-in of the stock screen carries.
inline const QString kManualRezorInNote = QStringLiteral("Manual stock-in");

// The figures of the stock screen's header and value cards, always over every
// product whatever the search: the stock units, the number of products and
// of low ones (the catalogue's low-stock rule), and the stock valued at
// buying cost and at selling price (each factor read as a decimal, 0 when
// missing or not a number).
struct RezorTotals {
    double units = 0;
    int products = 0;
    int low = 0;
    double costValue = 0;
    double sellingValue = 0;
    double potentialProfit() const { return sellingValue - costValue; }
};
RezorTotals rezorTotals(const QList<QJsonObject> &products);

// Whether the stock list shows a product for the search text: an empty
// (or blank) search shows every product; otherwise its name, SKU or barcode
// contains the trimmed search, ignoring case.
bool rezorSearchMatches(const QJsonObject &product, const QString &search);

// A stock value in its shortest form, no needless fraction ("12", "2.5").
QString rezorDecimalText(const QJsonValue &value);

// The parts of a correction the user types: a number of zero or more, and a
// reason of at least two characters (blanks around it do not count).
bool correctedQuantityValid(const QString &text);
bool correctionReasonValid(const QString &text);

// What a correction comes to.
struct RezorCorrection {
    enum class Outcome {
        Invalid,   // not a decimal number, below 0, or a reason under 2 characters
        Unchanged, // the same quantity: nothing is sent
        Send,      // the body of POST /api/v1/inventory/adjust
    };
    Outcome outcome = Outcome::Invalid;
    QJsonObject payload;
};
// The correction of a product to the typed quantity with the typed reason:
// product_id (as it comes), quantity_delta (new minus current) and the
// trimmed reason as note.
RezorCorrection rezorCorrection(const QJsonObject &product, const QString &quantityText, const QString &reason);

// Whether the count is completed (status "completed").
bool rezorCountCompleted(const QJsonObject &count);

// The progress entries of a count: for each line in order, the trimmed text
// typed for its product id; empty texts are skipped, others are sent as a
// decimal (0 when not a number) with the line's product_id as it comes.
QJsonArray rezorCountEnteredLines(const QJsonArray &items, const QHash<QString, QString> &typed);

// The text a count line's input starts with: its counted_quantity, empty when null.
QString rezorCountInitialText(const QJsonObject &line);

// When the count began, in local time, "d MMM yyyy, HH:mm" (English); the
// text as it came when it is not a time.
QString rezorCountStartText(const QJsonValue &periodStart, const QString &language = QStringLiteral("en"));

} // namespace kivo
