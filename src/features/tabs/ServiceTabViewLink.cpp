#include "features/tabs/ServiceTabViewLink.h"

#include "core/Json.h"
#include "core/TextLookup.h"
#include "net/ApiError.h"
#include "net/ConnectionFailure.h"

namespace kivo {

namespace {

bool isWebLink(const QString &text)
{
    return text.startsWith(QLatin1String("http://")) || text.startsWith(QLatin1String("https://"));
}

} // namespace

QString resolveUrl(const QJsonObject &answer, const QString &defaultApiUrl)
{
    const QString url = jsonText(answer, QStringLiteral("url")).trimmed();
    const QString path = jsonText(answer, QStringLiteral("path")).trimmed();
    const QString token = jsonText(answer, QStringLiteral("token")).trimmed();
    const bool pathUsable = path.startsWith(QLatin1Char('/'));
    if (isWebLink(url)) {
        // A link the server built for itself on a loopback name cannot be
        // opened by the customer's phone: the default server's path is.
        const bool loopback = url.contains(QLatin1String("localhost")) || url.contains(QLatin1String("127.0.0.1"));
        if (!loopback)
            return url;
        return pathUsable ? defaultApiUrl + path : url;
    }
    if (pathUsable)
        return defaultApiUrl + path;
    if (!token.isEmpty())
        return defaultApiUrl + kPublicServiceTabViewPrefix + token;
    return {};
}

QString viewLinkFailureText(const QString &language, std::exception_ptr error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const ApiError &apiError) {
        if (apiError.status == 404)
            return kivo::tr(language, QStringLiteral("server_needs_update_deploy_the_latest_api_so_table_qr_links_work"));
    } catch (...) {
        // Every other failure is told below, with its own text.
    }
    return kivo::tr(language, QStringLiteral("could_not_create_order_link")) + QLatin1Char('\n') + apiFailureDetail(error);
}

} // namespace kivo
