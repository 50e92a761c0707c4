#pragma once

#include <QString>

namespace kivo {

// Version name and build number of the running program.
struct PackageInfo {
    QString version;
    int buildNumber = 0;
    static PackageInfo current();
};

} // namespace kivo
