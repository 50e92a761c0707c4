#pragma once

#include <QString>
#include <stdexcept>

namespace kivo {

// Thrown by code that reads server or stored data and finds a value of the
// wrong type where one is required (for example a list where a record was
// expected). Its text always contains "is not a subtype", which the error
// screen turns into a short sentence for the user.
class JsonTypeError : public std::runtime_error {
public:
    // what(): "<found> is not a subtype of <expected>", with " in <where>"
    // when a place is given.
    JsonTypeError(const QString &found, const QString &expected, const QString &where = {});

private:
    static std::string describe(const QString &found, const QString &expected, const QString &where);
};

} // namespace kivo
