#pragma once

#include <QString>

#include <span>

namespace kivo {

// The text of a key in the language when any table has the key, else the
// fall-back as given (a value the tables do not know is shown as sent).
QString trKnown(const QString &language, const QString &key, const QString &fallback);

// Some texts are written into records in English, because the server and
// other devices read them as they are ("Walk-in customer", "Product",
// "Manual stock-in", "You", a rental invoice's note lines …). On screen and in
// printed documents they are shown in the user's language: a whole stored
// text the tables know, or a line that starts with a known English lead
// ("Property: Plaza"), is given in the language; anything else (what a user
// typed) is shown exactly as stored. Several lines are mapped line by line.
QString shownStoredText(const QString &language, const QString &stored);

// A known value the server or a record holds as a code or in English: a
// state ("active", "overdue", "upcoming", "PAID", "partial"), a role
// ("owner", "staff"), a payment method ("cash", "mobile_money", "Mobile
// Money", "bank") or a default category ("Savings"). It is shown in the
// language; a value the tables do not know is shown as sent, its "_" as
// blanks and its first letter in capitals.
QString shownKnownValue(const QString &language, const QString &value);

// A default name the system creates (a finance category such as "Offering",
// "Membership contribution"; a service's "General") and the key of its text.
struct DefaultName {
    const char *stored;
    const char *key;
};
std::span<const DefaultName> defaultCategoryNames();
// Every code the server sends for a state, a role or a payment method
// ("active", "upcoming", "mobile_money") and the key of its text.
std::span<const DefaultName> knownCodeNames();

// A category as shown: a default one in the language, any other (the user's
// own) exactly as written.
QString shownDefaultCategory(const QString &language, const QString &stored);

// What is stored for a typed category: the default's stored name when the
// text is a default's name in the language, else the text as typed.
QString storedDefaultCategory(const QString &language, const QString &typed);

// A value that may be a code the server sends: written exactly as a code
// ("cash", "mobile_money", "active") or a default category's name, it is
// shown in the language; anything else (a name) exactly as sent.
QString shownCodeValue(const QString &language, const QString &value);

// A label of a server's display map ("Name", "Phone", "Amount"): in the
// language where a key of the tables has exactly that English text, else as
// sent.
QString shownDisplayLabel(const QString &language, const QString &label);

// Stored texts the application writes itself, exactly as records hold them.
namespace stored {
inline constexpr char guestCheckedOut[] = "Guest checked out";
inline constexpr char tenancyEnded[] = "Tenancy ended";
inline constexpr char rentalInvoice[] = "Rental invoice";
inline constexpr char rentInvoiceNotPaid[] =
    "This invoice does not mark rent as paid. Record payment to update the rent timeline and agreement.";
// A bug report's fixed lines, read by the support team as written.
inline constexpr char bugWhatHappened[] = "What happened:";
inline constexpr char bugStepsToReproduce[] = "Steps to reproduce:";
inline constexpr char bugNotProvided[] = "Not provided";
} // namespace stored

} // namespace kivo
