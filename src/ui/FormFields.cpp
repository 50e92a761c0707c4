/*
 * These helpers limit what a number field accepts, bring a field into view and ask for one
 * quantity in a dialog. askQuantity joins them in a coroutine: the validator restrains typing, the
 * field's rule judges the whole text, and the submit puts the parsed number in a shared slot that
 * is read once the form has closed.
 */
#include "ui/FormFields.h"

#include "core/ListHelpers.h"
#include "ui/AppForm.h"

#include <QLabel>
#include <memory>

#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QTimer>

namespace kivo {

QValidator *numberInputValidator(NumberInput input, QObject *parent)
{
    // Only ASCII digits: the value is read with toDouble, which knows no others.
    QString pattern = QStringLiteral("^");
    if (input.negatives)
        pattern += QStringLiteral("-?");
    pattern += QStringLiteral("[0-9]*");
    if (input.decimals)
        pattern += QStringLiteral("(\\.[0-9]*)?");
    pattern += QStringLiteral("$");
    // With both options on, the pattern is ^-?[0-9]*(\.[0-9]*)?$, so unfinished texts such as "",
    // "-" and "5." pass too. They must, or "-5" could not be typed, and so a match alone does not
    // prove a number.
    return new QRegularExpressionValidator(QRegularExpression(pattern), parent);
}

void installNumberInput(QLineEdit *field, NumberInput input)
{
    if (!field)
        return;
    // A line edit does not own its validator, so the field is made its parent and the two go
    // together.
    field->setValidator(numberInputValidator(input, field));
}

void revealInScrollArea(QWidget *widget)
{
    if (!widget)
        return;
    QTimer::singleShot(0, widget, [target = QPointer<QWidget>(widget)] {
        if (!target)
            return;
        // The walk goes from the innermost scroll area outwards, so nested areas are all scrolled.
        for (QWidget *up = target->parentWidget(); up; up = up->parentWidget()) {
            if (auto *scroll = qobject_cast<QScrollArea *>(up)) {
                // A widget can lie in a scroll area without being part of its scrolled content;
                // such an area is left alone.
                if (scroll->widget() && scroll->widget()->isAncestorOf(target))
                    scroll->ensureWidgetVisible(target, 0, 8);
            }
        }
    });
}

void bringFieldToUser(AppDecoratedField *field)
{
    if (!field || !field->editor())
        return;
    field->editor()->setFocus(Qt::OtherFocusReason);
    revealInScrollArea(field);
}

QCoro::Task<FormOutcome> formClosesAtOnce() { co_return FormOutcome::Saved; }

QCoro::Task<std::optional<double>> askQuantity(QWidget *parent, QuantityAsk ask)
{
    auto *form = new AppForm(ask.title, ask.iconName, parent, ask.confirmLabel);
    if (!ask.formName.isEmpty())
        form->setObjectName(ask.formName);
    if (!ask.message.isEmpty()) {
        auto *message = new QLabel(ask.message);
        message->setObjectName(QStringLiteral("formMessage"));
        message->setWordWrap(true);
        form->addWidget(message);
    }
    FieldRules rules;
    // In the check below, an empty string means that the text is accepted.
    rules.required = true;
    // "1,000" is not a plain number: the field refuses the comma as typed, and
    // text set or pasted otherwise is judged here.
    rules.check = [refusal = ask.refusal](const QString &text) { return addStockQuantity(text) ? QString() : refusal; };
    AppDecoratedField *field = form->addText(ask.fieldName, ask.label, ask.initial, rules);
    installNumberInput(qobject_cast<QLineEdit *>(field->editor()), NumberInput{.decimals = true, .negatives = false});
    field->editor()->setFocus();

    // The form deletes itself when it closes: the value is read in the submit.
    auto chosen = std::make_shared<std::optional<double>>();
    // The slot is held by shared pointer, so it outlives the form and this function object.
    std::function<QCoro::Task<FormOutcome>()> submit = [form, chosen, name = ask.fieldName]() {
        *chosen = addStockQuantity(form->text(name));
        return formClosesAtOnce();
    };
    QCoro::Task<FormOutcome> running = form->run(std::move(submit));
    // The coroutine waits here until the form closes; `form` must not be used after this line.
    const FormOutcome outcome = co_await std::move(running);
    if (outcome != FormOutcome::Saved)
        co_return std::nullopt;
    co_return *chosen;
}

} // namespace kivo
