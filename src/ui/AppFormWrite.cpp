// The one way a form writes: AppForm::runWrite and what a page tells of the
// write's end.

#include "ui/AppForm.h"

#include "core/AppState.h"
#include "core/Logging.h"
#include "core/TextLookup.h"
#include "net/ConnectionFailure.h"
#include "ui/SnackBar.h"
#include "ui/UserAction.h"

namespace kivo {

namespace {

using WrittenBox = std::shared_ptr<std::optional<WriteOutcome>>;

// One confirm of the form: the write read from the fields, run to its end on
// the road. The form stays open meanwhile (its submit runs).
QCoro::Task<FormOutcome> submitWrite(AppForm *form, AppState &state, WriteWatcher watched, AskedFormWriteBuild build,
                                     FormRefusalText refusalText, WrittenBox written)
{
    const ScreenGuard::Ticket open = form->ticket();
    QCoro::Task<std::optional<ConfirmedWrite>> building = build();
    std::optional<ConfirmedWrite> write = co_await std::move(building);
    if (!write)
        co_return open && form->closesUnchanged() ? FormOutcome::Cancelled : FormOutcome::Refused;
    QCoro::Task<WriteOutcome> writing = state.writes().run(std::move(*write), std::move(watched));
    const WriteOutcome outcome = co_await std::move(writing);
    if (outcome.refused() && refusalText && open) {
        qCWarning(lcUi, "form write refused: %s", qPrintable(apiFailureDiagnostic(outcome.failure)));
        form->showFormError(refusalText(outcome.failure));
        co_return FormOutcome::Refused;
    }
    *written = outcome;
    co_return formOutcomeOf(outcome);
}

} // namespace

namespace {

QCoro::Task<std::optional<ConfirmedWrite>> readyWrite(FormWriteBuild build)
{
    co_return build();
}

} // namespace

AskedFormWriteBuild askingNothing(FormWriteBuild build)
{
    return [build = std::move(build)]() { return readyWrite(build); };
}

FormOutcome formOutcomeOf(const WriteOutcome &outcome)
{
    if (outcome.held())
        return FormOutcome::Held;
    if (outcome.kept())
        return FormOutcome::QueuedOffline;
    return FormOutcome::Saved;
}

bool showFormWrite(QWidget *page, const WriteOutcome &outcome)
{
    if (showWriteSetback(page, outcome))
        return false;
    if (outcome.kept())
        showKeptOnDevice(page);
    return true;
}

QCoro::Task<std::optional<WriteOutcome>> AppForm::runWrite(AppState &state, WriteWatcher watched, FormWriteBuild build,
                                                           FormRefusalText refusalText)
{
    return runAskedWrite(state, std::move(watched), askingNothing(std::move(build)), std::move(refusalText));
}

namespace {

// A write that ended is given even when the form went with its page: not a
// coroutine of the form, which deletes itself once closed.
QCoro::Task<std::optional<WriteOutcome>> writtenWhenClosed(QCoro::Task<FormOutcome> running, WrittenBox written)
{
    const FormOutcome ended = co_await std::move(running);
    Q_UNUSED(ended);
    co_return *written;
}

} // namespace

QCoro::Task<std::optional<WriteOutcome>> AppForm::runAskedWrite(AppState &state, WriteWatcher watched,
                                                                AskedFormWriteBuild build, FormRefusalText refusalText)
{
    // What the write came to outlives the form, which deletes itself once closed.
    const WrittenBox written = std::make_shared<std::optional<WriteOutcome>>();
    AppState *app = &state;
    AppForm *form = this;
    std::function<QCoro::Task<FormOutcome>()> submit = [form, app, watched, build, refusalText, written]() {
        return submitWrite(form, *app, watched, build, refusalText, written);
    };
    return writtenWhenClosed(run(std::move(submit)), written);
}

} // namespace kivo
