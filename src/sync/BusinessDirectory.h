#pragma once

// The user's businesses as the business switcher shows them: the list from
// the server (or its cached copy) with the businesses created on this device
// and not yet known to the server, the rules of the switcher's title, and
// creating a business while the server cannot be reached.

#include <QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <exception>
#include <optional>

namespace kivo {

class AppState;
class DeviceKeep;

// The list of the user's businesses: GET "/api/v1/businesses" read as
// business rows, followed (when signed in) by the businesses created offline
// under the session's business, newest first, each marked pending_offline,
// with role "owner" and its currency (else the current currency).
// A connection failure gives the rows of the cached list, or none; any other
// failure is thrown.
QCoro::Task<QList<QJsonObject>> loadBusinesses(AppState &state);

// The kept list of the user's businesses (the body of "/api/v1/businesses"):
// the copy kept under the open business, else the copy kept for the user
// whichever business was open when it was read, so that a switch to a
// business never opened on this device while the server is silent still
// has the user's businesses. Absent when neither is kept or readable.
std::optional<QJsonValue> keptBusinessList(AppState &state);
// Keeps a list the server gave for the user, whichever business is open.
void keepBusinessListForUser(AppState &state, const QJsonValue &body);

// The row whose id is the session's business id; absent when none is.
std::optional<QJsonObject> currentBusinessRow(const QList<QJsonObject> &rows, const QString &sessionBusinessId);

// The user owns the current business: its role is the owner role. No
// current row, or a row without a role, counts as owned.
bool ownsCurrentBusiness(const QList<QJsonObject> &rows, const QString &sessionBusinessId);

// The switcher opens for anyone with more than one business, and for owners.
bool businessSwitcherAvailable(const QList<QJsonObject> &rows, const QString &sessionBusinessId);

// The name shown in the title: the current row's name, else "Kivo Revaz".
QString businessTitleName(const QList<QJsonObject> &rows, const QString &sessionBusinessId);

// The name of the session's business as the kept list of the user's
// businesses gives it, without asking the server; empty when signed out or
// not kept.
QString keptBusinessName(AppState &state);

// The icon (a Material icon name) of a business type.
QString businessIcon(const QString &businessType);

// Whether a row stands for a business created offline and not yet on the server.
bool isPendingBusinessRow(const QJsonObject &row);

// What the form for a new business must hold before it can be sent: a name
// of at least 2 characters and a currency of exactly 3 (blanks around either
// do not count).
bool canCreateBusiness(const QString &name, const QString &currency);

// The body of POST "/api/v1/businesses".
QJsonObject newBusinessRequest(const QString &name, const QString &businessType, const QString &currency,
                               const QString &languageCode);

// The device copy of a new business that could not reach the server (the
// keep of its write on the write road): a local record of kind "business"
// (id "offline_business_<uuid>") and a queued "create" of entity type
// "business" under the business of the confirmation, the operation taking
// the write's id. Returns the new id.
QString keepBusinessOffline(DeviceKeep &keep, const QJsonObject &request);

// The text shown when the server refuses a new business: the answer's
// "detail", else what happened in the application's language (the server's
// error with its status, no connection).
QString createBusinessFailureText(std::exception_ptr error);

} // namespace kivo
