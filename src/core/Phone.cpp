/*
 * Reduces phone numbers typed in loose forms to plain digits and builds international forms, login
 * candidates and link texts from them. phoneDigits is the common first step, so spaces, brackets
 * and dashes do not affect the results built on it. Field validation asks the phone module, loaded
 * on first use, and falls back to a length check when it is not available.
 */
#include "core/Phone.h"

#include "plugins/ModuleLoader.h"
#include "plugins/phone/PhoneModule.h"

namespace kivo {

namespace {

// National digits are expanded into international forms only from this length on.
constexpr int kMinNationalDigits = 6;

// The numbering rules of the phone module, opened with the first number
// checked (libphonenumber and what it brings are not loaded at start);
// nullptr when the module cannot be used (logged once by the loader).
const phonemodule::Api *phoneModule()
{
    // The static keeps the first outcome for the rest of the run, nullptr included, so a failed
    // load is not tried again.
    static const phonemodule::Api *const api =
        moduleApi<phonemodule::Api>(phonemodule::kFileName, phonemodule::kEntryPoint, phonemodule::kInterfaceVersion, nullptr);
    return api;
}

const QStringList &defaultDialCodes()
{
    static const QStringList codes{QStringLiteral("255")};
    return codes;
}

QString withoutLeadingZeros(const QString &digits)
{
    qsizetype i = 0;
    while (i < digits.size() && digits.at(i) == QLatin1Char('0'))
        ++i;
    return digits.mid(i);
}

} // namespace

// Only ASCII digits are kept; digits of other scripts are dropped like punctuation, and a leading
// "+" is lost, so callers that need it look at the original text.
QString phoneDigits(const QString &text)
{
    QString digits;
    digits.reserve(text.size());
    for (const QChar c : text) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits.append(c);
    }
    return digits;
}

// The "@" test keeps an e-mail address with seven or more digits in it from passing as a phone
// number.
bool looksLikePhoneIdentifier(const QString &text)
{
    const QString s = text.trimmed();
    return !s.isEmpty() && !s.contains(QLatin1Char('@')) && phoneDigits(s).size() >= 7;
}

bool isLocalTrunkPhone(const QString &text)
{
    if (!looksLikePhoneIdentifier(text))
        return false;
    const QString digits = phoneDigits(text);
    return digits.startsWith(QLatin1Char('0')) && digits.size() >= 9;
}

QString nationalPhoneDigits(const QString &text) { return withoutLeadingZeros(phoneDigits(text)); }

QString internationalPhone(const QString &dialCode, const QString &number)
{
    const QString code = phoneDigits(dialCode);
    QString digits = phoneDigits(number);
    if (digits.isEmpty())
        return {};
    // Digits that already begin with the code are taken as international, so with code 255 both
    // "255712345678" and "0712 345 678" become "+255712345678". The test runs before zeros are
    // removed, and a number of zeros alone gives an empty result.
    if (!code.isEmpty() && digits.startsWith(code))
        return QLatin1Char('+') + digits;
    digits = withoutLeadingZeros(digits);
    if (digits.isEmpty())
        return {};
    return QLatin1Char('+') + code + digits;
}

QStringList phoneLoginCandidates(const QString &identifier, const QStringList &rememberedPhones)
{
    QStringList out;
    // Candidates keep the order in which they are first added, so the typed form stays in front
    // and repeats are dropped.
    const auto add = [&out](const QString &candidate) {
        const QString c = candidate.trimmed();
        if (!c.isEmpty() && !out.contains(c))
            out.append(c);
    };

    const QString s = identifier.trimmed();
    add(s);
    if (!looksLikePhoneIdentifier(s))
        return out;
    const QString digits = phoneDigits(s);
    add(digits);
    // A typed "+" means the country is already given, so neither remembered numbers nor default
    // codes are tried.
    if (s.startsWith(QLatin1Char('+'))) {
        add(QLatin1Char('+') + digits);
        return out;
    }
    const QString national = nationalPhoneDigits(s);
    // Seven digits can shrink here: "0012345" leaves "12345", too short a tail to match against
    // remembered numbers.
    if (national.size() < kMinNationalDigits)
        return out;
    for (const QString &remembered : rememberedPhones) {
        const QString r = remembered.trimmed();
        const QString rd = phoneDigits(r);
        // For "0712345678" the national part is "712345678", and a remembered "255712345678" ends
        // with it and adds "+255712345678". The remembered number must be longer, as the extra
        // digits in front supply the country code.
        if (rd.size() > national.size() && rd.endsWith(national))
            add(r.startsWith(QLatin1Char('+')) ? r : QLatin1Char('+') + rd);
    }
    for (const QString &code : defaultDialCodes())
        add(internationalPhone(code, s));
    return out;
}

bool phoneFieldValid(const QString &text, const QString &regionCode)
{
    const QString trimmed = text.trimmed();
    // An empty field is valid, so a form that requires a number has to check for that itself.
    if (trimmed.isEmpty())
        return true;
    for (const QChar c : trimmed) {
        const bool allowed = (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char(' ')
                          || c == QLatin1Char('+') || c == QLatin1Char('-') || c == QLatin1Char('.')
                          || c == QLatin1Char('(') || c == QLatin1Char(')');
        if (!allowed)
            return false;
    }
    // "+" only in front, and at least one digit.
    if (trimmed.lastIndexOf(QLatin1Char('+')) > 0 || phoneDigits(trimmed).isEmpty())
        return false;
    QString region = regionCode.trimmed().toUpper();
    if (region.size() != 2)
        region = QStringLiteral("TZ");
    // When the module is there its answer is final; the length rule below is not applied as well.
    if (const phonemodule::Api *rules = phoneModule())
        return rules->validNumber(trimmed, region);
    // Without the numbering rules, the length any international number may have.
    const qsizetype digits = phoneDigits(trimmed).size();
    return digits >= 7 && digits <= 15;
}

QString phoneLinkDigits(const QString &phone)
{
    const QString trimmed = phone.trimmed();
    const QString digits = phoneDigits(trimmed);
    if (digits.isEmpty())
        return {};
    // No country code is added: "0712 345 678" stays national as "0712345678", and "+" is kept
    // only when it was written in front.
    return trimmed.startsWith(QLatin1Char('+')) ? QLatin1Char('+') + digits : digits;
}

} // namespace kivo
