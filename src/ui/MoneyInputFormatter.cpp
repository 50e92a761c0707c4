/*
 * Runs every edit through formatMoneyInput and writes the result back into the field, answering
 * Invalid or Acceptable and never Intermediate, so half-typed text also counts as valid.
 */
#include "ui/MoneyInputFormatter.h"

#include "core/Money.h"

#include <QLineEdit>

namespace kivo {

QValidator::State MoneyInputFormatter::validate(QString &input, int &pos) const
{
    const std::optional<QString> text = formatMoneyInput(input);
    if (!text)
        return Invalid;
    input = *text;
    pos = int(input.size());
    return Acceptable;
}

MoneyInputFormatter *MoneyInputFormatter::install(QLineEdit *field)
{
    auto *formatter = new MoneyInputFormatter(field);
    field->setValidator(formatter);
    return formatter;
}

} // namespace kivo
