/*
 * Asks the user for a day, a range of days, a time, a yes or no, or a set of texts, each in an
 * AppFormDialog wrapped around one content widget. Every request takes the same path: build the
 * content, connect the confirm button to finish() with a value, await run(), then turn the
 * QVariant that comes back into a typed answer. A variant that holds no usable value becomes
 * nullopt, or false for a confirmation. The form adds a step before finish(): its check may refuse
 * the texts, which keeps the dialog open and shows the reason in the content.
 */
#include "ui/DialogService.h"

#include "core/DateText.h"
#include "ui/AppComponents.h"
#include "ui/FormFields.h"
#include "ui/Theme.h"
#include "core/TextLookup.h"
#include "ui/WindowServices.h"

#include <QCalendarWidget>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace kivo {

namespace {

// Only the fallback goes through translation, as its lookup text; a text given by the caller is
// shown as it stands.
QString orText(const QString &given, const QWidget *context, const QString &fallback)
{
    return given.isEmpty() ? trContext(context, fallback) : given;
}

// The text follows how far the choice has come: nothing without a first day, "3 May 2024 – …" with
// the first alone, "3 May 2024 – 9 May 2024" with both.
QString rangeText(const QObject *context, const QDate &first, const QDate &last)
{
    const QString pattern = QStringLiteral("d MMM yyyy");
    if (!first.isValid())
        return QString();
    if (!last.isValid())
        return dateTextContext(context, first, pattern) + QStringLiteral(" – …");
    return dateTextContext(context, first, pattern) + QStringLiteral(" – ") + dateTextContext(context, last, pattern);
}

// A calendar on which the first click picks the first day and the second the
// last one (a day before the first starts again from it).
class DateRangeChooser : public QWidget {
public:
    DateRangeChooser(const DateRangePickRequest &request, QWidget *parent = nullptr) : QWidget(parent)
    {
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        m_label = new QLabel(this);
        m_label->setObjectName(QStringLiteral("dateRangeLabel"));
        setTextStyle(m_label, 16, 700, colorScheme().onSurface);
        column->addWidget(m_label);
        m_calendar = new QCalendarWidget(this);
        m_calendar->setObjectName(QStringLiteral("dateRangeCalendar"));
        if (request.firstDate.isValid())
            m_calendar->setMinimumDate(request.firstDate);
        if (request.lastDate.isValid())
            m_calendar->setMaximumDate(request.lastDate);
        column->addWidget(m_calendar);
        // An initial range counts only when both its ends are valid; otherwise the chooser starts
        // with nothing picked.
        if (request.initial && request.initial->first.isValid() && request.initial->last.isValid()) {
            m_first = request.initial->first;
            m_last = request.initial->last;
            m_calendar->setSelectedDate(m_last);
        }
        connect(m_calendar, &QCalendarWidget::clicked, this, [this](QDate date) { choose(date); });
        // The Enter key sends activated without clicked, so this connection lets a range be picked
        // from the keyboard too.
        connect(m_calendar, &QCalendarWidget::activated, this, [this](QDate date) { choose(date); });
        refresh();
    }

    // Told after each pick whether both ends are set. It is still empty while the constructor runs
    // its own refresh(), so whoever assigns it must read isComplete() once for the starting state.
    std::function<void(bool)> onComplete;

    bool isComplete() const { return m_first.isValid() && m_last.isValid(); }
    // Either end may be an invalid date until isComplete() is true.
    DateRange range() const { return {m_first, m_last}; }

private:
    void choose(const QDate &date)
    {
        // A pick starts a new range when there is no first day, when the range is already
        // complete, or when the day lies before the first. Picking the 10th, then the 14th gives
        // 10–14; a further pick of the 12th starts again from the 12th. With only the 10th picked,
        // the 7th becomes the new first day, while the 10th again closes a range of one day.
        if (!m_first.isValid() || m_last.isValid() || date < m_first) {
            m_first = date;
            m_last = QDate();
        } else {
            m_last = date;
        }
        refresh();
    }

    void refresh()
    {
        // A null date clears the formats of all days; without this the days of the previous range
        // would stay tinted.
        m_calendar->setDateTextFormat(QDate(), QTextCharFormat());
        if (isComplete()) {
            QTextCharFormat inRange;
            inRange.setBackground(withOpacity(colorScheme().primary, 0.18));
            // Both ends are tinted: 10–14 marks five days.
            for (QDate d = m_first; d <= m_last; d = d.addDays(1))
                m_calendar->setDateTextFormat(d, inRange);
        }
        m_label->setText(rangeText(this, m_first, m_last));
        if (onComplete)
            onComplete(isComplete());
    }

    QCalendarWidget *m_calendar = nullptr;
    QLabel *m_label = nullptr;
    // An invalid date means not picked yet. choose() sets m_last only while m_first is valid and
    // not after it.
    QDate m_first;
    QDate m_last;
};

} // namespace

DialogService &DialogService::of(const QWidget *widget)
{
    // A service belonging to the widget's window wins, which is how a window replaces the standard
    // dialogs.
    if (DialogService *service = findWindowService<DialogService>(widget))
        return *service;
    // Created at the first need, without a parent and never deleted, so the reference stays good
    // whichever windows close.
    static auto *standard = new StandardDialogService();
    return *standard;
}

// The request is taken by value because the coroutine outlives the caller's expression while it
// waits. The parent is used only before the wait, here and in the other methods, so nothing
// touches it after the dialog closes.
QCoro::Task<std::optional<QDate>> StandardDialogService::pickDate(QWidget *parent, DatePickRequest request)
{
    auto *calendar = new QCalendarWidget();
    calendar->setObjectName(QStringLiteral("datePickerCalendar"));
    if (request.firstDate.isValid())
        calendar->setMinimumDate(request.firstDate);
    if (request.lastDate.isValid())
        calendar->setMaximumDate(request.lastDate);
    // Without a valid initial day the calendar keeps its own selection, which starts from today.
    if (request.initial.isValid())
        calendar->setSelectedDate(request.initial);

    auto *dialog = new AppFormDialog(orText(request.title, parent, QStringLiteral("Select date")),
                                     QStringLiteral("calendar_today"), calendar, parent);
    dialog->setObjectName(QStringLiteral("datePickerDialog"));
    dialog->addCancelAction(trContext(parent, QStringLiteral("Cancel")));
    QPushButton *ok = dialog->addConfirmAction(trContext(parent, QStringLiteral("ok")));
    connect(ok, &QPushButton::clicked, dialog, [dialog, calendar] { dialog->finish(calendar->selectedDate()); });
    // Enter or a double click on a day answers at once, without the confirm button.
    connect(calendar, &QCalendarWidget::activated, dialog, [dialog](QDate date) { dialog->finish(date); });

    const QVariant result = co_await dialog->run();
    if (!result.isValid() || !result.toDate().isValid())
        co_return std::nullopt;
    co_return result.toDate();
}

QCoro::Task<std::optional<DateRange>> StandardDialogService::pickDateRange(QWidget *parent, DateRangePickRequest request)
{
    auto *chooser = new DateRangeChooser(request);
    auto *dialog = new AppFormDialog(orText(request.title, parent, QStringLiteral("Select range")),
                                     QStringLiteral("date_range"), chooser, parent);
    dialog->setObjectName(QStringLiteral("dateRangePickerDialog"));
    dialog->addCancelAction(trContext(parent, QStringLiteral("Cancel")));
    QPushButton *ok = dialog->addConfirmAction(trContext(parent, QStringLiteral("ok")));
    // Set by hand because the chooser's first refresh() ran before onComplete was assigned. The
    // button starts enabled only when a complete initial range was given.
    ok->setEnabled(chooser->isComplete());
    chooser->onComplete = [ok](bool complete) { ok->setEnabled(complete); };
    connect(ok, &QPushButton::clicked, dialog, [dialog, chooser] {
        // The two ends travel as a list of two dates, in the order first, last, which the code
        // after the wait relies on.
        if (chooser->isComplete())
            dialog->finish(QVariantList{chooser->range().first, chooser->range().last});
    });

    const QVariant result = co_await dialog->run();
    const QVariantList days = result.toList();
    // A dismissed dialog's invalid variant converts to an empty list, so the size alone tells an
    // answer from none.
    if (days.size() != 2)
        co_return std::nullopt;
    DateRange range;
    range.first = days[0].toDate();
    range.last = days[1].toDate();
    co_return range;
}

QCoro::Task<std::optional<QTime>> StandardDialogService::pickTime(QWidget *parent, TimePickRequest request)
{
    auto *edit = new QTimeEdit();
    edit->setObjectName(QStringLiteral("timePickerEdit"));
    edit->setDisplayFormat(QStringLiteral("h:mm AP"));
    // The fixed locale keeps the AM/PM marks in English whatever the system language: 14:05 shows
    // as "2:05 PM".
    edit->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    // Without a valid initial time the editor starts at midnight, shown as "12:00 AM".
    edit->setTime(request.initial.isValid() ? request.initial : QTime(0, 0));

    auto *dialog = new AppFormDialog(orText(request.title, parent, QStringLiteral("Select time")),
                                     QStringLiteral("schedule"), edit, parent);
    dialog->setObjectName(QStringLiteral("timePickerDialog"));
    dialog->addCancelAction(trContext(parent, QStringLiteral("Cancel")));
    QPushButton *ok = dialog->addConfirmAction(trContext(parent, QStringLiteral("ok")));
    connect(ok, &QPushButton::clicked, dialog, [dialog, edit] { dialog->finish(edit->time()); });

    const QVariant result = co_await dialog->run();
    if (!result.isValid() || !result.toTime().isValid())
        co_return std::nullopt;
    co_return result.toTime();
}

QCoro::Task<bool> StandardDialogService::confirm(QWidget *parent, ConfirmRequest request)
{
    auto *message = new QLabel(request.message);
    message->setObjectName(QStringLiteral("confirmMessage"));
    message->setWordWrap(true);
    applyTextRole(message, TextRole::Body);

    // The warning icon wins when a request is both destructive and a success.
    auto *dialog = new AppFormDialog(request.title,
                                     request.destructive ? QStringLiteral("warning_amber")
                                     : request.success   ? QStringLiteral("check_circle")
                                                         : QStringLiteral("help_outline"),
                                     message, parent);
    dialog->setObjectName(QStringLiteral("confirmDialog"));
    QPushButton *cancel = dialog->addCancelAction(orText(request.cancelLabel, parent, QStringLiteral("Cancel")));
    QPushButton *ok = dialog->addConfirmAction(orText(request.confirmLabel, parent, QStringLiteral("ok")));
    if (request.destructive) {
        // The colour rule is appended rather than set alone, because setting a style sheet
        // replaces the whole of it and would drop the button's other rules.
        ok->setStyleSheet(ok->styleSheet() + QStringLiteral("QPushButton { background: %1; }")
                                                 .arg(cssColor(colorScheme().error)));
        // It opens on the safe choice: a first Enter (or Space) cancels, and
        // the red button takes a press of its own.
        ok->setDefault(false);
        cancel->setDefault(true);
        cancel->setFocus(Qt::OtherFocusReason);
    }
    connect(ok, &QPushButton::clicked, dialog, [dialog] { dialog->finish(true); });

    const QVariant result = co_await dialog->run();
    // Dismissing and cancelling both count as no.
    co_return result.isValid() && result.toBool();
}

namespace {

// A field's editor: a box of several lines, or a line (hidden for a password);
// the typed text is held to the field's length limit.
QWidget *formFieldEditor(const FormFieldRequest &field)
{
    if (field.multiline) {
        auto *plain = new QPlainTextEdit();
        plain->setPlainText(field.initial);
        plain->setPlaceholderText(field.hint);
        plain->setFixedHeight(96);
        if (field.maxLength > 0) {
            const int limit = field.maxLength;
            // QPlainTextEdit has no length limit of its own, so the text is cut after each change.
            // With a limit of 5, "abcdef" becomes "abcde". Setting the text fires textChanged
            // again, but that nested call finds the length within the limit and returns.
            QObject::connect(plain, &QPlainTextEdit::textChanged, plain, [plain, limit] {
                const QString text = plain->toPlainText();
                if (text.size() <= limit)
                    return;
                plain->setPlainText(text.left(limit));
                // Replacing the text puts the cursor at the start, so it is moved back to the end
                // where typing can go on.
                plain->moveCursor(QTextCursor::End);
            });
        }
        return plain;
    }
    auto *line = new QLineEdit();
    line->setText(field.initial);
    line->setPlaceholderText(field.hint);
    if (field.password)
        line->setEchoMode(QLineEdit::Password);
    // At 0 the line keeps the toolkit's default limit of 32767 characters.
    if (field.maxLength > 0)
        line->setMaxLength(field.maxLength);
    return line;
}

// The content of a request's form: the message, one labelled editor per field
// and, under them, the line of a refusal that belongs to no single field.
class RequestFormContent : public QWidget {
public:
    explicit RequestFormContent(const FormRequest &request)
    {
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(12);
        if (!request.message.isEmpty()) {
            auto *message = new QLabel(request.message, this);
            message->setObjectName(QStringLiteral("formMessage"));
            message->setWordWrap(true);
            column->addWidget(message);
        }
        // Fields are added in the order of the request, and that order is the index used by
        // values(), by the default object names and by FormRefusal::field.
        for (std::size_t i = 0; i < request.fields.size(); ++i)
            column->addWidget(addField(request.fields[i], i));
        m_errorLine = makeFormErrorLine(this);
        column->addWidget(m_errorLine);
    }

    // The texts of the fields, in order.
    QStringList values() const
    {
        QStringList values;
        // formFieldEditor() makes only these two kinds of editor, so each field gives exactly one
        // text and the positions match the request.
        for (QWidget *editor : m_editors) {
            if (auto *line = qobject_cast<QLineEdit *>(editor))
                values << line->text();
            else if (auto *plain = qobject_cast<QPlainTextEdit *>(editor))
                values << plain->toPlainText();
        }
        return values;
    }

    // The dialog stays open with every text as typed; the reason shows next
    // to the field at fault, which takes the focus, or under all the fields.
    void showRefusal(const FormRefusal &refusal)
    {
        // Errors of an earlier refusal are cleared first, so only the latest reason is shown.
        for (AppDecoratedField *decoration : m_decorations)
            decoration->setError(QString());
        // With three fields, 0 to 2 name a field; -1, or an index past the end such as 3, sends
        // the text to the line under the fields instead.
        const bool onField = refusal.field >= 0 && refusal.field < int(m_decorations.size());
        m_errorLine->setText(onField ? QString() : refusal.text);
        m_errorLine->setVisible(!onField);
        if (onField) {
            m_decorations[refusal.field]->setError(refusal.text);
            bringFieldToUser(m_decorations[refusal.field]);
        } else {
            revealInScrollArea(m_errorLine);
        }
    }

private:
    AppDecoratedField *addField(const FormFieldRequest &field, std::size_t index)
    {
        QWidget *editor = formFieldEditor(field);
        editor->setObjectName(field.objectName.isEmpty() ? QStringLiteral("formField%1").arg(index) : field.objectName);
        m_editors.push_back(editor);
        AppDecoratedField *decoration = appFieldDecoration(editor, field.label);
        m_decorations.push_back(decoration);
        // An edit clears the refusal shown under the field: the user is at it.
        const auto clearError = [decoration] {
            if (!decoration->error().isEmpty())
                decoration->setError(QString());
        };
        // A text box reports edits only through textChanged, which also fires when code sets the
        // text. A line uses textEdited, which fires for the user's edits alone.
        if (auto *plain = qobject_cast<QPlainTextEdit *>(editor))
            connect(plain, &QPlainTextEdit::textChanged, decoration, clearError);
        else if (auto *line = qobject_cast<QLineEdit *>(editor))
            connect(line, &QLineEdit::textEdited, decoration, clearError);
        return decoration;
    }

    // Both lists grow together in addField(), so one index names an editor and its decoration.
    std::vector<QWidget *> m_editors;
    std::vector<AppDecoratedField *> m_decorations;
    QLabel *m_errorLine = nullptr;
};

} // namespace

QLabel *makeFormErrorLine(QWidget *parent)
{
    auto *line = new QLabel(parent);
    line->setObjectName(QStringLiteral("formErrorLine"));
    line->setWordWrap(true);
    setTextStyle(line, 13, 600, colorScheme().error);
    // Hidden explicitly, since a child widget otherwise appears with its parent and would take up
    // an empty row.
    line->hide();
    return line;
}

std::function<std::optional<FormRefusal>(const QStringList &values)> requiredFieldCheck(const QWidget *context,
                                                                                        int field)
{
    // The refusal is translated now and stored in the check, so the context widget is not needed
    // when the check runs later.
    return [field, refusal = trContext(context, QStringLiteral("this_field_is_required"))](
               const QStringList &values) -> std::optional<FormRefusal> {
        // An index outside the list reads as an empty text and is refused like a blank field; "  "
        // is refused too, as trimming leaves nothing.
        if (!values.value(field).trimmed().isEmpty())
            return std::nullopt;
        return FormRefusal{field, refusal};
    };
}

QCoro::Task<std::optional<QStringList>> StandardDialogService::form(QWidget *parent, FormRequest request)
{
    auto *content = new RequestFormContent(request);
    auto *dialog = new AppFormDialog(request.title,
                                     request.iconName.isEmpty() ? QStringLiteral("edit") : request.iconName, content,
                                     parent);
    dialog->setObjectName(request.objectName.isEmpty() ? QStringLiteral("formDialog") : request.objectName);
    dialog->addCancelAction(orText(request.cancelLabel, parent, QStringLiteral("Cancel")));
    QPushButton *ok = dialog->addConfirmAction(orText(request.confirmLabel, parent, QStringLiteral("Save")));
    if (request.destructive) {
        ok->setStyleSheet(ok->styleSheet() + QStringLiteral("QPushButton { background: %1; }")
                                                 .arg(cssColor(colorScheme().error)));
    }
    // The check is copied into the handler, which may run it many times, once for each press of
    // the confirm button. Without a check there is no refusal and the first press answers.
    connect(ok, &QPushButton::clicked, dialog, [dialog, content, check = request.check] {
        const QStringList values = content->values();
        const std::optional<FormRefusal> refusal = check ? check(values) : std::nullopt;
        if (refusal)
            content->showRefusal(*refusal);
        else
            dialog->finish(values);
    });

    const QVariant result = co_await dialog->run();
    // Validity is tested rather than emptiness: a confirmed form without fields gives an empty
    // list, which is still an answer and differs from cancelling.
    if (!result.isValid())
        co_return std::nullopt;
    co_return result.toStringList();
}

} // namespace kivo
