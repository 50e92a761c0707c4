/*
 * Builds a dialog from named fields, checks the entries and runs the caller's submit when the user
 * confirms. Adding, typing or choosing a value leads to refresh(), which asks errorOf() about each
 * field and sets the error texts and both buttons from the answers. confirm() goes through the
 * field rules, then the form check, then submitOnce(); while that runs, m_submitting holds back a
 * second submit, the choosers and closing. run() hands over the submit, so confirming does nothing
 * before it. Code that resumes after a wait first checks that the form still exists.
 */
#include "ui/AppForm.h"
#include "core/FigureText.h"
#include "ui/UserAction.h"

#include "core/DateText.h"
#include "core/Logging.h"
#include "core/Async.h"
#include "core/Money.h"
#include "core/TextLookup.h"
#include "net/ApiTypes.h"
#include "net/ConnectionFailure.h"
#include "ui/ApprovalAlerts.h"
#include "ui/DialogService.h"
#include "ui/FormFields.h"
#include "ui/MoneyInputFormatter.h"
#include "ui/PickerSheet.h"
#include "ui/SnackBar.h"
#include "ui/Theme.h"
#include "ui/ButtonText.h"

#include <QEvent>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kivo {

// One entry of the form. The add method for its kind sets either line or button, never both, and
// the other stays null: showValue() and fieldOf() rely on that. Of date, time and choice, only the
// one that matches kind is used.
struct AppForm::Field {
    QString name;
    QString label;
    Kind kind = Kind::Text;
    FieldRules rules;
    AppDecoratedField *decoration = nullptr;
    QLineEdit *line = nullptr;     // text and money
    QPushButton *button = nullptr; // date, time and picker
    QDate date;
    QTime time;
    QString choice;
    std::vector<FormChoice> choices;
    // Set by typing, leaving the field, closing its chooser or a failed confirm, and not taken
    // back afterwards. Until then an error disables the confirm button without being shown.
    bool touched = false;
    bool choosing = false; // its picker is open
    QString refusal;       // the form's own check refused the entry here
};

namespace {

// The chooser of a picker field: the choices, filtered by the search text.
class FormChoiceSheet : public PickerSheet {
public:
    FormChoiceSheet(QWidget *parent, const QString &title, std::vector<FormChoice> choices, QString selected)
        : PickerSheet(parent, title, 0.7), m_choices(std::move(choices)), m_selected(std::move(selected))
    {
        setObjectName(QStringLiteral("formChoiceSheet"));
        // Called here because rows() reads m_choices and m_selected, which are set only after the
        // base constructor has run.
        refresh();
    }

protected:
    std::vector<Row> rows(const QString &search) const override
    {
        // Blanks around the search are ignored, so a search of blanks alone lists every choice.
        const QString needle = search.trimmed();
        std::vector<Row> rows;
        for (const FormChoice &choice : m_choices) {
            // A choice stays when its title or its subtitle contains the search, in either case:
            // "ash" keeps a choice titled "Cash".
            if (!needle.isEmpty() && !choice.title.contains(needle, Qt::CaseInsensitive)
                && !choice.subtitle.contains(needle, Qt::CaseInsensitive))
                continue;
            Row row;
            row.value = choice.value;
            row.title = choice.title;
            row.subtitle = choice.subtitle;
            row.selected = choice.value == m_selected;
            row.trailingCheck = row.selected;
            rows.push_back(std::move(row));
        }
        return rows;
    }

private:
    std::vector<FormChoice> m_choices;
    QString m_selected;
};

// The amount in a money field's text, or nothing when it is not a number.
std::optional<double> amountIn(const QString &text)
{
    QString plain = text;
    plain.remove(QLatin1Char(',')).remove(QLatin1Char(' '));
    bool ok = false;
    const double value = plain.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace

AppForm::AppForm(const QString &title, const QString &iconName, QWidget *parent, const QString &confirmLabel)
    : AppFormDialog(title, iconName, new QWidget(), parent)
{
    setObjectName(QStringLiteral("appForm"));
    m_body = content();
    m_body->setObjectName(QStringLiteral("formBody"));
    m_fields = new QVBoxLayout(m_body);
    m_fields->setContentsMargins(0, 0, 0, 0);
    m_fields->setSpacing(12);

    m_errorLine = makeFormErrorLine(m_body);
    // The error line is the layout's first item, so inserting at count() - 1 puts each later field
    // in front of it.
    m_fields->addWidget(m_errorLine);

    m_cancel = addCancelAction(trContext(parent, QStringLiteral("cancel")));
    m_confirm = addConfirmAction(confirmLabel.isEmpty() ? trContext(parent, QStringLiteral("save")) : confirmLabel);
    connect(m_confirm, &QPushButton::clicked, this, [this] { confirm(); });
    // Lets eventFilter() see a press on the button while it is disabled.
    m_confirm->installEventFilter(this);
    // A refusal under a field goes once the user changes that field.
    connect(this, &AppForm::fieldChanged, this, [this](const QString &name) {
        // Only a field with a refusal needs this second refresh(); an ordinary edit has already
        // been checked by the handler of the editor itself.
        if (Field *f = find(name); f && !f->refusal.isEmpty()) {
            f->refusal.clear();
            refresh();
        }
    });
    refresh();
}

// Defaulted here, where Field is a complete type, because the unique_ptrs in m_list must be able
// to delete it.
AppForm::~AppForm() = default;

// Creates the entry and its decoration, and puts it into the layout and m_list. The caller must
// still set line or button before the next refresh(), since errorOf() reads a text or money field
// through line.
AppForm::Field &AppForm::addField(const QString &name, const QString &label, Kind kind, QWidget *editor, FieldRules rules)
{
    // A repeated name is only logged. Both fields are shown and validated, but find() gives the
    // first one, so values are read from and set on that one.
    if (find(name))
        qCWarning(lcUi, "form field added twice: %s", qPrintable(name));
    auto field = std::make_unique<Field>();
    field->name = name;
    field->label = label;
    field->kind = kind;
    field->rules = std::move(rules);
    editor->setObjectName(name);
    FieldDecoration decoration;
    decoration.helper = field->rules.helper;
    field->decoration = new AppDecoratedField(editor, label, decoration, m_body);
    field->decoration->setObjectName(name + QStringLiteral("Field"));
    // A field shown or hidden by the page changes what the form asks for.
    field->decoration->installEventFilter(this);
    if (qobject_cast<QPushButton *>(editor)) {
        // The value reads like the text of a field, from the left edge.
        editor->setStyleSheet(QStringLiteral("background: transparent; border: none; text-align: left; padding: 0;"));
    }
    // The error line stays under every field (or above them all, when placed first).
    m_fields->insertWidget(m_errorFirst ? m_fields->count() : m_fields->count() - 1, field->decoration);
    m_list.push_back(std::move(field));
    // The reference stays valid when more fields are added: the vector moves its unique_ptrs, not
    // the Field objects.
    return *m_list.back();
}

AppDecoratedField *AppForm::addText(const QString &name, const QString &label, const QString &initial, FieldRules rules)
{
    return addLineField(name, label, Kind::Text, new QLineEdit(initial), std::move(rules));
}

AppDecoratedField *AppForm::addLineField(const QString &name, const QString &label, Kind kind, QLineEdit *line,
                                         FieldRules rules)
{
    Field &field = addField(name, label, kind, line, std::move(rules));
    field.line = line;
    // Needed for the FocusOut event that marks the field as touched.
    line->installEventFilter(this);
    // Fires for typing and for setText() alike. The handler keeps the name, not a Field pointer,
    // and refresh() comes first so that listeners of fieldChanged find the errors and buttons up
    // to date.
    connect(line, &QLineEdit::textChanged, this, [this, name] {
        refresh();
        Q_EMIT fieldChanged(name);
    });
    // textEdited comes only from the user's own editing, so a value set by code does not make an
    // error appear under an untouched field.
    connect(line, &QLineEdit::textEdited, this, [this, name] {
        if (Field *f = find(name))
            touch(*f);
    });
    refresh();
    return field.decoration;
}

AppDecoratedField *AppForm::addMoney(const QString &name, const QString &label, std::optional<double> initial,
                                     FieldRules rules)
{
    auto *line = new QLineEdit();
    MoneyInputFormatter::install(line);
    // A missing, infinite or NaN amount leaves the field empty. The text is set before
    // addLineField() connects its handlers, so the initial value sends no fieldChanged.
    if (initial && std::isfinite(*initial))
        line->setText(formatDecimal(*initial, 2));
    return addLineField(name, label, Kind::Money, line, std::move(rules));
}

namespace {

QPushButton *valueButton()
{
    auto *button = new QPushButton();
    button->setCursor(Qt::PointingHandCursor);
    button->setFlat(true);
    return button;
}

} // namespace

AppDecoratedField *AppForm::addDate(const QString &name, const QString &label, QDate initial, FieldRules rules)
{
    QPushButton *button = valueButton();
    Field &field = addField(name, label, Kind::Date, button, std::move(rules));
    // Must come before showValue(), which does nothing for a field without a button.
    field.button = button;
    field.date = initial;
    showValue(field);
    connect(button, &QPushButton::clicked, this, [this, name] { runDetached(openChooser(name)); });
    // addField() knows nothing of the value yet, so the form is checked only now that it is in
    // place.
    refresh();
    return field.decoration;
}

AppDecoratedField *AppForm::addTime(const QString &name, const QString &label, QTime initial, FieldRules rules)
{
    QPushButton *button = valueButton();
    Field &field = addField(name, label, Kind::Time, button, std::move(rules));
    field.button = button;
    field.time = initial;
    showValue(field);
    connect(button, &QPushButton::clicked, this, [this, name] { runDetached(openChooser(name)); });
    refresh();
    return field.decoration;
}

AppDecoratedField *AppForm::addPicker(const QString &name, const QString &label, std::vector<FormChoice> choices,
                                      const QString &initial, FieldRules rules)
{
    QPushButton *button = valueButton();
    Field &field = addField(name, label, Kind::Picker, button, std::move(rules));
    field.button = button;
    field.choices = std::move(choices);
    // The initial value is not compared with the choices. One that matches none is shown as it
    // stands and still counts as filled in.
    field.choice = initial;
    showValue(field);
    connect(button, &QPushButton::clicked, this, [this, name] { runDetached(openChooser(name)); });
    refresh();
    return field.decoration;
}

void AppForm::addRow(QWidget *row)
{
    // The error line stays last, under every field.
    m_fields->insertWidget(m_fields->count() - 1, row);
}

// Gives the first field of that name in the order added. Fields are not removed, so the pointer
// holds as long as the form does.
AppForm::Field *AppForm::find(const QString &name) const
{
    for (const auto &field : m_list) {
        if (field->name == name)
            return field.get();
    }
    return nullptr;
}

AppDecoratedField *AppForm::field(const QString &name) const
{
    const Field *f = find(name);
    return f ? f->decoration : nullptr;
}

const AppForm::Field *AppForm::fieldOf(const QString &name, std::optional<Kind> kind) const
{
    const Field *f = find(name);
    // With a kind the match must be exact. Without one, having a line edit is enough, so text()
    // also reads a money field, as typed with its commas. A field of the wrong kind is logged like
    // an unknown name.
    if (!f || (kind ? f->kind != *kind : !f->line)) {
        qCWarning(lcUi, "no form field named %s", qPrintable(name));
        return nullptr;
    }
    return f;
}

QString AppForm::text(const QString &name) const
{
    const Field *f = fieldOf(name, std::nullopt);
    return f ? f->line->text().trimmed() : QString();
}

double AppForm::money(const QString &name) const
{
    const Field *f = fieldOf(name, Kind::Money);
    // Text that is no number gives 0 as well, so 0 alone does not tell an empty field from a typed
    // zero.
    return f ? amountIn(f->line->text()).value_or(0) : 0;
}

QDate AppForm::date(const QString &name) const
{
    const Field *f = fieldOf(name, Kind::Date);
    return f ? f->date : QDate();
}

QTime AppForm::time(const QString &name) const
{
    const Field *f = fieldOf(name, Kind::Time);
    return f ? f->time : QTime();
}

QString AppForm::pickerValue(const QString &name) const
{
    const Field *f = fieldOf(name, Kind::Picker);
    return f ? f->choice : QString();
}

void AppForm::setDate(const QString &name, QDate date)
{
    // An unknown name or a field of another kind is passed over without a log entry. The field is
    // not marked as touched, so clearing a required date with an invalid one disables confirming
    // but shows no error yet.
    if (Field *f = find(name); f && f->kind == Kind::Date) {
        f->date = date;
        showValue(*f);
        refresh();
        Q_EMIT fieldChanged(name);
    }
}

void AppForm::setTime(const QString &name, QTime time)
{
    if (Field *f = find(name); f && f->kind == Kind::Time) {
        f->time = time;
        showValue(*f);
        refresh();
    }
}

void AppForm::setPickerValue(const QString &name, const QString &value)
{
    if (Field *f = find(name); f && f->kind == Kind::Picker) {
        f->choice = value;
        showValue(*f);
        refresh();
        Q_EMIT fieldChanged(name);
    }
}

void AppForm::setDateBounds(const QString &name, QDate firstDate, QDate lastDate)
{
    if (Field *f = find(name); f && f->kind == Kind::Date) {
        // No refresh() is needed: the bounds go into the next date request, and errorOf() does not
        // compare the date with them. A date already set outside them stays.
        f->rules.firstDate = firstDate;
        f->rules.lastDate = lastDate;
    }
}

void AppForm::showValue(Field &field)
{
    if (!field.button)
        return;
    // Stays empty for an invalid date or time, which leaves the button blank.
    QString shown;
    switch (field.kind) {
    case Kind::Date:
        if (field.date.isValid())
            shown = dateTextContext(this, field.date,
                                    field.rules.datePattern.isEmpty() ? QStringLiteral("d MMM yyyy") : field.rules.datePattern);
        break;
    case Kind::Time:
        if (field.time.isValid())
            shown = dateText(screenLanguage(this), field.time, QStringLiteral("h:mm AP"));
        break;
    case Kind::Picker:
        // The raw value is the fallback when no choice carries it; otherwise the title of the
        // first match is shown.
        shown = field.choice;
        for (const FormChoice &choice : field.choices) {
            if (choice.value == field.choice) {
                shown = choice.title;
                break;
            }
        }
        break;
    case Kind::Text:
    case Kind::Money:
        break;
    }
    setButtonText(field.button, shown);
}

// Gives the text of the first rule the field breaks, or an empty text. The order is required,
// length, amount, then the caller's check. It runs for each field at every refresh(), so a check
// runs on each keystroke and should be quick and free of side effects. isHidden() is asked rather
// than isVisible(), because no field is visible before the dialog opens and the rules must hold
// then too.
QString AppForm::errorOf(const Field &field) const
{
    // A field the form hides (a price while a room is a charity room) keeps
    // what was typed but asks for nothing.
    if (field.decoration && field.decoration->isHidden())
        return {};
    const QString required = trContext(this, QStringLiteral("this_field_is_required"));
    switch (field.kind) {
    case Kind::Text:
    case Kind::Money: {
        const QString text = field.line->text();
        // Blank text ends the checks here, so an optional money field may stay empty although ""
        // is not a number.
        if (text.trimmed().isEmpty())
            return field.rules.required ? required : QString();
        // The text is measured untrimmed: with maxLength 5, "abcde" passes, while "abcde" followed
        // by a blank counts 6 and gets the error.
        if (field.kind == Kind::Text && field.rules.maxLength > 0 && text.size() > field.rules.maxLength)
            return trContext(this, QStringLiteral("at_most_max_characters"),
                             {{QStringLiteral("max"), QString::number(field.rules.maxLength)}});
        if (field.kind == Kind::Money) {
            // Text such as "1.2.3" gives no amount and gets the same error as an amount out of
            // range. With positive set, "0" is refused too.
            const std::optional<double> amount = amountIn(text);
            // An amount no page could show (it reads "—" everywhere) is none.
            if (!amount || !isBusinessFigure(*amount) || (field.rules.positive && *amount <= 0))
                return trContext(this, QStringLiteral("enter_a_valid_amount"));
        }
        if (field.rules.check) {
            try {
                return field.rules.check(text);
            } catch (const std::exception &e) {
                // A faulty check must not end the program from inside a slot:
                // the field counts as invalid and says why.
                qCWarning(lcUi, "form field check failed: %s", e.what());
                return apiFailureDetail(e);
            }
        }
        return {};
    }
    case Kind::Date:
        return field.rules.required && !field.date.isValid() ? required : QString();
    case Kind::Time:
        return field.rules.required && !field.time.isValid() ? required : QString();
    case Kind::Picker:
        return field.rules.required && field.choice.isEmpty() ? required : QString();
    }
    return {};
}

// The name is taken by value so that the coroutine's frame owns it across the wait.
QCoro::Task<void> AppForm::openChooser(QString name)
{
    Field *field = find(name);
    // The choosing flag keeps a second click from opening another chooser for the same field.
    if (!field || field->choosing || m_submitting)
        co_return;
    field->choosing = true;
    QPointer<AppForm> self(this);
    const Kind kind = field->kind;
    std::optional<QDate> date;
    std::optional<QTime> time;
    std::optional<QString> choice;
    if (kind == Kind::Date) {
        DatePickRequest request;
        request.title = field->label;
        request.initial = field->date;
        request.firstDate = field->rules.firstDate;
        request.lastDate = field->rules.lastDate;
        DialogService &service = DialogService::of(this);
        date = co_await service.pickDate(this, request);
    } else if (kind == Kind::Time) {
        TimePickRequest request;
        request.title = field->label;
        request.initial = field->time;
        DialogService &service = DialogService::of(this);
        time = co_await service.pickTime(this, request);
    } else if (kind == Kind::Picker) {
        // The sheet gets its own copies of the choices and the value, so changes to the field do
        // not reach an open sheet.
        auto *sheet = new FormChoiceSheet(this, field->label, field->choices, field->choice);
        choice = co_await PickerSheet::run(sheet);
    }
    // The form may have been destroyed during the wait, so no member may be read before this
    // check.
    if (!self)
        co_return;
    // Look the field up again: nothing may be assumed about the form across the wait.
    field = find(name);
    if (!field)
        co_return;
    field->choosing = false;
    // An empty result means nothing was picked, and the field keeps the value it had.
    if (date)
        field->date = *date;
    if (time)
        field->time = *time;
    if (choice)
        field->choice = *choice;
    showValue(*field);
    // Closing the chooser without a pick counts as well, so a required field left empty now shows
    // its error.
    field->touched = true;
    refresh();
    if (date || time || choice)
        Q_EMIT fieldChanged(name);
}

// Looks at the rules whether or not a field has been touched, so it can be false while no error is
// shown. Refusals do not count here.
bool AppForm::isValid() const
{
    for (const auto &field : m_list) {
        if (!errorOf(*field).isEmpty())
            return false;
    }
    return !m_ready || m_ready();
}

void AppForm::setReadyCheck(std::function<bool()> ready)
{
    // An empty function removes the condition, leaving the fields alone to decide.
    m_ready = std::move(ready);
    refresh();
}

void AppForm::touch(Field &field)
{
    // Only the first touch changes what is shown, so later ones skip the refresh.
    if (field.touched)
        return;
    field.touched = true;
    refresh();
}

// Brings error texts and buttons in line with the current entries. It must run after any change to
// a value, a touched flag, a refusal or m_submitting.
void AppForm::refresh()
{
    bool valid = true;
    for (const auto &field : m_list) {
        const QString error = errorOf(*field);
        valid = valid && error.isEmpty();
        // A rule error of a touched field goes before a refusal. A refusal is shown even under an
        // untouched field, and it does not disable the confirm button.
        const QString shown = field->touched && !error.isEmpty() ? error : field->refusal;
        if (field->decoration->error() != shown)
            field->decoration->setError(shown);
    }
    // The caller's condition is asked only once every field passes, so it may rely on valid
    // entries.
    valid = valid && (!m_ready || m_ready());
    if (m_confirm)
        m_confirm->setEnabled(valid && !m_submitting);
    if (m_cancel)
        m_cancel->setEnabled(!m_submitting);
}

bool AppForm::eventFilter(QObject *watched, QEvent *event)
{
    // A disabled button gets no click, but its filter sees the attempt: the
    // user learns which field holds the form back.
    if (watched == m_confirm && event->type() == QEvent::MouseButtonRelease && !m_confirm->isEnabled()
        && !m_submitting) {
        confirm(); // an invalid form only shows its errors
        // The event is passed on, not consumed.
        return false;
    }
    // These events reach a field when it is itself shown or hidden, which is the state errorOf()
    // reads through isHidden().
    if ((event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent)
        && std::any_of(m_list.cbegin(), m_list.cend(), [watched](const auto &field) { return field->decoration == watched; }))
        refresh();
    // Leaving a field by the user's own move counts as touching it; focus lost
    // because another window (a picker) opened does not.
    if (event->type() == QEvent::FocusOut) {
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            for (const auto &field : m_list) {
                if (field->line == watched) {
                    touch(*field);
                    break;
                }
            }
        }
    }
    return AppFormDialog::eventFilter(watched, event);
}

void AppForm::addWidget(QWidget *widget)
{
    if (!widget)
        return;
    widget->setParent(m_body);
    // With two fields and the error line last, count() is 3 and index 2 puts the widget just above
    // the line. Once m_errorFirst is set, index 3 appends it at the end.
    m_fields->insertWidget(m_errorFirst ? m_fields->count() : m_fields->count() - 1, widget);
}

void AppForm::placeErrorLineFirst()
{
    if (m_errorFirst)
        return;
    m_errorFirst = true;
    // removeWidget() only takes the line out of the layout. The widget lives on and can be
    // inserted again.
    m_fields->removeWidget(m_errorLine);
    m_fields->insertWidget(0, m_errorLine);
}

void AppForm::placeErrorLineNext()
{
    m_errorFirst = true; // what comes later is added after the line
    m_fields->removeWidget(m_errorLine);
    // With two fields added so far the line becomes the third item, and the next field goes to
    // index 3, below it.
    m_fields->addWidget(m_errorLine);
}

void AppForm::setFormCheck(std::function<FieldRefusal()> check) { m_formCheck = std::move(check); }

void AppForm::showFieldError(const QString &name, const QString &text)
{
    // An empty or unknown name sends the text to the error line instead.
    Field *at = name.isEmpty() ? nullptr : find(name);
    // Clearing all of them first means at most one field carries a refusal.
    for (const auto &field : m_list)
        field->refusal.clear();
    // isVisibleTo() also takes into account a hidden group around the field inside the form, where
    // its text would not be seen.
    if (!at || !at->decoration->isVisibleTo(this) || text.isEmpty()) {
        refresh();
        showFormError(text);
        return;
    }
    // The reason appears in one place only, so an older text in the error line goes.
    showFormError(QString());
    at->refusal = text;
    // Puts the refusal under the field before the field is brought into view.
    refresh();
    bringFieldToUser(at->decoration);
}

void AppForm::showFormError(const QString &text)
{
    m_errorLine->setText(text);
    m_errorLine->setVisible(!text.isEmpty());
    // A long form scrolls: the line that says why must not sit below its edge.
    if (!text.isEmpty())
        revealInScrollArea(m_errorLine);
}

QString AppForm::formError() const
{
    if (!m_errorLine->text().isEmpty())
        return m_errorLine->text();
    // showFieldError() leaves the error line empty when it marks a field, so the reason is then
    // found here.
    for (const auto &field : m_list) {
        if (!field->refusal.isEmpty())
            return field->refusal;
    }
    return {};
}

void AppForm::reject()
{
    // A write already sent cannot be taken back: its outcome must reach the
    // caller, so the form stays until the submit has ended.
    if (m_submitting)
        return;
    AppFormDialog::reject();
}

void AppForm::confirm()
{
    // Until run() has set m_submit there is nothing to confirm, and not even the errors are shown.
    if (m_submitting || !m_submit)
        return;
    // Checked again because eventFilter() also calls this for a disabled button.
    if (!isValid()) {
        // Every error shows under its field, and the first comes into view.
        for (const auto &field : m_list)
            field->touched = true;
        refresh();
        // The first field in the order added wins. When only the ready check fails, no field has
        // an error and nothing moves.
        for (const auto &field : m_list) {
            if (!errorOf(*field).isEmpty()) {
                bringFieldToUser(field->decoration);
                break;
            }
        }
        return;
    }
    // Runs only when every field passes its own rules, so it can compare values without checking
    // each one again.
    if (m_formCheck) {
        FieldRefusal refusal;
        try {
            refusal = m_formCheck();
        } catch (const std::exception &e) {
            qCWarning(lcUi, "form check failed: %s", e.what());
            // With no field named, the text goes to the error line, and the submit does not start.
            refusal = FieldRefusal{QString(), apiFailureDetail(e)};
        }
        if (!refusal.text.isEmpty()) {
            refuse(refusal);
            return;
        }
    }
    // Removes the reason left by the previous attempt.
    showFormError({});
    // Must be set before submitOnce() is called: a QCoro task starts at once, and a submit that
    // does not suspend has ended, with the flag cleared again, before runDetached() returns.
    m_submitting = true;
    refresh();
    runDetached(submitOnce(m_submit), [](std::exception_ptr) {
        // submitOnce catches every failure of the submit itself; nothing else
        // in it throws, so there is nothing to recover here.
        qCWarning(lcUi, "form submit ended with an unexpected failure");
    });
}

QCoro::Task<void> AppForm::submitOnce(std::function<QCoro::Task<FormOutcome>()> submit)
{
    // The submit lives in this frame until it has finished, even when the
    // form is destroyed meanwhile (a coroutine lambda keeps its captures in it).
    QPointer<AppForm> self(this);
    // Stays empty when the submit throws, which is how the code after the wait tells a failure
    // from an answer.
    std::optional<FormOutcome> outcome;
    QString failure;
    // The confirm button shows that the form works (and, after a second,
    // that it waits for the server) until the submit has ended.
    const BusyButton busy(m_confirm);
    try {
        QCoro::Task<FormOutcome> task = submit();
        const FormOutcome answered = co_await std::move(task);
        outcome = answered;
    } catch (...) {
        // The text is taken inside the handler, because current_exception() gives the failure only
        // while it is being handled.
        failure = apiFailureDetail(std::current_exception());
        qCWarning(lcUi, "form submit refused: %s", qPrintable(failure));
    }
    if (!self)
        co_return;
    // Comes before each refresh() below, which would otherwise leave both buttons disabled.
    m_submitting = false;
    if (!outcome) {
        showFormError(failure);
        refresh();
        co_return;
    }
    switch (*outcome) {
    case FormOutcome::Saved:
    case FormOutcome::QueuedOffline:
    case FormOutcome::Held:
        // The outcome travels as the dialog's integer result, and outcomeWhenClosed() turns it
        // back into a FormOutcome.
        finish(static_cast<int>(*outcome));
        co_return;
    case FormOutcome::Cancelled:
        // Uses the base class directly to close the form.
        AppFormDialog::reject();
        co_return;
    case FormOutcome::Refused:
        // The submit has already shown its reason, so the error line is left alone and only the
        // buttons are enabled again.
        refresh();
        co_return;
    }
}

QCoro::Task<FormOutcome> savedAtOnce()
{
    // Finishes without suspending, so a plain function can hand out its task as a submit's answer.
    co_return FormOutcome::Saved;
}

namespace {

// What the form came to, read once it has closed. Not a coroutine of the
// form: the form deletes itself once closed, and its result is still given.
QCoro::Task<FormOutcome> outcomeWhenClosed(QCoro::Task<QVariant> closing)
{
    const QVariant result = co_await std::move(closing);
    // Must be tested before the conversion: toInt() of an invalid QVariant gives 0, which is the
    // value of Saved.
    if (!result.isValid())
        co_return FormOutcome::Cancelled;
    co_return static_cast<FormOutcome>(result.toInt());
}

} // namespace

QCoro::Task<FormOutcome> AppForm::run(std::function<QCoro::Task<FormOutcome>()> submit)
{
    // Set before the dialog opens, so that the first confirm already finds it.
    m_submit = std::move(submit);
    refresh();
    // run() is a plain function that passes the task on, so no coroutine frame holds the form's
    // this pointer while the caller waits.
    return outcomeWhenClosed(AppFormDialog::run());
}

} // namespace kivo
