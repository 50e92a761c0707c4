// The phone module: numbering rules through libphonenumber (see PhoneModule.h).

#include "plugins/phone/PhoneModule.h"

#include <phonenumbers/phonenumberutil.h>

#include <string>

namespace kivo::phonemodule {

namespace {

// Checks a phone number in two steps through libphonenumber's shared instance: it parses the text,
// then tests the result against the numbering rules.
bool validNumber(const QString &number, const QString &region)
{
    using i18n::phonenumbers::PhoneNumber;
    using i18n::phonenumbers::PhoneNumberUtil;
    const PhoneNumberUtil *util = PhoneNumberUtil::GetInstance();
    PhoneNumber parsed;
    if (util->Parse(number.toStdString(), region.toStdString(), &parsed) != PhoneNumberUtil::NO_PARSING_ERROR)
        return false;
    // A number can parse and still have a length or prefix its country does not use.
    return util->IsValidNumber(parsed);
}

} // namespace

} // namespace kivo::phonemodule

extern "C" Q_DECL_EXPORT const kivo::phonemodule::Api *kivo_phone_module()
{
    static const kivo::phonemodule::Api api{kivo::phonemodule::kInterfaceVersion, &kivo::phonemodule::validNumber};
    return &api;
}
