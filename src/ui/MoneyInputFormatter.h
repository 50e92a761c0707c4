#pragma once

#include <QValidator>

class QLineEdit;

namespace kivo {

// The input rule of money fields: while the user types or pastes, the whole
// part is regrouped with "," and a point with up to two decimals is kept
// ("1234.5" shows "1,234.5"); any other edit is refused and the field keeps
// its text. After every accepted edit the caret is at the end. Text the screen
// sets with setText is grouped the same way. Read the value with parseAmount.
class MoneyInputFormatter : public QValidator {
    Q_OBJECT
public:
    using QValidator::QValidator;

    State validate(QString &input, int &pos) const override;

    // Puts a formatter owned by the field on the field, as its only validator.
    static MoneyInputFormatter *install(QLineEdit *field);
};

} // namespace kivo
