#pragma once

// What the application and its phone module (kivo-phone.so) share. The module
// holds libphonenumber (with the protocol buffers and Abseil libraries it
// brings), which the application then loads with the first phone number it
// checks, not at start. Both sides are built from this tree together; they
// share plain types of Qt Core only.

#include <QString>

namespace kivo::phonemodule {

inline constexpr int kInterfaceVersion = 1;
inline constexpr const char kFileName[] = "kivo-phone.so";
inline constexpr const char kEntryPoint[] = "kivo_phone_module";

struct Api {
    int interfaceVersion = kInterfaceVersion;
    // Whether the number is valid by the numbering rules: one written with
    // "+" (or "00") by those of the country of its dial code, any other by
    // those of region (an ISO code such as "TZ").
    bool (*validNumber)(const QString &number, const QString &region) = nullptr;
};

// The module's entry point (kEntryPoint): gives its Api, which lives as long as the process.
using EntryPoint = const Api *(*)();

} // namespace kivo::phonemodule
