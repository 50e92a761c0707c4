#pragma once

#include "ui/AppComponents.h"
#include "ui/ScreenGuard.h"
#include "sync/WriteRoad.h"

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
struct ConfirmedWrite;
struct WriteOutcome;

// How a form ended, or what one submit attempt came to.
enum class FormOutcome {
    Saved,         // the server took the change
    QueuedOffline, // kept on this device with a queued operation for the sync push
    Held,          // the server holds the change for the owner's approval; nothing changed
    Refused,       // the server (or the submit) refused it; the form stays open
    Cancelled,     // closed without saving
};

// What a write's outcome means for a form: held for approval, else kept on
// the device, else saved (a refusal too: the form closes and its caller
// tells it).
FormOutcome formOutcomeOf(const WriteOutcome &outcome);

// A form's write: read from the fields when the user confirms. Nothing given
// refuses the entry (after showFormError) and keeps the form open.
using FormWriteBuild = std::function<std::optional<ConfirmedWrite>()>;
// The same for a form that asks something first (a question before the
// write): nothing given keeps the form open.
using AskedFormWriteBuild = std::function<QCoro::Task<std::optional<ConfirmedWrite>>()>;
// A build that asks nothing, as the build of a form that asks first.
AskedFormWriteBuild askingNothing(FormWriteBuild build);
// The text a refused write shows in the form's error line.
using FormRefusalText = std::function<QString(std::exception_ptr failure)>;

// What a page tells of a form's write that ended: held → the held notice;
// refused → the failure's text in a snack bar;
// kept on the device → "saved on this device" in a snack bar. True when the
// write was sent or kept.
bool showFormWrite(QWidget *page, const WriteOutcome &outcome);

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
    // Date: how the value reads ("MMMM yyyy" for a month); empty: "d MMM yyyy".
    QString datePattern;
};

// What a form's own check refuses: the text, shown beside the field it
// names (the field's name as given to add…), which takes the keyboard and
// comes into view. A refusal that names no field (or a field not shown)
// shows in the error line under the fields.
struct FieldRefusal {
    QString field;
    QString text;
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
//   const ScreenGuard::Ticket ticket = pageTicket();
//   FormWriteBuild build = [form]() -> std::optional<ConfirmedWrite> {
//       ConfirmedWrite write;                  // read form->text(...), form->money(...)
//       ...
//       return write;
//   };
//   QCoro::Task<std::optional<WriteOutcome>> running = form->runWrite(state, watchedBy(ticket), std::move(build));
//   const std::optional<WriteOutcome> outcome = co_await std::move(running);
//   if (ticket && outcome && showFormWrite(this, *outcome)) reload();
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
    // Shows the error line after the fields and widgets added so far; those
    // added later go under it.
    void placeErrorLineNext();

    // A check across fields, run when the user confirms: a refusal with a
    // text refuses the submit and shows beside the field it names.
    void setFormCheck(std::function<FieldRefusal()> check);

    // A condition beyond the fields (a widget of the caller's own, such as
    // an editor that needs one choice at least): the confirm button stays
    // disabled while it does not hold. recheck() after it may have changed.
    void setReadyCheck(std::function<bool()> ready);
    void recheck() { refresh(); }

    // Whether every field is valid now (the confirm button follows this while
    // no submit runs).
    bool isValid() const;
    // Whether a submit is running.
    bool isSubmitting() const { return m_submitting; }

    // Shows a text in the error line (an empty text hides it). A submit that
    // returns Refused explains itself here.
    void showFormError(const QString &text);
    // The form's own check refusing the entry because of one field (a build
    // that gives no write): the text under that field, the keyboard in it,
    // scrolled into view, until its value changes (see FieldRefusal).
    void showFieldError(const QString &name, const QString &text);
    void refuse(const FieldRefusal &refusal) { showFieldError(refusal.field, refusal.text); }
    // Why the last submit was refused, under the fields or beside one.
    QString formError() const;
    QLabel *errorLine() const { return m_errorLine; }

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

    // Opens the form and gives what `take` read from it when the user saved,
    // or nothing when the user closed it: for a page that writes after the
    // form has closed (its entries are checked afterwards).
    template <typename Entries>
    QCoro::Task<std::optional<Entries>> takeEntries(std::function<Entries()> take);

    // Opens the form for one confirmed write, the one way a form writes.
    // Each confirm runs build, which reads the fields and gives the write
    // (or refuses the entry, keeping the form open); the write goes on the
    // road (sync/WriteRoad.h) watched by `watched`, and the form stays open,
    // its confirm working, until the write has ended. A refusal keeps the
    // form open with refusalText(failure) in its error line when refusalText
    // is given; any other end (and a refusal without refusalText) closes the
    // form and is given back for the page to tell. Nothing: the form was
    // cancelled or closed before a write ended. Nothing is thrown.
    QCoro::Task<std::optional<WriteOutcome>> runWrite(AppState &state, WriteWatcher watched, FormWriteBuild build,
                                                      FormRefusalText refusalText = {});
    QCoro::Task<std::optional<WriteOutcome>> runAskedWrite(AppState &state, WriteWatcher watched,
                                                           AskedFormWriteBuild build, FormRefusalText refusalText = {});
    // For a write's build that finds nothing changed (an edit saved as it was
    // loaded): it gives no write after calling this, and the form closes as
    // if cancelled, nothing sent.
    void closeUnchanged() { m_unchanged = true; }
    bool closesUnchanged() const { return m_unchanged; }
    // Valid while the form exists: a submit that awaits checks it before it
    // touches the form again.
    ScreenGuard::Ticket ticket() const { return m_guard.ticket(); }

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
    std::function<FieldRefusal()> m_formCheck;
    std::function<bool()> m_ready;
    std::function<QCoro::Task<FormOutcome>()> m_submit;
    bool m_submitting = false;
    bool m_unchanged = false;
    ScreenGuard m_guard{this};
    // The error line is above the fields.
    bool m_errorFirst = false;
};

// The submit of a form whose entries are taken as they are: it saves at once.
QCoro::Task<FormOutcome> savedAtOnce();

namespace detail {
// The entries once the form has closed: not a coroutine of the form, which
// may be gone by then; only the entries are read after.
template <typename Entries>
QCoro::Task<std::optional<Entries>> entriesWhenClosed(QCoro::Task<FormOutcome> running,
                                                      std::shared_ptr<std::optional<Entries>> entries)
{
    const FormOutcome outcome = co_await std::move(running);
    if (outcome != FormOutcome::Saved)
        co_return std::nullopt;
    co_return *entries;
}
} // namespace detail

template <typename Entries>
QCoro::Task<std::optional<Entries>> AppForm::takeEntries(std::function<Entries()> take)
{
    auto entries = std::make_shared<std::optional<Entries>>();
    std::function<QCoro::Task<FormOutcome>()> submit = [entries, take = std::move(take)]() {
        *entries = take();
        return savedAtOnce();
    };
    return detail::entriesWhenClosed<Entries>(run(std::move(submit)), entries);
}

} // namespace kivo
