// The application's shared HTTP client: built from the session and the
// server address, with the interceptors that add the local-network token,
// keep the offline API cache, sign out on 401 and answer failed GETs from the cache.

#include "net/AppApi.h"

#include "core/AppState.h"
#include "core/Async.h"
#include "core/Logging.h"
#include "core/Preferences.h"
#include "core/SecureStore.h"
#include "net/ApiPaths.h"
#include "net/CurlTransport.h"
#include "net/HttpClient.h"
#include "net/OfflineApiCache.h"
#include "core/ServerAddress.h"

#include <QPointer>

namespace kivo {

namespace {

const QString kRememberedProfileKey = QStringLiteral("offline_auth_business_profile");

bool isAuthenticationPath(const QString &path)
{
    static const QStringList authPaths = {kLoginPath, kRegisterPath, kEnrollPath, kForgotPasswordPath};
    for (const QString &p : authPaths)
        if (path.contains(p))
            return true;
    return false;
}

class AppApiInterceptor final : public ApiInterceptor {
public:
    AppApiInterceptor(AppState &state, std::optional<Session> session, bool lan)
        : m_state(&state), m_secure(&state.secureStore()), m_session(std::move(session)), m_lan(lan)
    {
    }

    QCoro::Task<void> onRequest(ApiRequest &request) override
    {
        if (!m_lan)
            co_return;
        try {
            const auto token = co_await loadLanToken(*m_secure);
            if (token)
                setHeader(request.headers, "X-Lan-Token", token->toUtf8());
        } catch (...) {
            // The request goes on without the token.
            qCWarning(lcNet, "local-network token not read: %s", qPrintable(failureText(std::current_exception())));
        }
    }

    void onResponse(const ApiRequest &request, ApiResponse &response) override
    {
        AppState *state = m_state;
        if (!state)
            return;
        const QString path = request.urlPath();
        if (!response.servedFromOfflineCache()) {
            const bool signedIn = m_session.has_value();
            deferCall(state, [state, signedIn, path] {
                state->connectivityOnlineProvider.set(true);
                state->serverReachableProvider.set(true);
                if (signedIn && path != kHealthPath)
                    state->markSyncedNow();
            });
        }
        if (request.method != QLatin1String("GET") || path == kHealthPath || request.rawBytes)
            return;
        try {
            storeOfflineApiAnswer(state->prefs(), cacheKey(request), response.raw, response.data);
            if (path.contains(kBusinessProfilePath) && response.data.isObject())
                rememberProfile(*state, response.data.toObject());
        } catch (...) {
            // The cache is a convenience: a failed write is never reported
            // to the user, only logged.
            qCWarning(lcNet, "answer of %s not kept: %s", qPrintable(path), qPrintable(failureText(std::current_exception())));
        }
    }

    std::optional<ApiResponse> onError(const ApiError &error) override
    {
        AppState *state = m_state;
        if (!state)
            return std::nullopt;
        const ApiRequest &request = error.request;
        const QString path = request.urlPath();

        if (error.status == 401 && m_session && !isAuthenticationPath(path)) {
            // The sign-in page tells why, and how many changes wait for the
            // next sign-in of this user. Only a session on the refused token
            // is ended, once.
            const QString refusedToken = m_session->token;
            deferCall(state, [state, refusedToken] {
                const auto &current = state->sessionProvider.state();
                if (!current || current->token != refusedToken)
                    return;
                state->serverSignOutProvider.set(state->pendingSyncCountProvider.get());
                runDetached(state->sessionProvider.clear());
            });
        }

        const QString bodyText = error.hasResponse() ? bodyTextForm(error.body) : QString();
        const bool plainHttpAnswer = error.status == 400 && bodyText.contains(QLatin1String("Client sent an HTTP request to an HTTPS server"));
        const bool gateway = error.status == 502 || error.status == 503 || error.status == 504;
        if (error.hasResponse() && !gateway && !plainHttpAnswer)
            return std::nullopt;
        if (!error.hasResponse() || gateway) {
            state->noteServerUnreachable();
            deferCall(state, [state] { state->serverReachableProvider.set(false); });
        }
        if (request.method != QLatin1String("GET") || path == kHealthPath || request.extras.value(kExtraNoKeptAnswer).toBool())
            return std::nullopt;
        try {
            const QString key = cacheKey(request);
            ApiResponse response;
            response.status = 200;
            response.statusMessage = QStringLiteral("Saved offline data");
            // An answer made up from the kept copy is read through its
            // decoded value; a caller that asked for bytes gets the kept
            // bytes alone, undecoded (it reads them in place).
            if (request.rawBytes) {
                const std::optional<QByteArray> kept = state->prefs().getUtf8(key);
                if (!kept || kept->isEmpty())
                    return std::nullopt;
                response.raw = *kept;
            } else {
                const auto cached = readOfflineApiCacheEntry(state->prefs(), key);
                if (!cached)
                    return std::nullopt;
                response.data = *cached;
            }
            response.extras = request.extras;
            response.extras.insert(kExtraServedFromOfflineCache, true);
            state->noteKeptCopyServed();
            // The server did not answer; whether the device has a network is
            // the connectivity monitor's to say (a silent server is not "no
            // network").
            return response;
        } catch (...) {
            // An unreadable kept copy counts as none: the failure stands.
            qCWarning(lcNet, "kept copy of %s unreadable: %s", qPrintable(path), qPrintable(failureText(std::current_exception())));
            return std::nullopt;
        }
    }

private:
    QString cacheKey(const ApiRequest &request) const
    {
        return offlineApiCacheKey(m_session ? std::optional(m_session->userId) : std::nullopt,
                                  m_session ? std::optional(m_session->businessId) : std::nullopt, request.url);
    }

    // Keeps a compact copy of the business profile for offline sign-in. The
    // user id of the build session goes with it, so that another user of the
    // same business never takes it for their own.
    void rememberProfile(AppState &state, const QJsonObject &body) const
    {
        QJsonObject profile;
        for (const char *field : {"id", "name", "business_type", "role", "permissions"}) {
            const QString key = QString::fromLatin1(field);
            const QJsonValue value = body.value(key);
            profile.insert(key, value.isUndefined() ? QJsonValue() : value);
        }
        if (m_session)
            profile.insert(QStringLiteral("user_id"), m_session->userId);
        state.prefs().setString(kRememberedProfileKey, jsonValueToText(profile));
    }

    QPointer<AppState> m_state;
    SecureStore *m_secure;
    std::optional<Session> m_session;
    bool m_lan;
};

std::shared_ptr<HttpClient> buildAppHttpClient(AppState &state)
{
    const auto &session = state.sessionProvider.state();
    const QString baseUrl = state.apiBaseUrlProvider.url();
    const bool lan = isLanApiBaseUrl(baseUrl, state.apiBaseUrlProvider.defaultUrl());

    HttpClientConfig config;
    config.baseUrl = baseUrl;
    if (session) {
        // A session opened offline after a sign-out has no token: it sends
        // none, and the server's refusal asks for an online sign-in.
        if (!session->token.isEmpty())
            config.headers.emplace_back("Authorization", "Bearer " + session->token.toUtf8());
        config.headers.emplace_back("X-Business-ID", session->businessId.toUtf8());
    }
    std::shared_ptr<HttpTransport> transport = newAppTransport(state.environment());
    // A local-network server keeps the platform's own connections.
    config.transport = lan ? transport : makeResilientTransport(transport);

    auto client = HttpClient::create(std::move(config));
    client->addInterceptor(std::make_shared<AppApiInterceptor>(state, session, lan));
    return client;
}

} // namespace

std::shared_ptr<HttpTransport> newAppTransport(const AppEnvironment &env)
{
    return env.httpTransportFactory ? env.httpTransportFactory() : makeCurlTransport();
}

HttpClient &AppState::api()
{
    if (!m_api || m_apiStale) {
        m_api = buildAppHttpClient(*this);
        m_apiStale = false;
    }
    return *m_api;
}

} // namespace kivo
