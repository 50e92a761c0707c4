#pragma once

// The finance setup of a finance business (capital, income or budget, loan
// rules, entry categories) as the device keeps and saves it.
//
// A save goes to PUT /api/v1/finance/setup on the write road. When the
// server has no such route (404, 405, a "not found" detail), cannot be
// connected to, or gives an answer that is not an object, the loan rules go
// to PUT /api/v1/finance/loan-settings on their own and the setup is kept on
// the device as the pending copy: a preference of its own per business
// ("finance_setup_pending_<business id>"), marked "offline_pending". A GET of
// the setup never overwrites it: the setup page, the overview and the
// ledger's suggestions read it first while it exists. It is sent again when
// the server is next reachable (the setup page's load, the sync coordinator's
// back-online moment) and dropped only once the server took the setup PUT.
// A server without the route keeps it, without a retry loop.

#include "sync/WriteRoad.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QString>

#include <exception>
#include <optional>

namespace kivo {

class AppState;

// "finance_setup_pending_<business id>".
QString financeSetupPendingKey(const QString &businessId);

// The pending copy of the scope's business (with "offline_pending" true), or
// nothing.
std::optional<QJsonObject> pendingFinanceSetup(AppState &state, const SessionScope &scope);
std::optional<QJsonObject> pendingFinanceSetup(AppState &state);

// What the device holds of the setup: the pending copy, else the kept answer
// of GET /api/v1/finance/setup when it is an object, else nothing.
std::optional<QJsonObject> keptFinanceSetup(AppState &state);

// Keeps a setup the server has taken (or answered) as the kept answer of
// GET /api/v1/finance/setup for the scope, without "offline_pending".
void storeFinanceSetup(AppState &state, const SessionScope &scope, QJsonObject setup);

// The four fields of PUT /api/v1/finance/loan-settings taken from a setup
// body (those the body has).
QJsonObject loanSettingsOf(const QJsonObject &setup);

// The fields of the setup PUT body taken from a setup, in the order the
// server reads them (those the setup has; "business_type" and
// "offline_pending" are never sent).
QJsonObject financeSetupBodyOf(const QJsonObject &setup);

// Whether a failed setup PUT is kept on the device instead of shown: 404,
// 405, an object answer whose "detail" trimmed and lower-cased is
// "not found", a connection that could not be made (refused, failed, timed
// out while connecting), or a failure that is not a request failure. A send
// or receive time-out, a cancelled request and any other status are shown.
bool financeSetupSaveFallsBack(std::exception_ptr failure);

// How a save of the setup ended.
struct FinanceSetupSaved {
    enum class End {
        Saved,        // the server took it: setup is its answer
        SavedOffline, // kept as the pending copy: setup is that copy
        Held,         // held for the owner's approval: nothing changed here
        Refused,      // refused: failure says why, nothing kept
    };
    End end = End::Refused;
    QJsonObject setup;
    // The setup PUT's outcome (the held answer, the refusal).
    WriteOutcome outcome;
};

// Saves a setup body (financeSetupBodyOf) of a business of the given type.
// baseSetup is the setup a pending copy starts from when the device holds
// none (the empty setup of the type). Runs to its end when the page that
// confirmed it is gone; when watched answers false at the end, the window
// is told (kept on the device, or not saved and why).
QCoro::Task<FinanceSetupSaved> saveFinanceSetup(AppState &state, QJsonObject body, QJsonObject baseSetup,
                                                QString businessType, WriteWatcher watched);

// Sends the pending copy of the session's business again: the setup PUT,
// then, unless they already reached the server, the loan rules. The copy is
// dropped and the answer kept only when the setup PUT was taken. True when
// it was; false when there was nothing to send or it is still pending.
// Never fails.
QCoro::Task<bool> sendPendingFinanceSetup(AppState &state);

} // namespace kivo
