/*
 * Holds the currency code in use and mirrors it in the preferences, under one general key and one
 * key per business. Codes are matched against a pattern of three capital letters before they are
 * applied. restoreForBusiness and setForBusiness raise the counter, while restore only compares it
 * around its read.
 */
#include "core/Currency.h"

#include "core/Preferences.h"

#include <QRegularExpression>

namespace kivo {

CurrencyController::CurrencyController(Preferences &prefs, QObject *parent) : QObject(parent), m_prefs(prefs)
{
    restore();
}

bool CurrencyController::isCurrencyCode(const QString &code)
{
    static const QRegularExpression re(QStringLiteral("^[A-Z]{3}$"));
    return re.match(code).hasMatch();
}

QString CurrencyController::businessKey(const QString &businessId)
{
    return QStringLiteral("currency_business_") + businessId.trimmed();
}

void CurrencyController::apply(const QString &code)
{
    if (code == m_code)
        return;
    m_code = code;
    Q_EMIT changed();
}

void CurrencyController::restore()
{
    const int counterAtStart = m_counter;
    const auto stored = m_prefs.getString(QStringLiteral("currency"));
    if (counterAtStart == m_counter)
        apply(stored && isCurrencyCode(*stored) ? *stored : QString());
}

bool CurrencyController::restoreForBusiness(const QString &businessId)
{
    const QString id = businessId.trimmed();
    if (id.isEmpty())
        return false;
    const auto stored = m_prefs.getString(businessKey(id));
    if (!stored || !isCurrencyCode(*stored))
        return false;
    // Raised even when the code stays the same, since apply returns early then and sends no
    // signal.
    ++m_counter;
    apply(*stored);
    return true;
}

void CurrencyController::setForBusiness(const QString &code, const QString &businessId)
{
    // Blanks and case are forgiven here, so " usd " is stored as "USD"; stored codes get no such
    // repair when read.
    const QString normalized = code.trimmed().toUpper();
    if (!isCurrencyCode(normalized))
        return;
    ++m_counter;
    apply(normalized);
    m_prefs.setString(QStringLiteral("currency"), normalized);
    const QString id = businessId.trimmed();
    if (!id.isEmpty())
        m_prefs.setString(businessKey(id), normalized);
}

} // namespace kivo
