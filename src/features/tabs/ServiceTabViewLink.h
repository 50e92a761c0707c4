#pragma once

#include "net/ApiPaths.h"

#include <QJsonObject>
#include <QString>
#include <exception>

namespace kivo {

// The link a customer scans to see a tab's order, from the view-link answer
// (`url`, `path`, `token`, each trimmed) and the default server's address D
// (scheme and host, no trailing "/"), whatever server is in use:
// - an http(s) `url` that names neither "localhost" nor "127.0.0.1": `url`;
// - else a `path` beginning with "/": D and the path;
// - else an http(s) `url`: `url` as it is;
// - else a `token`: D, "/api/v1/public/service-tabs/view/" and the token;
// - else empty.
QString resolveUrl(const QJsonObject &answer, const QString &defaultApiUrl);

// The text shown when the link could not be had: a server without the
// view-link endpoint (HTTP 404) is told to update; anything else gives "Could
// not create order link." and the failure's text on the next line.
QString viewLinkFailureText(const QString &language, std::exception_ptr error);

} // namespace kivo
