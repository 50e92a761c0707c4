/*
 * Keeps the server address in the preferences and the local-network token in the secure store, and
 * tells local-network addresses from others. ApiBaseUrlController holds the address in use: it
 * starts from the default, takes the stored one through restore() and emits changed() when the
 * value differs. saveApiBaseUrl() touches only the preferences, so restore() must follow it to
 * bring a new address into use.
 */
#include "core/ServerAddress.h"

#include "core/Preferences.h"
#include "core/SecureStore.h"

#include <QRegularExpression>
#include <QUrl>

namespace kivo {

namespace {
const QString kBaseUrlKey = QStringLiteral("kivo_api_base_url");
const QString kLanTokenEntry = QStringLiteral("kivo_lan_token");

QString withoutTrailingSlashes(QString text)
{
    static const QRegularExpression re(QStringLiteral("/+$"));
    return text.remove(re);
}
} // namespace

QString loadApiBaseUrl(const Preferences &prefs, const QString &defaultUrl)
{
    const QString stored = prefs.getString(kBaseUrlKey).value_or(QString()).trimmed();
    if (stored.startsWith(QLatin1String("http://")) || stored.startsWith(QLatin1String("https://")))
        return withoutTrailingSlashes(stored);
    return defaultUrl;
}

void saveApiBaseUrl(Preferences &prefs, const QString &url, const QString &defaultUrl)
{
    const QString cleaned = withoutTrailingSlashes(url.trimmed());
    // With nothing stored, loadApiBaseUrl() returns the default it is given, so such a device
    // follows a changed default.
    if (cleaned.isEmpty() || cleaned == defaultUrl)
        prefs.remove(kBaseUrlKey);
    else
        prefs.setString(kBaseUrlKey, cleaned);
}

QCoro::Task<void> saveLanToken(SecureStore &secure, QString token)
{
    const QString trimmed = token.trimmed();
    // An empty token means removal; useCloud() relies on this.
    if (trimmed.isEmpty())
        co_await secure.remove(kLanTokenEntry);
    else
        co_await secure.write(kLanTokenEntry, trimmed);
}

QCoro::Task<std::optional<QString>> loadLanToken(SecureStore &secure)
{
    const auto stored = co_await secure.read(kLanTokenEntry);
    if (!stored)
        co_return std::nullopt;
    const QString trimmed = stored->trimmed();
    if (trimmed.isEmpty())
        co_return std::nullopt;
    co_return trimmed;
}

bool isLanApiBaseUrl(const QString &url, const QString &defaultUrl)
{
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.scheme().isEmpty())
        return false;
    const QString host = parsed.host();
    if (host == QLatin1String("localhost") || host == QLatin1String("127.0.0.1"))
        return true;
    if (host.startsWith(QLatin1String("192.168.")) || host.startsWith(QLatin1String("10.")))
        return true;
    static const QRegularExpression privateRange(QStringLiteral(R"(^172\.(1[6-9]|2\d|3[0-1])\.)"));
    if (privateRange.match(host).hasMatch())
        return true;
    // Any other host reached over plain http counts as local unless it is the default server's
    // host; over https it does not.
    if (parsed.scheme() == QLatin1String("http"))
        return host != QUrl(defaultUrl).host();
    return false;
}

// m_url copies m_default, so m_default must stay declared before it. Both stores are held by
// reference and must outlive the controller.
ApiBaseUrlController::ApiBaseUrlController(Preferences &prefs, SecureStore &secure, QString defaultUrl, QObject *parent)
    : QObject(parent), m_prefs(prefs), m_secure(secure), m_default(std::move(defaultUrl)), m_url(m_default)
{
    restore();
}

void ApiBaseUrlController::setUrl(const QString &url)
{
    if (url == m_url)
        return;
    m_url = url;
    Q_EMIT changed();
}

void ApiBaseUrlController::restore() { setUrl(loadApiBaseUrl(m_prefs, m_default)); }

QCoro::Task<void> ApiBaseUrlController::useCloud()
{
    saveApiBaseUrl(m_prefs, m_default, m_default);
    co_await saveLanToken(m_secure, QString());
    // Comes last, so that listeners of changed() find the stored address and token already
    // removed.
    setUrl(m_default);
}

} // namespace kivo
