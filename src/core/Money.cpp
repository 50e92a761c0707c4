#include "core/Money.h"

#include "core/Json.h"

#include <QLocale>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace kivo {

namespace {

const QLocale &numberLocale()
{
    static const QLocale locale(QLocale::English, QLocale::UnitedStates);
    return locale;
}

// The text form of a value as amounts read it: null is "null" (which reads as 0).
QString amountText(const QJsonValue &value)
{
    if (value.isNull() || value.isUndefined())
        return QStringLiteral("null");
    return valueText(value);
}

} // namespace

QString formatDecimal(double value, int maxDecimals)
{
    if (!std::isfinite(value))
        value = 0;
    maxDecimals = std::clamp(maxDecimals, 0, 9);
    // Beyond 1e15 a double holds no fraction worth rounding (and scaling could overflow).
    double rounded = std::fabs(value) < 1e15 ? roundHalfAwayFromZero(value, maxDecimals) : std::round(value);
    if (rounded == 0)
        rounded = 0; // no "-0"
    QString text = numberLocale().toString(rounded, 'f', maxDecimals);
    if (maxDecimals > 0) {
        int end = text.size();
        while (end > 0 && text.at(end - 1) == QLatin1Char('0'))
            --end;
        if (end > 0 && text.at(end - 1) == QLatin1Char('.'))
            --end;
        text.truncate(end);
    }
    return text;
}

QString formatAmount(const QJsonValue &value)
{
    const auto number = valueNumberStrict(QJsonValue(amountText(value)));
    return formatDecimal(number.value_or(0.0), 2);
}

QString formatMoney(const QString &currencyCode, const QJsonValue &amount)
{
    return currencyCode + QLatin1Char(' ') + formatAmount(amount);
}

double parseAmount(const QJsonValue &value)
{
    QString text = amountText(value);
    text.remove(QLatin1Char(','));
    return valueNumberStrict(QJsonValue(text.trimmed())).value_or(0.0);
}

std::optional<QString> formatMoneyInput(const QString &newText)
{
    QString bare = newText;
    bare.remove(QLatin1Char(','));
    if (bare.isEmpty())
        return newText;
    static const QRegularExpression pattern(QStringLiteral("^[0-9]*\\.?[0-9]{0,2}$"));
    if (!pattern.match(bare).hasMatch())
        return std::nullopt;
    const qsizetype point = bare.indexOf(QLatin1Char('.'));
    QString whole = point < 0 ? bare : bare.left(point);
    if (whole.isEmpty())
        whole = QStringLiteral("0");
    bool ok = false;
    const qint64 number = whole.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    QString text = numberLocale().toString(number);
    if (point >= 0)
        text += QLatin1Char('.') + bare.mid(point + 1);
    return text;
}

} // namespace kivo
