#include "app/ReleaseCheck.h"

#include "core/Json.h"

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

qint64 wholeNumberOrZero(const QString &text)
{
    bool ok = false;
    const qint64 n = text.toLongLong(&ok, 10);
    return ok ? n : 0;
}

std::shared_ptr<ReleaseChecker> makeServerReleaseChecker(const QString &)
{
    // No transport yet: the gate treats a missing check as a failed one and lets the user in.
    return nullptr;
}

UpdateGateState applyReleaseAnswer(UpdateGateState state, const QJsonObject &answer, qint64 runningBuild)
{
    const qint64 minimum = wholeNumberOrZero(releaseFieldText(answer, QStringLiteral("minimum_build")).value_or(QString()));
    const QString windowsLink = releaseFieldText(answer, QStringLiteral("windows_update_url")).value_or(QString()).trimmed();
    const QString fallbackLink = releaseFieldText(answer, QStringLiteral("update_url")).value_or(state.updateLink);
    state.required = minimum > 0 && runningBuild < minimum;
    state.message = releaseFieldText(answer, QStringLiteral("message")).value_or(state.message);
    state.updateLink = windowsLink.isEmpty() ? fallbackLink : windowsLink;
    state.checking = false;
    return state;
}

} // namespace kivo
