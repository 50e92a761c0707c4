/*
 * Puts together the rows of the business switcher from three sources: the server's answer, the
 * copies of it kept on the device, and the local records of businesses created offline. A fresh
 * answer is kept for the user as it arrives, and a lost connection leads back to those kept
 * copies. What is created offline is written as a local record and a queued operation; the next
 * load picks the record up by its kind and appends it, marked as pending. The smaller helpers work
 * on rows already loaded and ask neither the server nor the database.
 */
#include "sync/BusinessDirectory.h"

#include "core/AppState.h"
#include "core/Async.h"
#include "core/BusinessTypes.h"
#include "core/Json.h"
#include "core/ListHelpers.h"
#include "core/Logging.h"
#include "core/TextLookup.h"
#include "database/AppDatabase.h"
#include "net/ApiPaths.h"
#include "net/ConnectionFailure.h"
#include "net/HttpClient.h"
#include "net/OfflineApiCache.h"
#include "sync/OfflineKit.h"

#include <QHash>

namespace kivo {

namespace {

// One kind names both the stored record and the queued operation. Loading looks records up by it,
// so a different kind on either side would hide businesses created offline from the list.
const QString kBusinessKind = QStringLiteral("business");
const QString kPendingOffline = QStringLiteral("pending_offline");

// Keeps a missing or null role apart from a role that is an empty text, because the ownership rule
// treats a row without a role in its own way.
std::optional<QString> roleText(const QJsonObject &row)
{
    const QJsonValue role = row.value(QStringLiteral("role"));
    if (role.isUndefined() || role.isNull())
        return std::nullopt;
    return valueText(role);
}

} // namespace

std::optional<QJsonValue> keptBusinessList(AppState &state)
{
    // The copy under the open business comes first; the lookup by user below runs only when this
    // one is absent.
    if (std::optional<QJsonValue> here = readOfflineApiCache(state, kBusinessesPath))
        return here;
    const auto &session = state.sessionProvider.state();
    if (!session)
        return std::nullopt;
    try {
        const QString url = buildRequestUrl(state.apiBaseUrlProvider.url(), kBusinessesPath, {});
        // The empty business part and the URL built without parameters have to match what
        // keepBusinessListForUser writes. With a business id in the key, the list could not be
        // found after a switch to another business.
        return readOfflineApiCacheEntry(state.prefs(), offlineApiCacheKey(session->userId, std::nullopt, url));
    } catch (...) {
        qCWarning(lcSync, "kept list of businesses unreadable: %s", qPrintable(failureText(std::current_exception())));
        return std::nullopt;
    }
}

void keepBusinessListForUser(AppState &state, const QJsonValue &body)
{
    const auto &session = state.sessionProvider.state();
    // A body that is neither an array nor an object holds no list, so it is dropped and the copy
    // kept earlier stays as it was.
    if (!session || !(body.isArray() || body.isObject()))
        return;
    writeOfflineApiCache(state, state.apiBaseUrlProvider.url(), std::nullopt, body, kBusinessesPath, session->userId);
}

QCoro::Task<QList<QJsonObject>> loadBusinesses(AppState &state)
{
    QList<QJsonObject> rows;
    bool unreachable = false;
    try {
        const ApiResponse answer = co_await state.api().get(kBusinessesPath);
        rows = businessRowsFromApi(answer.data);
        // Only an answer from the server itself is kept for the user; a copy the client took from
        // its cache brings nothing new.
        if (!answer.servedFromOfflineCache())
            keepBusinessListForUser(state, answer.data);
    } catch (...) {
        // A server that refuses the request is not treated as being offline: the error goes on to
        // the caller, and no old list hides it.
        if (!isConnectionFailure(std::current_exception()))
            throw;
        unreachable = true;
    }
    if (unreachable) {
        // The client answers from its cached copy by itself when it holds
        // one; this is the last resort.
        const std::optional<QJsonValue> cached = keptBusinessList(state);
        // This road ends before the local records are added. They follow only when the request
        // gave an answer, which may be the client's cached copy.
        co_return cached ? businessRowsFromApi(*cached) : QList<QJsonObject>();
    }

    // The session is read after the wait, so the local records belong to the business open now,
    // not the one open when the request left.
    const auto &session = state.sessionProvider.state();
    if (!session)
        co_return rows;

    const QList<QJsonObject> local = state.database().localRecordsFor(session->businessId, kBusinessKind);
    // Each record is edited as a copy: the role, currency and mark added here exist in the
    // returned rows and are not written back to the database.
    for (QJsonObject record : local) {
        record.insert(QStringLiteral("role"), QStringLiteral("owner"));
        const QJsonValue currency = record.value(QStringLiteral("currency"));
        if (currency.isUndefined() || currency.isNull())
            record.insert(QStringLiteral("currency"), state.currencyProvider.code());
        record.insert(kPendingOffline, true);
        rows.append(record);
    }
    co_return rows;
}

// Ids are compared as exact text, without trimming, and the first matching row wins.
std::optional<QJsonObject> currentBusinessRow(const QList<QJsonObject> &rows, const QString &sessionBusinessId)
{
    for (const QJsonObject &row : rows) {
        if (valueText(row.value(QStringLiteral("id"))) == sessionBusinessId)
            return row;
    }
    return std::nullopt;
}

bool ownsCurrentBusiness(const QList<QJsonObject> &rows, const QString &sessionBusinessId)
{
    const std::optional<QJsonObject> current = currentBusinessRow(rows, sessionBusinessId);
    return !current || isOwnerRole(roleText(*current));
}

// An empty list still opens the switcher, since no current row counts as owned. A single current
// row opens it only through its role, while two rows are enough whatever the roles.
bool businessSwitcherAvailable(const QList<QJsonObject> &rows, const QString &sessionBusinessId)
{
    return rows.size() > 1 || ownsCurrentBusiness(rows, sessionBusinessId);
}

QString businessTitleName(const QList<QJsonObject> &rows, const QString &sessionBusinessId)
{
    const std::optional<QJsonObject> current = currentBusinessRow(rows, sessionBusinessId);
    const QString name = current ? valueText(current->value(QStringLiteral("name"))) : QString();
    // A missing row and a row with an empty name both arrive here as an empty text and share the
    // fallback.
    return name.isEmpty() ? QStringLiteral("Kivo Revaz") : name;
}

QString keptBusinessName(AppState &state)
{
    try {
        const auto &session = state.sessionProvider.state();
        if (!session)
            return {};
        const std::optional<QJsonValue> kept = keptBusinessList(state);
        if (!kept)
            return {};
        const std::optional<QJsonObject> row = currentBusinessRow(businessRowsFromApi(*kept), session->businessId);
        return row ? jsonText(*row, QStringLiteral("name")).trimmed() : QString();
    } catch (const std::exception &e) {
        // Only a name on a document is lost: the caller shows its fallback.
        qCWarning(lcSync) << "kept business name not read:" << e.what();
        return {};
    }
}

// The table is built on the first call and then reused. Types are matched exactly, including case,
// and an unlisted or empty type gets the icon "business".
QString businessIcon(const QString &businessType)
{
    static const QHash<QString, QString> icons = {
        {QStringLiteral("hotel"), QStringLiteral("hotel")},
        {QStringLiteral("rental_property"), QStringLiteral("apartment")},
        {QStringLiteral("bar"), QStringLiteral("local_bar")},
        {QStringLiteral("restaurant"), QStringLiteral("restaurant")},
        {QStringLiteral("retail_shop"), QStringLiteral("storefront")},
        {QStringLiteral("hardware_store"), QStringLiteral("handyman")},
        {QStringLiteral("electronics_shop"), QStringLiteral("devices")},
        {QStringLiteral("clothing_boutique"), QStringLiteral("checkroom")},
        {QStringLiteral("building_materials"), QStringLiteral("foundation")},
        {QStringLiteral("agrovet"), QStringLiteral("pets")},
        {QStringLiteral("kiosk_convenience"), QStringLiteral("store_mall_directory")},
        {QStringLiteral("bookshop_stationery"), QStringLiteral("menu_book")},
        {QStringLiteral("food_outlet"), QStringLiteral("restaurant")},
        {QStringLiteral("farm_poultry"), QStringLiteral("agriculture")},
        {QStringLiteral("bus_transport"), QStringLiteral("directions_bus")},
        {QStringLiteral("taxi_car_hire"), QStringLiteral("local_taxi")},
        {QStringLiteral("delivery_logistics"), QStringLiteral("local_shipping")},
        {QStringLiteral("ferry_boat"), QStringLiteral("directions_boat")},
        {QStringLiteral("personal_finance"), QStringLiteral("account_balance_wallet")},
        {QStringLiteral("microfinance"), QStringLiteral("account_balance")},
        {QStringLiteral("church"), QStringLiteral("church")},
        {QStringLiteral("mosque"), QStringLiteral("account_balance")},
        {QStringLiteral("sacco"), QStringLiteral("groups")},
        {QStringLiteral("custom"), QStringLiteral("tune")},
        {QStringLiteral("other"), QStringLiteral("business_center")},
        {QStringLiteral("salon_men"), QStringLiteral("content_cut")},
        {QStringLiteral("salon_women"), QStringLiteral("face_retouching_natural")},
        {QStringLiteral("barbershop"), QStringLiteral("content_cut")},
        {QStringLiteral("spa"), QStringLiteral("spa")},
        {QStringLiteral("car_wash"), QStringLiteral("local_car_wash")},
        {QStringLiteral("laundry"), QStringLiteral("local_laundry_service")},
        {QStringLiteral("repair_shop"), QStringLiteral("build")},
        {QStringLiteral("gym"), QStringLiteral("fitness_center")},
        {QStringLiteral("trucking"), QStringLiteral("fire_truck")},
        {QStringLiteral("airline"), QStringLiteral("flight")},
    };
    return icons.value(businessType, QStringLiteral("business"));
}

bool isPendingBusinessRow(const QJsonObject &row)
{
    // A row without the mark, or with a mark that is not a boolean, reads as not pending.
    return row.value(kPendingOffline).toBool(false);
}

bool canCreateBusiness(const QString &name, const QString &currency)
{
    // Only lengths are checked: " A " trims to one character and is turned down, while " tzs "
    // trims to three and passes, and newBusinessRequest then sends it as "TZS".
    return name.trimmed().size() >= 2 && currency.trimmed().size() == 3;
}

// Country and time zone are fixed, whatever the currency or language. Nothing is validated here,
// so canCreateBusiness has to be asked beforehand.
QJsonObject newBusinessRequest(const QString &name, const QString &businessType, const QString &currency,
                               const QString &languageCode)
{
    return QJsonObject{
        {QStringLiteral("name"), name.trimmed()},
        {QStringLiteral("business_type"), businessType},
        {QStringLiteral("currency"), currency.trimmed().toUpper()},
        {QStringLiteral("country_code"), QStringLiteral("TZ")},
        {QStringLiteral("language_code"), languageCode},
        {QStringLiteral("timezone"), QStringLiteral("Africa/Dar_es_Salaam")},
    };
}

QString keepBusinessOffline(DeviceKeep &keep, const QJsonObject &request)
{
    const QString id = QStringLiteral("offline_business_") + newUuidV4();
    QJsonObject payload;
    // The time zone is left out of the device copy. A field the request lacks is left out too,
    // because inserting an undefined value into a QJsonObject adds no key.
    for (const char *key : {"name", "business_type", "currency", "country_code", "language_code"}) {
        const QString name = QString::fromLatin1(key);
        payload.insert(name, request.value(name));
    }
    keep.keepRecord(kBusinessKind, id, payload);
    // The record and the operation carry the same id and payload, which ties the row shown in the
    // list to the creation waiting in the queue.
    keep.queue(QStringLiteral("create"), kBusinessKind, id, payload);
    return id;
}

QString createBusinessFailureText(std::exception_ptr error)
{
    try {
        // Rethrowing is how the type of a stored exception is found. A null pointer must not be
        // rethrown, so it skips both handlers and gets the general text.
        if (error)
            std::rethrow_exception(error);
    } catch (const ApiError &failure) {
        if (failure.body.isObject()) {
            const QJsonObject body = failure.body.toObject();
            const QJsonValue detail = body.value(QStringLiteral("detail"));
            // A null detail counts as missing and leads to the text made from the failure itself;
            // an answer whose body is not an object goes the same way.
            if (!detail.isUndefined() && !detail.isNull())
                return valueText(detail);
        }
        return apiFailureDetail(failure);
    } catch (...) {
        // Any other failure is told with the general text below.
    }
    return trContext(nullptr, QStringLiteral("something_went_wrong"));
}

} // namespace kivo
