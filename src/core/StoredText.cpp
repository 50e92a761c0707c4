/*
 * Turns English texts and codes held in records into the user's language, and typed category names
 * back into their stored form. The lookups walk constant tables that pair a stored spelling with a
 * text key and hand the key to tr. shownStoredText takes a text line by line through shownLine,
 * which tries whole texts before patterns; shownKnownValue tries the code table first and then
 * that same path. What no table matches comes back as given, apart from the tidying
 * shownKnownValue does.
 */
#include "core/StoredText.h"

#include "core/DateText.h"
#include "core/TextLookup.h"

#include <QDate>
#include <QLocale>

#include <QRegularExpression>
#include <QStringList>

#include <vector>

namespace kivo {

namespace {

struct WholeText {
    // Compared exactly with the trimmed line, case included, so changing a spelling here stops
    // records that hold the old one from being matched.
    const char *stored;
    const char *key;
};

// Whole texts the application itself stores in English.
constexpr WholeText kWholeTexts[] = {
    {"Walk-in customer", "stored_walk_in_customer"},
    {"Product", "product"},
    {"Item", "sale_item"},
    {"You", "stored_you"},
    {"Attendant", "stored_attendant"},
    {"Ready to pay", "tab_intent_ready_to_pay"},
    {"Not paid", "tab_intent_not_paid"},
    {"Paid now", "tab_intent_paid_now"},
    {"Manual stock-in", "stored_manual_stock_in"},
    {"Customer payment received", "stored_customer_payment_received"},
    {"This device", "stored_this_device"},
    {stored::guestCheckedOut, "stored_guest_checked_out"},
    {stored::tenancyEnded, "stored_tenancy_ended"},
    {stored::rentalInvoice, "stored_rental_invoice"},
    {stored::rentInvoiceNotPaid, "stored_rent_invoice_not_paid"},
    {stored::bugWhatHappened, "stored_what_happened_heading"},
    {stored::bugStepsToReproduce, "stored_steps_heading"},
    {stored::bugNotProvided, "stored_not_provided"},
    // What the server writes on the documents it makes itself.
    {"Room stay", "stored_room_stay"},
    {"Rent", "rent"},
    {"Security deposit", "security_deposit"},
    {"Automatically created from a recorded payment.", "stored_created_from_recorded_payment"},
    {"Automatically created from a completed transaction.", "stored_created_from_completed_transaction"},
};

// Which captured parts of a line are dates written with English month names.
enum DateParts { kNoDates = 0, kDateA = 1, kDateB = 2 };

// Captures are bound by position: the first fills {a} and the second {b}. A pattern with one group
// leaves b empty.
struct LineShape {
    const char *pattern; // the stored English line, its parts captured
    const char *key;     // the text with {a} and {b} for the parts
    // Flags from DateParts. Only flagged captures go through shownMonthNames, so "Property: May
    // Plaza" keeps its name as stored.
    int dates = kNoDates;
};

// Codes and English values the server sends for states, roles and payment
// methods, by their slug.
struct KnownValue {
    // Must be in the form textSlug produces, because shownKnownValue compares the slug of its
    // input with it.
    const char *slug;
    const char *key;
};
constexpr KnownValue kKnownValues[] = {
    {"active", "active"},
    {"overdue", "overdue"},
    {"upcoming", "status_upcoming"},
    {"paid", "paid"},
    {"partial", "status_partial"},
    {"partially_paid", "partially_paid"},
    {"unpaid", "unpaid"},
    {"pending", "status_pending"},
    {"pending_approval", "status_pending_approval"},
    {"completed", "completed"},
    {"cancelled", "cancelled"},
    {"canceled", "cancelled"},
    {"ended", "ended"},
    {"closed", "status_closed"},
    {"checked_out", "checked_out"},
    {"booked", "booked"},
    {"occupied", "occupied"},
    {"available", "available"},
    {"owner", "team_role_owner"},
    {"staff", "team_role_staff"},
    {"manager", "team_role_manager"},
    {"cash", "cash"},
    {"mobile_money", "mobile_money"},
    {"bank", "bank"},
    {"card", "card"},
    {"credit", "credit_pay_later"},
    {"offline", "status_offline"},
    {"disbursed", "status_disbursed"},
    {"approved", "status_approved"},
    {"rejected", "status_rejected"},
    {"inactive", "inactive"},
    {"in_progress", "in_progress"},
    {"open", "status_open"},
    {"resolved", "status_resolved"},
    {"answered", "answered"},
    {"scheduled", "status_scheduled"},
    {"voided", "status_voided"},
    {"reversed", "reversed"},
    {"cleared", "tab_status_cleared"},
    {"draft", "document_status_draft"},
    {"waiting", "waiting"},
};

// Every default category the system creates and the key of its name.
constexpr DefaultName kCategoryNames[] = {
    {"Salary", "finance_category_salary"},
    {"Other income", "entry_other_income"},
    {"Food", "finance_category_food"},
    {"Rent", "rent"},
    {"Transport", "transport"},
    {"Utilities", "finance_category_utilities"},
    {"Health", "finance_category_health"},
    {"Education", "finance_category_education"},
    {"Shopping", "finance_category_shopping"},
    {"Entertainment", "finance_category_entertainment"},
    {"Savings", "mfi_savings_short"},
    {"Debt payment", "finance_category_debt_payment"},
    {"Family support", "finance_category_family_support"},
    {"Other expense", "finance_category_other_expense"},
    {"Offering", "finance_category_offering"},
    {"Donation", "finance_category_donation"},
    {"Membership contribution", "finance_category_membership_contribution"},
    {"Fundraising", "finance_category_fundraising"},
    {"Maintenance", "finance_category_maintenance"},
    {"Staff", "staff"},
    {"Charity", "finance_category_charity"},
    {"Events", "finance_category_events"},
    {"Other", "business_type_other"},
    {"Member contribution", "entry_member_contribution"},
    {"Loan repayment", "entry_loan_repayment"},
    {"Interest", "finance_category_interest"},
    {"Penalty", "finance_category_penalty"},
    {"Administration", "finance_category_administration"},
    {"Loan disbursed", "finance_category_loan_disbursed"},
    {"Processing fee", "finance_category_processing_fee"},
    {"Late penalty", "finance_category_late_penalty"},
    {"Operations", "finance_operations"},
    {"Sales income", "finance_category_sales_income"},
    {"Purchases", "purchases"},
    {"Tax", "finance_category_tax"},
    {"Expense", "finance_category_expense"},
    {"General", "service_category_general"},
};

// Lines the application writes with a value in them.
const LineShape kLineShapes[] = {
    {R"(^Hotel accommodation - (.*)$)", "stored_hotel_accommodation_line"},
    {R"(^Monthly rent - (.*)$)", "stored_monthly_rent_line"},
    {R"(^Loan payment from (.*)$)", "stored_loan_payment_from_line"},
    {R"(^Property: (.*)$)", "stored_property_line"},
    {R"(^Unit / room: (.*)$)", "stored_unit_room_line"},
    {R"(^Rent start date: (.*)$)", "stored_rent_start_line", kDateA},
    {R"(^Rent end date: (.*)$)", "stored_rent_end_line", kDateA},
    {R"(^Months covered: (.*)$)", "stored_months_covered_line", kDateA},
    {R"(^Expected rent: (.*)$)", "stored_expected_rent_line"},
    {R"(^Already saved toward (.*?): (.*)$)", "stored_already_saved_line", kDateA},
    {R"(^Amount needed: (.*)$)", "stored_amount_needed_line"},
    {R"(^Agreement currently ends: (.*)$)", "stored_agreement_ends_line", kDateA},
    {R"(^Rent for (.*) \((.*)\)$)", "stored_rent_for_line", kDateB},
    {R"(^Product: (.*)$)", "stored_product_line"},
    {R"(^Platform: (.*)$)", "stored_platform_line"},
    {R"(^Version: (.*)$)", "stored_version_line"},
    {R"(^Bug: (.*)$)", "stored_bug_subject_line"},
    // The line of a receipt the server makes for a rent or a stay payment.
    {R"(^Room stay - (.*)$)", "stored_room_stay_line"},
    {R"(^Rent - (.*)$)", "stored_rent_line"},
    {R"(^Security deposit - (.*)$)", "stored_security_deposit_line"},
};

// English month names (whole or short, as the stored dates write them)
// given in the language: "October 2026, November 2026", "1 Oct 2026".
// Digits and everything else stay as stored.
QString shownMonthNames(const QString &language, const QString &text)
{
    // The word boundaries keep longer words whole: "Marching" is not taken for "Mar". "May"
    // appears once because its long and short forms are the same.
    static const QRegularExpression month(QStringLiteral(
        "\\b(January|February|March|April|May|June|July|August|September|October|November|December|"
        "Jan|Feb|Mar|Apr|Jun|Jul|Aug|Sep|Oct|Nov|Dec)\\b"));
    // The names are compared in a fixed English locale, so the device's own locale has no effect
    // on the match.
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    QString shown;
    // End of the last month name handled; the text between two names is copied unchanged from
    // here.
    qsizetype from = 0;
    for (auto it = month.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString name = m.captured(1);
        int number = 0;
        bool whole = false;
        // Stops at the first month that fits, with whole telling which form matched. "Oct" ends
        // with number 10 and whole false; "May" fits the long form first, so it is written out in
        // full.
        for (int i = 1; i <= 12 && number == 0; ++i) {
            whole = name == english.monthName(i, QLocale::LongFormat);
            if (whole || name == english.monthName(i, QLocale::ShortFormat))
                number = i;
        }
        shown += text.mid(from, m.capturedStart(1) - from);
        // Only the month is formatted, so the year 2000 and day 1 merely complete a valid date.
        // "Oct" becomes QDate(2000, 10, 1) shown with "MMM".
        shown += number == 0 ? name
                             : dateText(language, QDate(2000, number, 1), whole ? QStringLiteral("MMMM") : QStringLiteral("MMM"));
        from = m.capturedEnd(1);
    }
    return shown + text.mid(from);
}

// Returns the first hit, whole texts before patterns. A hit is built from the trimmed line and so
// loses the blanks around it; a miss returns the line with its blanks.
QString shownLine(const QString &language, const QString &line)
{
    const QString trimmed = line.trimmed();
    if (trimmed.isEmpty())
        return line;
    for (const WholeText &whole : kWholeTexts) {
        if (trimmed == QLatin1String(whole.stored))
            return trKnown(language, QLatin1String(whole.key), line);
    }
    // Compiled once, on first use, in table order. shapes[i] must stay the pattern of
    // kLineShapes[i], because the key and the date flags below are read with the same index.
    static const std::vector<QRegularExpression> shapes = [] {
        std::vector<QRegularExpression> compiled;
        for (const LineShape &shape : kLineShapes)
            compiled.emplace_back(QString::fromLatin1(shape.pattern));
        return compiled;
    }();
    for (size_t i = 0; i < shapes.size(); ++i) {
        const QRegularExpressionMatch match = shapes[i].match(trimmed);
        if (!match.hasMatch())
            continue;
        const QString key = QLatin1String(kLineShapes[i].key);
        // tr gives back the bare key when no table has it, so without this check a missing text
        // would replace the stored line with a key. English is asked because tr falls back on it
        // for every language.
        if (!textTable(QStringLiteral("en")).contains(key))
            return line;
        const int dates = kLineShapes[i].dates;
        // In "Already saved toward October 2026: 500" the lazy first group ends at the first ": ",
        // so a is "October 2026" with its month in the language, and b stays "500".
        const QString a = dates & kDateA ? shownMonthNames(language, match.captured(1)) : match.captured(1);
        // In "Rent for Plaza (A) (October 2026)" the greedy first group runs to the last " (", so
        // a is "Plaza (A)" and b holds the date.
        const QString b = dates & kDateB ? shownMonthNames(language, match.captured(2)) : match.captured(2);
        // Handing the parts over as parameters lets tr keep the direction of each one inside a
        // right-to-left text.
        return tr(language, key, {{QStringLiteral("a"), a}, {QStringLiteral("b"), b}});
    }
    return line;
}

} // namespace

QString trKnown(const QString &language, const QString &key, const QString &fallback)
{
    // Only the language tables are asked. A key that just the supplementary tables hold counts as
    // unknown here and gives the fallback, although tr itself would find it.
    return textTable(language).contains(key) || textTable(QStringLiteral("en")).contains(key) ? tr(language, key)
                                                                                             : fallback;
}

// Matches by slug, so "Mobile Money" and "mobile_money" reach the same entry. Punctuation is lost
// on the way: "Paid!" also counts as "paid". shownCodeValue is stricter and compares the value
// itself.
QString shownKnownValue(const QString &language, const QString &value)
{
    const QString slug = textSlug(value);
    for (const KnownValue &known : kKnownValues) {
        if (slug == QLatin1String(known.slug))
            return tr(language, QLatin1String(known.key));
    }
    const QString stored = shownStoredText(language, value.trimmed());
    // A difference is the only sign that shownStoredText found a text. In English it never
    // differs, so the value goes on to the tidying below.
    if (stored != value.trimmed())
        return stored;
    // A value nothing knows is made readable: "on_hold" becomes "On hold".
    QString shown = value.trimmed();
    shown.replace(QLatin1Char('_'), QLatin1Char(' '));
    // An empty string has no first character to change.
    if (!shown.isEmpty())
        shown[0] = shown[0].toUpper();
    return shown;
}

// The span views the constant table itself, so it stays valid for the whole run.
std::span<const DefaultName> defaultCategoryNames() { return kCategoryNames; }

std::span<const DefaultName> knownCodeNames()
{
    // KnownValue and DefaultName are separate types, so the entries are copied once into a vector
    // that lives until the program ends; the returned span points into it.
    static const std::vector<DefaultName> names = [] {
        std::vector<DefaultName> all;
        for (const KnownValue &known : kKnownValues)
            all.push_back({known.slug, known.key});
        return all;
    }();
    return names;
}

// The stored name must match exactly apart from outer blanks: "Food" is shown in the language,
// "food" comes back as written. On a miss the text is returned untrimmed.
QString shownDefaultCategory(const QString &language, const QString &stored)
{
    const QString trimmed = stored.trimmed();
    for (const DefaultName &name : kCategoryNames) {
        if (trimmed == QLatin1String(name.stored))
            return tr(language, QLatin1String(name.key));
    }
    return stored;
}

// Reverses shownDefaultCategory by writing every default name in the language and comparing it
// with the typed text. Should two defaults read the same in a language, the one listed first in
// kCategoryNames is stored.
QString storedDefaultCategory(const QString &language, const QString &typed)
{
    const QString trimmed = typed.trimmed();
    if (trimmed.isEmpty())
        return typed;
    for (const DefaultName &name : kCategoryNames) {
        if (trimmed == tr(language, QLatin1String(name.key)))
            return QString::fromLatin1(name.stored);
    }
    return typed;
}

// Compares without slugging or trimming, so "cash" is shown in the language while a name written
// "Cash" stays. The category names come second, and there blanks around the value are ignored.
QString shownCodeValue(const QString &language, const QString &value)
{
    for (const KnownValue &known : kKnownValues) {
        if (value == QLatin1String(known.slug))
            return tr(language, QLatin1String(known.key));
    }
    return shownDefaultCategory(language, value);
}

// The slug only proposes a key; the key's English text must then equal the label, ignoring case
// and outer blanks. "Amount!" has the slug "amount" but does not equal "Amount", so it would come
// back as sent.
QString shownDisplayLabel(const QString &language, const QString &label)
{
    const QString key = textSlug(label);
    const QString english = textTable(QStringLiteral("en")).value(key);
    // A label without Latin letters or digits has an empty slug and names no key. An unknown key
    // has an empty English text, which a label with a slug cannot equal.
    if (key.isEmpty() || english.compare(label.trimmed(), Qt::CaseInsensitive) != 0)
        return label;
    return tr(language, key);
}

QString shownStoredText(const QString &language, const QString &stored)
{
    // Stored texts are already English, so that language needs no lookup.
    if (language == QLatin1String("en") || stored.isEmpty())
        return stored;
    if (!stored.contains(QLatin1Char('\n')))
        return shownLine(language, stored);
    // Splitting keeps empty lines and the join uses the same character, so the number of lines and
    // the gaps between them survive.
    QStringList lines = stored.split(QLatin1Char('\n'));
    for (QString &line : lines)
        line = shownLine(language, line);
    return lines.join(QLatin1Char('\n'));
}

} // namespace kivo
