/*
 * Reads the customer list from the server, falls back to what the device keeps when the server is
 * silent, and lets the user pick one. loadSavedCustomers gives the rows with a serverSilent flag,
 * and savedCustomersNotice turns the two into a text. chooseSavedCustomer shows rows and text in a
 * picker, whose answer is a position in the list that is mapped back to the customer.
 * phoneAfterPick works out the phone field from values alone and touches no widget.
 */
#include "ui/SavedCustomers.h"

#include "core/AppState.h"
#include "core/Json.h"
#include "core/ListHelpers.h"
#include "core/TextLookup.h"
#include "net/ApiPaths.h"
#include "net/ConnectionFailure.h"
#include "net/HttpClient.h"
#include "net/OfflineApiCache.h"
#include "sync/OfflineCustomerDebts.h"
#include "sync/OfflineKit.h"
#include "ui/Theme.h"

#include <QLabel>
#include <QLineEdit>
#include <QSet>

namespace kivo {

namespace {

// A row with no kind, or a null one, counts as a customer; only a row that states another kind is
// left out.
bool isCustomerRow(const QJsonObject &row)
{
    const QJsonValue kind = row.value(QStringLiteral("kind"));
    return kind.isUndefined() || kind.isNull() || valueText(kind) == QLatin1String("customer");
}

// The listed customers with what the device keeps laid in: its own customer
// records, then the customers its kept debts name that the list lacks.
QList<QJsonObject> withDeviceCustomers(AppState &state, const QList<QJsonObject> &listed)
{
    QList<QJsonObject> rows;
    // Ids are held as trimmed text, the same form the debts' customer_id is brought to below, so
    // the two can be compared.
    QSet<QString> known;
    for (const QJsonObject &row : mergeLocalRecords(listed, sessionLocalRecords(state, QStringLiteral("contact_customer")))) {
        if (!isCustomerRow(row))
            continue;
        rows.append(row);
        known.insert(valueText(row.value(QStringLiteral("id"))).trimmed());
    }
    // Local debts come before the kept open ones, so when both name a customer, the name and phone
    // of the local debt are used.
    QList<QJsonObject> debts = sessionLocalRecords(state, kCustomerDebtLocalKind);
    const QueryParams open{{QStringLiteral("status"), QStringLiteral("open")}};
    if (const std::optional<QJsonValue> kept = readOfflineApiCache(state, kDebtsPath, open)) {
        // The kept answer may be an object holding "debts" or the bare array. Anything else turns
        // into an empty array and adds nothing.
        const QJsonValue list = kept->isObject() ? kept->toObject().value(QStringLiteral("debts")) : *kept;
        for (const QJsonValue &debt : list.toArray())
            if (debt.isObject())
                debts.append(debt.toObject());
    }
    for (const QJsonObject &debt : std::as_const(debts)) {
        const QString id = valueText(debt.value(QStringLiteral("customer_id"))).trimmed();
        const QString name = jsonText(debt, QStringLiteral("customer_name")).trimmed();
        // Without an id the customer cannot be matched, and without a name there is nothing to
        // list.
        if (id.isEmpty() || name.isEmpty() || known.contains(id))
            continue;
        // Recorded at once, so a second debt of the same customer adds no second row.
        known.insert(id);
        QJsonObject customer{{QStringLiteral("id"), id}, {QStringLiteral("name"), name}, {QStringLiteral("kind"), QStringLiteral("customer")}};
        const QJsonValue phone = debt.value(QStringLiteral("customer_phone"));
        if (!phone.isUndefined() && !phone.isNull())
            customer.insert(QStringLiteral("phone"), phone);
        rows.append(customer);
    }
    return rows;
}

} // namespace

QCoro::Task<SavedCustomerList> loadSavedCustomers(AppState &state)
{
    const QueryParams query{{QStringLiteral("kind"), QStringLiteral("customer")}};
    RequestOptions options;
    options.connectTimeoutMs = kSavedCustomersReadMs;
    options.sendTimeoutMs = kSavedCustomersReadMs;
    options.receiveTimeoutMs = kSavedCustomersReadMs;
    SavedCustomerList list;
    std::exception_ptr failure;
    try {
        // state is held by reference while the coroutine is suspended, so it must outlive the
        // returned task.
        const ApiResponse answer = co_await state.api().get(kContactsPath, query, options);
        list.rows = asRows(answer.data);
        // A copy the client served for a server that did not answer.
        list.serverSilent = answer.servedFromOfflineCache();
    } catch (...) {
        failure = std::current_exception();
    }
    // Only a connection failure is absorbed; any other reaches the caller before device data is
    // mixed in.
    if (failure && !isConnectionFailure(failure))
        std::rethrow_exception(failure);
    if (failure)
        list.serverSilent = true;
    // Two cases meet here. After an answer from the offline cache the rows hold that copy; after a
    // connection failure they are empty, and the list is built from local records and debts alone.
    if (list.serverSilent)
        list.rows = withDeviceCustomers(state, list.rows);
    co_return list;
}

QString savedCustomersNotice(AppState &state, const SavedCustomerList &list)
{
    if (!list.serverSilent)
        return QString();
    return kivo::tr(state, list.rows.isEmpty() ? QStringLiteral("saved_customers_not_read_server_silent")
                                               : QStringLiteral("saved_customers_newer_not_read_server_silent"));
}

SavedCustomerPicker::SavedCustomerPicker(QWidget *parent, const QString &title, const QString &searchLabel,
                                         QList<QJsonObject> customers, const QString &notice)
    : PickerSheet(parent, title, 0.65), m_customers(std::move(customers))
{
    if (!notice.isEmpty()) {
        m_notice = roleLabel(notice, TextRole::Caption, this, theme::warning);
        m_notice->setWordWrap(true);
        // Plain text keeps Qt from reading markup into the notice.
        m_notice->setTextFormat(Qt::PlainText);
        addAboveSearch(m_notice);
    }
    searchField()->setPlaceholderText(searchLabel);
    // Comes last, when the customers and the search field are set up. A virtual call made from the
    // base constructor would not yet reach this class's rows().
    refresh();
}

std::vector<PickerSheet::Row> SavedCustomerPicker::rows(const QString &search) const
{
    // The match ignores case and runs over name, a space and phone, so "ana 5" finds Ana with
    // phone 555. A blank search keeps all customers.
    const QString wanted = search.trimmed().toLower();
    std::vector<Row> out;
    for (int i = 0; i < m_customers.size(); ++i) {
        const QJsonObject &c = m_customers.at(i);
        const QString name = jsonText(c, QStringLiteral("name"));
        const QString phone = jsonText(c, QStringLiteral("phone")).trimmed();
        const QString haystack = (name + QLatin1Char(' ') + jsonText(c, QStringLiteral("phone"))).toLower();
        if (!wanted.isEmpty() && !haystack.contains(wanted))
            continue;
        Row row;
        // The position in the full list, not among the matches: if only the third customer
        // matches, its row still has the value "2".
        row.value = QString::number(i);
        row.title = name;
        row.subtitle = phone;
        out.push_back(row);
    }
    return out;
}

QCoro::Task<std::optional<QJsonObject>> chooseSavedCustomer(QWidget *parent, const QString &objectName,
                                                            const QString &title, const QString &searchLabel,
                                                            QList<QJsonObject> customers, QString notice)
{
    auto *picker = new SavedCustomerPicker(parent, title, searchLabel, customers, notice);
    picker->setObjectName(objectName);
    picker->searchField()->setObjectName(objectName + QStringLiteral("Search"));
    if (picker->notice())
        picker->notice()->setObjectName(objectName + QStringLiteral("Notice"));
    // The sheet and the parameters taken by reference are not used after this suspension, as they
    // may be gone by then. The lookup below needs only customers, which the coroutine holds by
    // value.
    const std::optional<QString> chosen = co_await PickerSheet::run(picker);
    if (!chosen)
        co_return std::nullopt;
    bool ok = false;
    const int at = chosen->toInt(&ok);
    // A value that is not a number or lies outside the list is treated like a sheet closed without
    // a choice.
    if (!ok || at < 0 || at >= customers.size())
        co_return std::nullopt;
    co_return customers.at(at);
}

// With "555" in the field and a customer without a phone, the result is "555" if it was typed and
// empty if it came from an earlier pick. Both give fromPick false, so the next pick treats the
// field as the user's own.
PickedPhone phoneAfterPick(const QJsonObject &customer, const QString &currentPhone, bool currentFromPick)
{
    const QString phone = jsonText(customer, QStringLiteral("phone")).trimmed();
    if (!phone.isEmpty())
        return PickedPhone{phone, true};
    if (currentFromPick)
        return PickedPhone{QString(), false};
    return PickedPhone{currentPhone, false};
}

} // namespace kivo
