#pragma once

#include <QCoroTask>
#include <QDate>
#include <QObject>
#include <QStringList>
#include <QTime>
#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QWidget;

namespace kivo {

// A span of whole days, both ends included.
struct DateRange {
    QDate first;
    QDate last;
    bool operator==(const DateRange &) const = default;
};

struct DatePickRequest {
    QString title;
    QDate initial;
    // Bounds of the choice; an invalid date leaves that side open.
    QDate firstDate;
    QDate lastDate;
};

struct DateRangePickRequest {
    QString title;
    std::optional<DateRange> initial;
    QDate firstDate;
    QDate lastDate;
};

struct TimePickRequest {
    QString title;
    QTime initial;
};

struct ConfirmRequest {
    QString title;
    QString message;
    // Empty labels give "OK" and "Cancel" in the window's language.
    QString confirmLabel;
    QString cancelLabel;
    // Draws the confirm button in the error colour (deleting, voiding, ...).
    bool destructive = false;
    // The dialog tells that something is done ("Sale completed"): a tick
    // instead of the question mark of a question.
    bool success = false;
};

struct FormFieldRequest {
    QString label;
    QString initial;
    QString hint;
    bool multiline = false;
    bool password = false;
    // The editor's object name; empty gives "formField<index>".
    QString objectName;
    // At most this many characters can be typed (0: no limit).
    int maxLength = 0;
};

// Why a form's answer cannot be taken: the index of the field at fault
// (its error shows under it) and the text. A negative index shows the text
// in the form's own error line under the fields.
struct FormRefusal {
    int field = -1;
    QString text;
};

struct FormRequest {
    QString title;
    QString iconName;
    QString message;
    std::vector<FormFieldRequest> fields;
    QString confirmLabel;
    QString cancelLabel;
    // Draws the confirm button in the error colour (a request that removes something).
    bool destructive = false;
    // The dialog's object name; empty gives "formDialog".
    QString objectName;
    // Judges the fields' texts when the user confirms. A refusal keeps the
    // dialog open with everything typed and shows its text next to the field
    // at fault; nothing is answered until the check passes or the user
    // cancels. Empty: every answer is taken.
    std::function<std::optional<FormRefusal>(const QStringList &values)> check;
};

// The line under a form's fields for a refusal that belongs to no single
// field ("formErrorLine"): wrapping, in the error colour, hidden until a
// refusal shows in it.
QLabel *makeFormErrorLine(QWidget *parent);

// A form check refusing a field left blank (or only blanks) with "This field
// is required" in the language of the context's window.
std::function<std::optional<FormRefusal>(const QStringList &values)> requiredFieldCheck(const QWidget *context,
                                                                                        int field);

// The dialogs and pickers a screen asks the user with. Every method opens its
// dialog without a nested event loop and completes when the user answers;
// nothing (or false) means the user cancelled or dismissed it.
//
// A window's service is the DialogService that is a direct child of it (tests
// parent a scripted one to their window); without one, the application's
// standard dialogs are used. Screens ask DialogService::of(this).
class DialogService : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual QCoro::Task<std::optional<QDate>> pickDate(QWidget *parent, DatePickRequest request) = 0;
    virtual QCoro::Task<std::optional<DateRange>> pickDateRange(QWidget *parent, DateRangePickRequest request) = 0;
    virtual QCoro::Task<std::optional<QTime>> pickTime(QWidget *parent, TimePickRequest request) = 0;
    virtual QCoro::Task<bool> confirm(QWidget *parent, ConfirmRequest request) = 0;
    // The fields' texts in the order of the request.
    virtual QCoro::Task<std::optional<QStringList>> form(QWidget *parent, FormRequest request) = 0;

    // The service of the widget's window, else the standard one.
    static DialogService &of(const QWidget *widget);
};

// The standard dialogs: window-modal Qt dialogs opened with open(), awaited
// through their finished signal. Each dialog and its controls carry object
// names, so tests under the offscreen platform can drive them too:
// "datePickerDialog" ("datePickerCalendar"), "dateRangePickerDialog"
// ("dateRangeCalendar", "dateRangeLabel"), "timePickerDialog" ("timePickerEdit"),
// "confirmDialog" ("confirmMessage"), "formDialog" ("formField0", ...,
// "formErrorLine"), each with "dialogConfirmButton" and "dialogCancelButton".
class StandardDialogService final : public DialogService {
    Q_OBJECT
public:
    using DialogService::DialogService;

    QCoro::Task<std::optional<QDate>> pickDate(QWidget *parent, DatePickRequest request) override;
    QCoro::Task<std::optional<DateRange>> pickDateRange(QWidget *parent, DateRangePickRequest request) override;
    QCoro::Task<std::optional<QTime>> pickTime(QWidget *parent, TimePickRequest request) override;
    QCoro::Task<bool> confirm(QWidget *parent, ConfirmRequest request) override;
    QCoro::Task<std::optional<QStringList>> form(QWidget *parent, FormRequest request) override;
};

} // namespace kivo
