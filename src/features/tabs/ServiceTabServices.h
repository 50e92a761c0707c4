#pragma once

// What the table screens share beyond their rules: the counter stations and
// the two questions asked when items are sent to a counter, the switch back
// to the default server before the tables and the counter board load, the
// pill-shaped status chip, and whether a tab exists only on this device.

#include "ui/PickerSheet.h"
#include "ui/ScreenGuard.h"

#include <QCoroTask>
#include <QColor>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

class QWidget;

namespace kivo {

class AppState;

// The active counter stations: GET /api/v1/service-counters; the rows whose
// `is_active` is not false. Any failure gives an empty list.
QCoro::Task<QList<QJsonObject>> loadActiveCounters(AppState &state);

// The counter that items go to: none for no counters, the only one without a
// question, else the choice of the "Which Counter" sheet (nothing when it is
// closed without one).
QCoro::Task<std::optional<QString>> pickCounter(QWidget *context, QList<QJsonObject> counters);

// How the items are sent: "cash" (Paid Now), "pay_later" (Not Paid), or
// nothing (Cancel, or the dialog dismissed). The dialog is "paymentIntentDialog"
// with "paymentIntentCancel", "paymentIntentNotPaid" and "paymentIntentPaidNow".
QCoro::Task<std::optional<QString>> pickPaymentIntent(QWidget *context);

// The sheet of pickCounter: one row per counter in the order given.
class CounterPickerSheet : public PickerSheet {
    Q_OBJECT
public:
    CounterPickerSheet(QWidget *parent, const QString &title, QList<QJsonObject> counters);

protected:
    std::vector<Row> rows(const QString &search) const override;

private:
    QList<QJsonObject> m_counters;
};

// Whether the pages must leave the server in use for the default one: it is
// on the local network and is not the default server itself.
bool leavesForDefaultServer(const QString &url, const QString &defaultUrl);

// When the server in use is a local-network server other than the default
// one, goes back to the default API server (forgetting the stored address and
// local-network token) and gives true; otherwise changes nothing and gives
// false, so the pages announce a change only when there was one.
QCoro::Task<bool> ensureCloudApi(AppState &state);

// Before a tables page's first load: ensureCloudApi, and the page tells the
// user when it went back to the default server. False when the page was
// closed meanwhile (the ticket ended).
QCoro::Task<bool> ensureCloudApiBeforeFirstLoad(QWidget *page, AppState &state, ScreenGuard::Ticket ticket);

// A pill-shaped label: the text in the colour, 12 px bold, on the colour at
// 12 % opacity with a border at 35 %. The label inside carries the object name.
QWidget *makeStatusChip(const QString &text, const QColor &color, const QString &objectName, QWidget *parent);

// Whether the tab was opened on this device and its creation still waits in
// the sync queue (the server does not know its id yet).
bool serviceTabOnlyOnDevice(AppState &state, const QString &tabId);

} // namespace kivo
