#pragma once

#include <QString>
#include <QStringList>

namespace kivo {

// Phone numbers typed as a sign-in identifier, and the identifiers worth
// trying for them.

// The characters 0-9 of a text, in order.
QString phoneDigits(const QString &text);

// True for a trimmed text that is not empty, holds no "@" and has at least
// seven digits.
bool looksLikePhoneIdentifier(const QString &text);

// True for a phone-like text whose digits begin with "0" and number at least nine.
bool isLocalTrunkPhone(const QString &text);

// The digits of a text without their leading zeros (all zeros give "").
QString nationalPhoneDigits(const QString &text);

// The international form "+<dial code><national digits>": a number that
// already starts with the dial code keeps its digits, leading zeros are
// dropped, and an empty dial code gives "+" and the number alone. A number
// without digits (or only zeros) gives "".
QString internationalPhone(const QString &dialCode, const QString &number);

// The identifiers to try, in order and without repeats, for what the user
// typed: the text itself; for a phone-like text also its digits, then either
// "+" and the digits (when typed with a leading "+") or the remembered numbers
// that end with its national digits and the "+255" form.
QStringList phoneLoginCandidates(const QString &identifier, const QStringList &rememberedPhones);

// A phone number typed into a form field (a tenant's phone, a WhatsApp
// number). Empty is accepted (such fields are optional). Otherwise the text
// may hold only digits, blanks, "+", "-", ".", "(" and ")", and the number
// must be a valid number by its country's numbering rules: a number written
// with "+" (or "00") by the rules of the country of its dial code, any other
// by those of the given country (ISO code such as "TZ"; "TZ" when empty).
// "abc", "0712" and "+255 12" are refused.
bool phoneFieldValid(const QString &text, const QString &regionCode);

// The digits a tel: or WhatsApp link carries for a stored phone: "+" and the
// digits for a number written with "+" (tel:), the digits alone otherwise;
// every other character (blanks, letters, "&", "?", "#") is dropped.
QString phoneLinkDigits(const QString &phone);

} // namespace kivo
