#pragma once

#include "ui/AppComponents.h"
#include "ui/ScreenGuard.h"

#include <QCoroTask>
#include <QDate>
#include <QString>
#include <QTime>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace kivo {

class AppState;
struct ApiResponse;
struct OfflineMutation;
struct OfflineSaveResult;

// How a form ended, or what one submit attempt came to.
enum class FormOutcome {
    Saved,         // the server took the change
    QueuedOffline, // kept on this device with a queued operation for the sync push
    Held,          // the server holds the change for the owner's approval; nothing changed
    Refused,       // the server (or the submit) refused it; the form stays open
    Cancelled,     // closed without saving
};

// What the outcome of an offline-capable write means for a form: held for
// approval, else saved offline, else saved.
FormOutcome formOutcomeOf(const OfflineSaveResult &result);

// The rules of one field. A field that breaks a rule keeps the confirm button
// disabled; its error shows under it once the user has touched it.
struct FieldRules {
    // Text and money: something other than blanks; date, time and picker: a value.
    bool required = false;
    // Text: at most this many characters (0: no limit). Longer text is not cut
    // off while typing; the field shows the error instead.
    int maxLength = 0;
    // Money: the amount must be greater than zero.
    bool positive = false;
    // Text and money: the caller's own check of the field's text (as shown),
    // giving the error text or an empty text when the value is fine. Runs
    // only for a field that is not empty and passes the rules above.
    std::function<QString(const QString &text)> check;
    // The line under the field while it has no error.
    QString helper;
    // Date: the first and last day the picker offers (invalid: open).
    QDate firstDate;
    QDate lastDate;
};

// One choice of a picker field.
struct FormChoice {
    QString value;
    QString title;
    QString subtitle;
};

// A form dialog built from typed fields, so that a form is a few lines:
//
//   auto *form = new AppForm(kivo::tr(lang, "new_expense"), "receipt_long", this);
//   FieldRules named;
//   named.required = true;
//   named.maxLength = 80;
//   form->addText("expenseTitle", kivo::tr(lang, "title"), {}, named);
//   form->addMoney("expenseAmount", kivo::tr(lang, "amount"), std::nullopt, FieldRules{.required = true, .positive = true});
//   form->addDate("expenseDate", kivo::tr(lang, "date"), state.clock().now().date());
//   const FormOutcome outcome = co_await form->run([form, &state]() -> QCoro::Task<FormOutcome> {
//       OfflineMutation m;
//       ...                                    // read form->text(...), form->money(...)
//       return form->submitMutation(state, m); // not co_await: the form's task is returned as is
//   });
//   if (outcome == FormOutcome::Saved || outcome == FormOutcome::QueuedOffline) reload();
//
// Every field is an AppDecoratedField whose editor carries the object name
// given: a line edit for text and money, a flat button for date, time and
// picker fields. The dialog's buttons are "dialogConfirmButton" and
// "dialogCancelButton"; under the fields, "formErrorLine" shows why the last
// submit was refused (hidden until then).
//
// The confirm button is enabled only while every field is valid and no submit
// runs. Confirming runs the whole-form check (when set): a text from it is
// shown in the error line and nothing is sent. Otherwise the submit runs
// once; further clicks, Cancel, Escape and closing the dialog are ignored
// until it ends, because a write already sent cannot be taken back and its
// outcome must reach the caller.
//
// The dialog deletes itself after it closes: read the fields inside the
// submit, not after run() has returned.
class AppForm : public AppFormDialog {
    Q_OBJECT
public:
    // An empty confirm label gives "Save" in the window's language.
    AppForm(const QString &title, const QString &iconName, QWidget *parent, const QString &confirmLabel = {});
    ~AppForm() override;

    AppDecoratedField *addText(const QString &name, const QString &label, const QString &initial = {},
                               FieldRules rules = {});
    // Typed through the money input rule ("1234.5" shows "1,234.5").
    AppDecoratedField *addMoney(const QString &name, const QString &label, std::optional<double> initial = std::nullopt,
                                FieldRules rules = {});
    // A click opens the dialog service's date (time) picker; an invalid date
    // (time) leaves the field empty.
    AppDecoratedField *addDate(const QString &name, const QString &label, QDate initial, FieldRules rules = {});
    AppDecoratedField *addTime(const QString &name, const QString &label, QTime initial, FieldRules rules = {});
    // A click opens a searchable chooser ("formChoiceSheet") of the choices.
    AppDecoratedField *addPicker(const QString &name, const QString &label, std::vector<FormChoice> choices,
                                 const QString &initial = {}, FieldRules rules = {});
    // Places a widget of the caller's own (a tile with its own picker, a note)
    // after the fields added so far; the form takes ownership. It takes no part
    // in validation.
    void addRow(QWidget *row);

    // The values. text() is trimmed; money() is 0 for an empty field. An
    // unknown name gives an empty value (and a warning in the log).
    QString text(const QString &name) const;
    double money(const QString &name) const;
    QDate date(const QString &name) const;
    QTime time(const QString &name) const;
    QString pickerValue(const QString &name) const;

    void setDate(const QString &name, QDate date);
    void setTime(const QString &name, QTime time);
    void setPickerValue(const QString &name, const QString &value);

    // The decorated field of a name, or nullptr.
    AppDecoratedField *field(const QString &name) const;
    // Date fields: the days the picker offers from now on (invalid: open).
    void setDateBounds(const QString &name, QDate firstDate, QDate lastDate);

    // Places a widget of the caller's own (a heading, a check box, a group of
    // rows) after the fields and widgets added so far. It takes no part in
    // the form's validation; the form owns it.
    void addWidget(QWidget *widget);
    // Shows the error line above the fields (right under the title) instead
    // of under them.
    void placeErrorLineFirst();

    // A check across fields, run when the user confirms: a non-empty text
    // refuses the submit and shows in the error line.
    void setFormCheck(std::function<QString()> check);

    // Whether every field is valid now (the confirm button follows this while
    // no submit runs).
    bool isValid() const;
    // Whether a submit is running.
    bool isSubmitting() const { return m_submitting; }

    // Shows a text in the error line (an empty text hides it). A submit that
    // returns Refused explains itself here.
    void showFormError(const QString &text);
    QString formError() const;

    QPushButton *confirmButton() const { return m_confirm; }
    QPushButton *cancelButton() const { return m_cancel; }

    // Opens the form and completes when it closes: Saved, QueuedOffline or
    // Held when a submit gave that, Cancelled when the user closed it. The
    // submit runs each time the user confirms; a thrown failure, or a submit
    // giving Refused, keeps the form open with every entry, shows the failure
    // text (apiFailureDetail) in the error line and enables the confirm
    // button again. A submit giving Cancelled closes the form. Nothing is
    // thrown.
    QCoro::Task<FormOutcome> run(std::function<QCoro::Task<FormOutcome>()> submit);

    // A ready-made submit through saveOfflineCapableMutation: answered gives
    // Saved; no connection gives QueuedOffline and a short snack bar that the
    // change waits on this device; held gives Held and shows the held notice.
    // A refusal is thrown on, for run() to show.
    QCoro::Task<FormOutcome> submitMutation(AppState &state, OfflineMutation mutation);
    // Valid while the form exists: a submit that awaits checks it before it
    // touches the form again.
    ScreenGuard::Ticket ticket() const { return m_guard.ticket(); }
    // For a page that tells a change kept on this device in its own message:
    // submitMutation then shows no snack bar of its own for it.
    void setPageTellsKept(bool pageTells) { m_pageTellsKept = pageTells; }

    // For submits that talk to the server themselves: Held (with the held
    // notice shown) when the answer is held for approval, else Saved.
    FormOutcome outcomeOfAnswer(const ApiResponse &answer);

Q_SIGNALS:
    // A field's value changed: typed, picked or set by the caller.
    void fieldChanged(const QString &name);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

public Q_SLOTS:
    void reject() override;

private:
    enum class Kind { Text, Money, Date, Time, Picker };
    struct Field;

    Field *find(const QString &name) const;
    // The field of that name and kind (any text field when no kind is
    // given); logs and gives nullptr when there is none.
    const Field *fieldOf(const QString &name, std::optional<Kind> kind) const;
    // A text or money field: its editor, rules and touch tracking.
    AppDecoratedField *addLineField(const QString &name, const QString &label, Kind kind, QLineEdit *line,
                                    FieldRules rules);
    Field &addField(const QString &name, const QString &label, Kind kind, QWidget *editor, FieldRules rules);
    QString errorOf(const Field &field) const;
    void showValue(Field &field);
    void touch(Field &field);
    void refresh();
    void confirm();
    QCoro::Task<void> openChooser(QString name);
    QCoro::Task<void> submitOnce(std::function<QCoro::Task<FormOutcome>()> submit);

    QWidget *m_body = nullptr;
    QVBoxLayout *m_fields = nullptr;
    QLabel *m_errorLine = nullptr;
    QPushButton *m_confirm = nullptr;
    QPushButton *m_cancel = nullptr;
    std::vector<std::unique_ptr<Field>> m_list;
    std::function<QString()> m_formCheck;
    std::function<QCoro::Task<FormOutcome>()> m_submit;
    bool m_submitting = false;
    bool m_pageTellsKept = false;
    ScreenGuard m_guard{this};
    // The error line is above the fields.
    bool m_errorFirst = false;
};

} // namespace kivo
