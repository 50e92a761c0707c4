/*
 * Returns the platform name set in the build configuration.
 */
#include "core/BuildPlatform.h"

#include "BuildConfig.h"

namespace kivo {

QString buildPlatformName()
{
    return QString::fromUtf8(buildconfig::kPlatformName);
}

} // namespace kivo
