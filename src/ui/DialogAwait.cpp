/*
 * Turns a dialog's finished and destroyed signals into one result a coroutine can await: each
 * signal queues a call on a heap relay, and the first call to arrive stores its code and wakes the
 * waiter.
 */
#include "ui/DialogAwait.h"

#include <QCoroSignal>
#include <QDialog>
#include <QPointer>

namespace kivo {

namespace {

class DialogRelay : public QObject {
    Q_OBJECT
public:
    void finishLater(int code)
    {
        QMetaObject::invokeMethod(this, [this, code] { finish(code); }, Qt::QueuedConnection);
    }

    void finish(int code)
    {
        // A dialog that finishes and is then destroyed queues two calls; the second, carrying
        // Rejected, must not replace the first code.
        if (done)
            return;
        done = true;
        result = code;
        Q_EMIT finished();
    }

    bool done = false;
    int result = QDialog::Rejected;

Q_SIGNALS:
    void finished();
};

} // namespace

QCoro::Task<int> awaitDialogResult(QDialog *dialog)
{
    if (!dialog)
        co_return QDialog::Rejected;
    // Deleted later: the awaiting coroutine resumes inside the relay's signal.
    auto *r = new DialogRelay;
    QObject::connect(dialog, &QDialog::finished, r, [r](int code) { r->finishLater(code); });
    QObject::connect(dialog, &QObject::destroyed, r, [r] { r->finishLater(QDialog::Rejected); });
    dialog->open();
    if (!r->done)
        co_await qCoro(r, &DialogRelay::finished);
    const int result = r->result;
    r->deleteLater();
    co_return result;
}

} // namespace kivo

#include "DialogAwait.moc"
