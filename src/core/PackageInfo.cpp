/*
 * Packs the build configuration's version text, read as UTF-8, and build number together.
 */
#include "core/PackageInfo.h"

#include "BuildConfig.h"

namespace kivo {

PackageInfo PackageInfo::current()
{
    return PackageInfo{QString::fromUtf8(buildconfig::kAppVersion), buildconfig::kBuildNumber};
}

} // namespace kivo
