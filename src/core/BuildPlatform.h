#pragma once

#include <QString>

namespace kivo {

// The operating system this program was built for, as bug reports name it
// (fixed when the program is configured).
QString buildPlatformName();

} // namespace kivo
