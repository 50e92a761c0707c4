/*
 * Hands valid links to the desktop through one shared opener, made at the first call for it.
 */
#include "core/UrlOpener.h"

#include <QDesktopServices>

namespace kivo {

namespace {
class DesktopUrlOpener final : public UrlOpener {
public:
    bool openUrl(const QUrl &url) override { return url.isValid() && QDesktopServices::openUrl(url); }
};
} // namespace

UrlOpener &desktopUrlOpener()
{
    static DesktopUrlOpener opener;
    return opener;
}

} // namespace kivo
