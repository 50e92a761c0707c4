/*
 * Fetches the server's release answer and turns it into the update gate's state. The checker makes
 * one request and hands back the raw JSON object; applyReleaseAnswer then reads the fields through
 * releaseFieldText and needs no network.
 */
#include "app/ReleaseCheck.h"

#include "core/AppState.h"
#include "core/Json.h"
#include "net/ApiPaths.h"
#include "net/AppApi.h"
#include "net/HttpClient.h"

#include <stdexcept>

#include "BuildConfig.h"

namespace kivo {

QString defaultUpdateLink() { return QString::fromUtf8(buildconfig::kDefaultUpdateUrl); }

std::optional<QString> releaseFieldText(const QJsonObject &answer, const QString &key)
{
    const QJsonValue value = answer.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (value.isArray())
        return jsonToText(value.toArray());
    if (value.isObject())
        return jsonToText(value.toObject());
    return valueText(value);
}

// An empty text, "12.5" or a number too large for 64 bits fails the conversion and gives 0, which
// applyReleaseAnswer takes as no minimum.
qint64 wholeNumberOrZero(const QString &text)
{
    bool ok = false;
    const qint64 n = text.toLongLong(&ok, 10);
    return ok ? n : 0;
}

namespace {

constexpr int kReleaseCheckTimeoutMs = 5000;

class ServerReleaseChecker final : public ReleaseChecker {
public:
    explicit ServerReleaseChecker(AppEnvironment env) : m_env(std::move(env)) {}

    QCoro::Task<QJsonObject> fetchRelease() override
    {
        HttpClientConfig config;
        config.baseUrl = m_env.defaultApiUrl;
        config.connectTimeoutMs = kReleaseCheckTimeoutMs;
        config.receiveTimeoutMs = kReleaseCheckTimeoutMs;
        // The sign-in page waits on this answer: a server that took the
        // request and stayed silent costs its one time-out, not a replay's too.
        config.transport =
            makeResilientTransport(newAppTransport(m_env), ResilientHttpTransport::Replay::onlyWhenNothingSent);
        // The client is a local of the coroutine, so it stays alive across the co_await until the
        // answer is in.
        const std::shared_ptr<HttpClient> client = HttpClient::create(std::move(config));
        const ApiResponse response = co_await client->get(kAppReleasePath);
        if (!response.data.isObject())
            throw std::runtime_error("the release answer is not a JSON object");
        co_return response.data.toObject();
    }

private:
    AppEnvironment m_env;
};

} // namespace

std::shared_ptr<ReleaseChecker> makeServerReleaseChecker(const AppEnvironment &env)
{
    return std::make_shared<ServerReleaseChecker>(env);
}

// Works on its own copy of the state, so the caller must store the result. With a minimum of 120,
// build 119 is required to update and build 120 is not.
UpdateGateState applyReleaseAnswer(UpdateGateState state, const QJsonObject &answer, qint64 runningBuild)
{
    const qint64 minimum = wholeNumberOrZero(releaseFieldText(answer, QStringLiteral("minimum_build")).value_or(QString()));
    const QString windowsLink = releaseFieldText(answer, QStringLiteral("windows_update_url")).value_or(QString()).trimmed();
    const QString fallbackLink = releaseFieldText(answer, QStringLiteral("update_url")).value_or(state.updateLink);
    state.required = minimum > 0 && runningBuild < minimum;
    state.message = releaseFieldText(answer, QStringLiteral("message")).value_or(state.message);
    // The Windows link wins unless it is missing or blank; then update_url is used, and without
    // that the link the state already had.
    state.updateLink = windowsLink.isEmpty() ? fallbackLink : windowsLink;
    state.checking = false;
    return state;
}

} // namespace kivo
