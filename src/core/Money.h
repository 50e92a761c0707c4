#pragma once

#include <QJsonValue>
#include <QString>
#include <optional>

namespace kivo {

// Money and amounts as text, and text back as amounts.
//
// Every number is written with one convention whatever the language of the
// screens: "," between thousands and "." before decimals. Values are rounded
// half away from zero (6.25 with one decimal is "6.3").
//
// Functions taking a QJsonValue accept what records hold: a JSON number, a
// numeric text or null (QString and plain numbers convert implicitly).

// `value` with its whole part grouped by three and at most `maxDecimals`
// decimals, trailing zeros and a lone point dropped: formatDecimal(1234.5, 2)
// is "1,234.5", formatDecimal(6.25, 1) is "6.3". The rounding works on the
// value as written (roundedDecimalText), so cents stay exact for every
// amount up to 2^53 cents: formatDecimal(250000000000000.25, 2) is
// "250,000,000,000,000.25". A non-finite value gives "0".
QString formatDecimal(double value, int maxDecimals);

// A number, or a text that holds only a number (blanks around it allowed,
// exponents allowed), with at most two decimals ("#,##0.##"). Anything else
// counts as 0: null, a word, and also a text that already holds thousands
// separators ("1,234" gives "0"; read such text with parseAmount first).
QString formatAmount(const QJsonValue &value);

// Money text: the currency code, one blank, and formatAmount of the amount:
// formatMoney("TZS", 1500) is "TZS 1,500"; a negative amount is "TZS -12.5".
// Without a code (the business's currency is not known yet) the amount alone.
// An amount no business could have ("NaN", "Infinity", 1e308: see
// isImpossibleFigure) is shown as missing, "—", without the code.
QString formatMoney(const QString &currencyCode, const QJsonValue &amount);
// formatMoney of a number ("—" for one that is not a business figure),
// written without a JSON value in between: for lists that write many figures.
QString formatMoneyNumber(const QString &currencyCode, double amount);

// A count or figure from the server as text: a number, or a text that holds
// only a number, in its shortest form without grouping or exponent ("12",
// "2.5"); "—" for a figure no business could have ("NaN", "Infinity",
// 1e308); anything else that is not a number (null, a word) gives "0".
QString figureText(const QJsonValue &value);

// The amount as a money field shows it for the user to change: grouped, at
// most two decimals, no trailing zeros (10000 -> "10,000", 12.5 -> "12.5").
QString moneyInputText(double amount);

// Reads a money or quantity field: the value's text with every "," removed,
// trimmed, read as a number; 0 when empty or unreadable ("1,234.50" -> 1234.5).
double parseAmount(const QJsonValue &value);

// The typing rule of money fields, applied to the text a keystroke or a paste
// would leave. Commas are ignored; the rest must be digits with at most one
// point and at most two digits after it. Returns the text to show (whole part
// regrouped, leading zeros gone, a typed point and its decimals kept:
// "1234." -> "1,234.", "." -> "0.", "007" -> "7"), the text unchanged when it
// holds nothing but commas (so the field can be cleared), or nullopt when the
// edit must be refused and the field keep its previous text. A whole part too
// large to hold exactly is refused as well.
std::optional<QString> formatMoneyInput(const QString &newText);

} // namespace kivo
