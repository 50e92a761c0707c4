#pragma once

#include <QUrl>

namespace kivo {

// Opens a link in the external browser or the application registered for it.
// The application uses the desktop's platform services; tests give a recording fake.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    // False when the platform could not open the link.
    virtual bool openUrl(const QUrl &url) = 0;
};

} // namespace kivo
