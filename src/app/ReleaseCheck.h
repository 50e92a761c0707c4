#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QString>
#include <memory>
#include <optional>

namespace kivo {

struct AppEnvironment;

// Asks the default server for the current release ("/api/v1/app-release").
// fetchRelease() completes with the answer's JSON object and throws on any
// failure (no answer, a time-out, an HTTP error, a body that is not an object).
class ReleaseChecker {
public:
    virtual ~ReleaseChecker() = default;
    virtual QCoro::Task<QJsonObject> fetchRelease() = 0;
};

// The release check of the application: GET "/api/v1/app-release" on the
// environment's default server, each time through a client of its own (5 s to
// connect, 5 s to receive, no headers, no interceptors) on the IPv4-first
// transport. The environment's transport factory is used when it has one.
std::shared_ptr<ReleaseChecker> makeServerReleaseChecker(const AppEnvironment &env);

// What the update gate knows.
struct UpdateGateState {
    // The release check of the first open has not finished.
    bool checking = true;
    // The running build is below the server's minimum.
    bool required = false;
    QString message = QStringLiteral("A newer version of Kivo Revaz is required to continue.");
    // Opened by "Update now"; starts as the deployment's store-listing link.
    QString updateLink;
    bool operator==(const UpdateGateState &) const = default;
};

// The store-listing link of this deployment (the last fall-back of the update link).
QString defaultUpdateLink();

// A field's text form as the release answer is read: a null or missing field
// gives nothing.
std::optional<QString> releaseFieldText(const QJsonObject &answer, const QString &key);

// The whole number in a text ("12"); anything else gives 0.
qint64 wholeNumberOrZero(const QString &text);

// Applies a release answer to the gate's state for the running build:
// required when the minimum build is above 0 and above the running build;
// the message and update link follow the answer where it has them;
// checking ends.
UpdateGateState applyReleaseAnswer(UpdateGateState state, const QJsonObject &answer, qint64 runningBuild);

} // namespace kivo
