#pragma once

// Helpers shared by the form dialogs: number fields that take only numbers
// as they are typed, and bringing a field with an error into view.

#include <QCoroTask>
#include <QString>
#include <optional>

class QLineEdit;
class QValidator;
class QObject;
class QWidget;

namespace kivo {

enum class FormOutcome;
class AppDecoratedField;

// What a number field lets the user type: digits, one decimal point where
// decimals are allowed, a leading minus where negatives are allowed.
struct NumberInput {
    bool decimals = true;
    bool negatives = false;
};

// A validator that refuses any edit (typed or pasted) that could not become
// such a number. Text set with setText is not checked: the form's own check
// still judges what a field holds.
QValidator *numberInputValidator(NumberInput input, QObject *parent);
// Puts that validator on the field, as its only validator.
void installNumberInput(QLineEdit *field, NumberInput input);

// Scrolls every scroll area the widget lies in so that it shows whole, once
// the layout has placed it (a line just shown has no geometry yet).
void revealInScrollArea(QWidget *widget);
// A field the form shows an error beside: the keyboard goes into it and it
// comes into view, so that what is typed next goes where the error is.
void bringFieldToUser(AppDecoratedField *field);

// A form that asks for one quantity greater than zero: it takes only digits
// and one decimal point as typed, and while the text is empty or not above
// zero it stays open with the refusal under the field.
struct QuantityAsk {
    QString title;
    QString iconName;
    QString message; // a line above the field (none when empty)
    QString label;
    QString fieldName; // the field's object name
    QString initial;   // the field's text when the form opens
    QString confirmLabel;
    QString formName; // the form's object name
    QString refusal;
};

// A form submit that has nothing to send: the form closes as saved and its
// caller reads what the submit kept aside.
QCoro::Task<FormOutcome> formClosesAtOnce();

// The quantity confirmed, or nothing when the form was cancelled.
QCoro::Task<std::optional<double>> askQuantity(QWidget *parent, QuantityAsk ask);

} // namespace kivo
