/*
 * Plays the user's side of the dialogs: each call is recorded with its request, may wait for
 * released(), and then takes the next scripted answer of its kind. An empty queue gives the
 * dismissed answer, which is false for confirm and nullopt for the rest. A form can instead run
 * through the standard service, which leaves the scripted answers and the holding aside.
 */
#include "support/FakeDialogService.h"

#include <QCoroSignal>

namespace kivo::test {

namespace {
template<typename T>
T takeOr(std::deque<T> &queue, T fallback)
{
    if (queue.empty())
        return fallback;
    T front = std::move(queue.front());
    queue.pop_front();
    return front;
}
} // namespace

QCoro::Task<void> FakeDialogService::waitIfHolding()
{
    // The flag is read once, on entry: setHolding(false) does not wake a dialog that already
    // waits, only the signal does.
    if (m_holding)
        co_await qCoro(this, &FakeDialogService::released);
}

QCoro::Task<std::optional<QDate>> FakeDialogService::pickDate(QWidget *, DatePickRequest request)
{
    calls.push_back({QStringLiteral("date"), request.title});
    lastDate = request;
    // The answer is taken after the wait, so a test can still script it while the dialog is held.
    co_await waitIfHolding();
    co_return takeOr<std::optional<QDate>>(m_dates, std::nullopt);
}

QCoro::Task<std::optional<DateRange>> FakeDialogService::pickDateRange(QWidget *, DateRangePickRequest request)
{
    calls.push_back({QStringLiteral("dateRange"), request.title});
    lastDateRange = request;
    co_await waitIfHolding();
    co_return takeOr<std::optional<DateRange>>(m_ranges, std::nullopt);
}

QCoro::Task<std::optional<QTime>> FakeDialogService::pickTime(QWidget *, TimePickRequest request)
{
    calls.push_back({QStringLiteral("time"), request.title});
    lastTime = request;
    co_await waitIfHolding();
    co_return takeOr<std::optional<QTime>>(m_times, std::nullopt);
}

QCoro::Task<bool> FakeDialogService::confirm(QWidget *, ConfirmRequest request)
{
    calls.push_back({QStringLiteral("confirm"), request.title});
    lastConfirm = request;
    co_await waitIfHolding();
    co_return takeOr<bool>(m_confirms, false);
}

QCoro::Task<std::optional<QStringList>> FakeDialogService::form(QWidget *parent, FormRequest request)
{
    calls.push_back({QStringLiteral("form"), request.title});
    lastForm = request;
    if (m_standardForms) {
        // Lives in this coroutine's frame, so the service outlasts the form it shows.
        StandardDialogService standard;
        QCoro::Task<std::optional<QStringList>> shown = standard.form(parent, std::move(request));
        const std::optional<QStringList> answer = co_await std::move(shown);
        co_return answer;
    }
    co_await waitIfHolding();
    // A refused answer keeps the form open: the next scripted answer is what
    // the user typed after reading the refusal.
    while (true) {
        // Each round uses up one answer, and the nullopt of an empty queue ends the loop as a
        // dismissal.
        std::optional<QStringList> answer = takeOr<std::optional<QStringList>>(m_forms, std::nullopt);
        if (!answer || !request.check)
            co_return answer;
        const std::optional<FormRefusal> refusal = request.check(*answer);
        if (!refusal)
            co_return answer;
        formRefusals.push_back(*refusal);
    }
}

} // namespace kivo::test
