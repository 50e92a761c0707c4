/*
 * Turns server answers and approval requests into what the approval notice and banner show. The
 * functions keep no state between calls, and most read loosely typed JSON, so a missing or
 * mistyped value leads to a fallback or an empty result. The module filter derives each request's
 * key through the same function that callers can use on a single request.
 */
#include "core/Approvals.h"

#include "core/Json.h"
#include "core/PluralText.h"
#include "core/StoredText.h"
#include "core/StockKey.h"

#include <QJsonArray>

namespace kivo {

std::optional<QString> heldForApprovalNotice(int status, const QJsonValue &body)
{
    // Only a JSON true counts: a missing key, the number 1 or the text "true" leaves the flag
    // unset, though status 202 alone is still enough.
    const bool flagged = body.isObject() && body.toObject().value(QStringLiteral("pending_approval")) == QJsonValue(true);
    if (status != 202 && !flagged)
        return std::nullopt;
    if (body.isObject()) {
        const QJsonValue message = body.toObject().value(QStringLiteral("message"));
        if (!message.isNull() && !message.isUndefined())
            return valueText(message);
    }
    return QStringLiteral("Sent to the owner for approval.");
}

QString approvalModuleKey(const QJsonObject &request)
{
    const QString type = valueText(request.value(QStringLiteral("action_type")));
    const qsizetype dot = type.indexOf(QLatin1Char('.'));
    // "expenses.create.bulk" gives "expenses"; a type without a dot is the key as it stands.
    return dot < 0 ? type : type.left(dot);
}

QList<QJsonObject> approvalRequestsForModule(const QJsonValue &rows, const QString &moduleKey)
{
    QList<QJsonObject> result;
    if (!rows.isArray())
        return result;
    for (const QJsonValue &row : rows.toArray()) {
        if (!row.isObject())
            continue;
        const QJsonObject request = row.toObject();
        if (sameStockKey(approvalModuleKey(request), moduleKey))
            result.append(request);
    }
    return result;
}

QString approvalBannerTitle(int count, const QString &moduleKey, const QString &language)
{
    // English names the module by its key ("3 expenses approvals waiting");
    // another language by the module's menu name where the tables have it.
    QString module = moduleKey;
    module.replace(QLatin1Char('_'), QLatin1Char(' '));
    if (language != QLatin1String("en")) {
        // The lookup uses the raw key with its underscores, while the spaced form serves only as
        // the fallback text.
        const QString nameKey = moduleKey == QLatin1String("debts") ? QStringLiteral("customer_debts") : moduleKey;
        module = trKnown(language, nameKey, module);
    }
    return trCount(language, QStringLiteral("module_approvals_waiting"), count, {{QStringLiteral("module"), module}});
}

bool isApprovalMoneyLabel(const QString &label, ApprovalBannerStyle style)
{
    static const QStringList general{QStringLiteral("amount"), QStringLiteral("price"), QStringLiteral("cost"),
                                     QStringLiteral("total"), QStringLiteral("payment")};
    static const QStringList finance{QStringLiteral("amount"), QStringLiteral("total"), QStringLiteral("principal")};
    const QString lower = label.toLower();
    for (const QString &word : style == ApprovalBannerStyle::general ? general : finance) {
        // Matching is by substring, so "Subtotal" counts through "total"; the listed words must
        // stay lower case because the label is lowered first.
        if (lower.contains(word))
            return true;
    }
    return false;
}

} // namespace kivo
