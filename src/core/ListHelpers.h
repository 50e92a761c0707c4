#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace kivo {

// Any decoded server answer as a list of records: a list gives one record per
// item (an item that is not an object becomes {"value": item}); an object
// whose "businesses" member is a list gives the records of that list; null and
// anything else give an empty list.
QList<QJsonObject> asRows(const QJsonValue &value);
// The first `most` records of asRows(value) (all of them when it has fewer),
// without making the others.
QList<QJsonObject> asRows(const QJsonValue &value, qsizetype most);
// How many records asRows(value) gives, without making them.
qsizetype rowCountOf(const QJsonValue &value);

// The parts that hold text (blanks aside), joined by the separator: a
// missing part leaves no separator hanging ("Amina Said", not "Amina Said •").
QString joinedParts(const QStringList &parts, const QString &separator = QStringLiteral(" \u2022 "));

// The records of the answer to the list of the user's businesses (as asRows).
QList<QJsonObject> businessRowsFromApi(const QJsonValue &body);

// The stock level at or below which a product counts as low; -1 means never.
// Reads `low_rezor_threshold_type` ("none", "percent", anything else a plain
// quantity), `low_rezor_threshold` (number or numeric text; 5 when missing or
// unreadable) and, for a percentage, `low_rezor_reference_quantity` or else
// `rezor` (0 when neither reads as a number).
double productLowRezorAlertQuantity(const QJsonObject &product);

// The quantity typed into an add-stock dialog: a plain decimal number above
// 0; nothing for 0, a negative or empty text, letters or "1,000".
std::optional<double> addStockQuantity(const QString &text);

// One entry of the grouped business-type choice: a group header (not
// selectable, value "__" + the group's English name) or a business type.
struct BusinessTypeDropdownItem {
    QString value;
    QString label;
    bool isHeader = false;
};

// The grouped choice of business type offered at registration, when a
// business is created and in business setup, in the given language.
QList<BusinessTypeDropdownItem> businessTypeDropdownItems(const QString &language);

} // namespace kivo
