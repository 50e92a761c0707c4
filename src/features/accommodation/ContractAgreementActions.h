#pragma once

// The dialogs of ending and extending an agreement from its card, and the
// writes they give. The page holds its one-form claim around them and runs
// the writes on the write road.

#include "sync/WriteRoad.h"
#include "ui/ScreenGuard.h"

#include <QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

class QWidget;

namespace kivo {

class AppState;

// The day a contract ended: picked from its start on (a guest's check-out
// from the day after check-in), then confirmed (a guest's confirmation tells
// the money still owed at that day); none when either dialog was cancelled
// or the page closed between them.
QCoro::Task<std::optional<QDate>> askContractEnd(QWidget *page, AppState &state, bool hotelMode, QJsonObject contract,
                                                 QDate start, ScreenGuard::Ticket pageOpen);
// The write of an end on that day; the device's copy is marked ended.
ConfirmedWrite contractEndWrite(const QJsonObject &contract, const QDate &day, bool hotelMode);

// What the extension dialog ("contractExtensionDialog") gives: the days or
// months added and the message to the occupant (trimmed).
struct ExtensionAsked {
    int count = 0;
    QString message;
};
QCoro::Task<std::optional<ExtensionAsked>> askContractExtension(QWidget *page, AppState &state, bool hotelMode);
// The write of an extension to the new end.
ConfirmedWrite contractExtendWrite(const QJsonObject &contract, int count, const QDateTime &newEnd, bool hotelMode);

// The notice after a saved extension ("contractExtensionSaved"): where it
// starts and ends and the message, with the notice's export and a WhatsApp
// message to the occupant.
QCoro::Task<void> showExtensionConfirmation(QWidget *page, AppState &state, ScreenGuard::Ticket pageOpen,
                                            QJsonObject contract, QDateTime newEnd, QDateTime previousEnd,
                                            QString message);

} // namespace kivo
