#pragma once

#include "ui/DialogService.h"

#include <deque>
#include <vector>

namespace kivo::test {

// A dialog service whose answers the test scripts. Parent it to the test
// window (DialogService::of finds it there). Answers are used in order per
// kind of dialog; a dialog with no scripted answer is taken as dismissed.
class FakeDialogService final : public DialogService {
    Q_OBJECT
public:
    using DialogService::DialogService;

    void answerDate(std::optional<QDate> answer) { m_dates.push_back(answer); }
    void answerDateRange(std::optional<DateRange> answer) { m_ranges.push_back(answer); }
    void answerTime(std::optional<QTime> answer) { m_times.push_back(answer); }
    void answerConfirm(bool answer) { m_confirms.push_back(answer); }
    void answerForm(std::optional<QStringList> answer) { m_forms.push_back(answer); }

    // Forms open as the application's own dialogs, for a test that types into
    // them (the other dialogs stay scripted).
    void useStandardForms(bool standard) { m_standardForms = standard; }

    // While holding, every dialog stays "open" until release().
    void setHolding(bool holding) { m_holding = holding; }
    void release() { Q_EMIT released(); }

    // Every dialog asked for, in order: its kind ("date", "dateRange", "time",
    // "confirm", "form") and its title.
    struct Call {
        QString kind;
        QString title;
    };
    std::vector<Call> calls;
    DatePickRequest lastDate;
    DateRangePickRequest lastDateRange;
    TimePickRequest lastTime;
    ConfirmRequest lastConfirm;
    FormRequest lastForm;
    // What the form's own check refused of the scripted answers, in order
    // (each refused answer is followed by the next scripted one, as a user
    // would correct the form).
    std::vector<FormRefusal> formRefusals;

    QCoro::Task<std::optional<QDate>> pickDate(QWidget *parent, DatePickRequest request) override;
    QCoro::Task<std::optional<DateRange>> pickDateRange(QWidget *parent, DateRangePickRequest request) override;
    QCoro::Task<std::optional<QTime>> pickTime(QWidget *parent, TimePickRequest request) override;
    QCoro::Task<bool> confirm(QWidget *parent, ConfirmRequest request) override;
    QCoro::Task<std::optional<QStringList>> form(QWidget *parent, FormRequest request) override;

Q_SIGNALS:
    void released();

private:
    QCoro::Task<void> waitIfHolding();

    bool m_holding = false;
    bool m_standardForms = false;
    std::deque<std::optional<QDate>> m_dates;
    std::deque<std::optional<DateRange>> m_ranges;
    std::deque<std::optional<QTime>> m_times;
    std::deque<bool> m_confirms;
    std::deque<std::optional<QStringList>> m_forms;
};

} // namespace kivo::test
