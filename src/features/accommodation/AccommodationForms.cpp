#include "features/accommodation/AccommodationForms.h"

#include "core/Logging.h"
#include "core/TextLookup.h"
#include "features/accommodation/AccommodationRules.h"
#include "net/ConnectionFailure.h"
#include "ui/AppForm.h"
#include "ui/SnackBar.h"

#include <QLineEdit>
#include <QPointer>

namespace kivo {

QCoro::Task<FormOutcome> submitAccommodationWrite(AppForm *form, AppState &state, OfflineMutation mutation,
                                                  QString fallback)
{
    QPointer<AppForm> self(form);
    std::exception_ptr failure;
    FormOutcome outcome = FormOutcome::Refused;
    try {
        // Initialised from the co_await, never assigned: the compiler would
        // destroy the awaited temporary twice.
        QCoro::Task<FormOutcome> writing = form->submitMutation(state, std::move(mutation));
        const FormOutcome answered = co_await std::move(writing);
        outcome = answered;
    } catch (const std::exception &error) {
        qCWarning(lcUi, "accommodation write refused: %s", qPrintable(apiFailureDetail(error)));
        failure = std::current_exception();
    }
    if (!failure)
        co_return outcome;
    const QString detail = accommodationRefusalDetail(failure);
    if (self)
        self->showFormError(detail.isEmpty() ? fallback : detail);
    co_return FormOutcome::Refused;
}

QString accommodationModeText(const AppState &state, bool hotelMode, const char *hotelKey, const char *rentalKey)
{
    return kivo::tr(state, QLatin1String(hotelMode ? hotelKey : rentalKey));
}

bool refuseWhileWaitingToSync(QWidget *page, AppState &state, const QString &kind, const QString &id)
{
    if (!accommodationIdIsLocal(id) && !createWaitsInQueue(state, kind, id))
        return false;
    showSnackBar(page, kivo::tr(state, QStringLiteral("record_still_waiting_to_sync")));
    return true;
}

QString typedText(const AppForm *form, const QString &name)
{
    const auto *line = form->findChild<QLineEdit *>(name);
    return line ? line->text() : QString();
}

OfflineMutation accommodationMutation(const QString &operationId, const QString &action, const QString &id, const QString &kind,
                                      const QString &listPath, const QString &path, const QJsonObject &localRow,
                                      const QJsonObject &body)
{
    OfflineMutation m;
    m.operationId = operationId;
    m.action = action;
    m.entityId = id;
    m.entityType = kind;
    m.cachedListPath = listPath;
    m.localKind = kind;
    m.localRow = localRow;
    m.method = action == QLatin1String("create") ? QStringLiteral("POST") : QStringLiteral("PUT");
    m.path = path;
    m.payload = body;
    return m;
}

} // namespace kivo
