#include "ui/SavedCustomers.h"

#include "core/AppState.h"
#include "core/Json.h"
#include "core/ListHelpers.h"
#include "net/ApiPaths.h"
#include "net/ConnectionFailure.h"
#include "net/HttpClient.h"
#include "sync/OfflineKit.h"

#include <QLineEdit>

namespace kivo {

QCoro::Task<QList<QJsonObject>> loadSavedCustomers(AppState &state)
{
    const QueryParams query{{QStringLiteral("kind"), QStringLiteral("customer")}};
    QList<QJsonObject> rows;
    std::exception_ptr failure;
    try {
        const ApiResponse answer = co_await state.api().get(kContactsPath, query);
        rows = asRows(answer.data);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return rows;
    if (!isConnectionFailure(failure))
        std::rethrow_exception(failure);
    const QString localKind = QStringLiteral("contact_customer");
    const QString path = kContactsPath;
    const QList<QJsonObject> kept = co_await loadCachedList(state, localKind, path, query);
    for (const QJsonObject &row : kept) {
        const QJsonValue kind = row.value(QStringLiteral("kind"));
        if (kind.isUndefined() || kind.isNull() || valueText(kind) == QLatin1String("customer"))
            rows.append(row);
    }
    co_return rows;
}

SavedCustomerPicker::SavedCustomerPicker(QWidget *parent, const QString &title, const QString &searchLabel,
                                         QList<QJsonObject> customers)
    : PickerSheet(parent, title, 0.65), m_customers(std::move(customers))
{
    searchField()->setPlaceholderText(searchLabel);
    refresh();
}

std::vector<PickerSheet::Row> SavedCustomerPicker::rows(const QString &search) const
{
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
        row.value = QString::number(i);
        row.title = name;
        row.subtitle = phone;
        out.push_back(row);
    }
    return out;
}

QCoro::Task<std::optional<QJsonObject>> chooseSavedCustomer(QWidget *parent, const QString &objectName,
                                                            const QString &title, const QString &searchLabel,
                                                            QList<QJsonObject> customers)
{
    auto *picker = new SavedCustomerPicker(parent, title, searchLabel, customers);
    picker->setObjectName(objectName);
    picker->searchField()->setObjectName(objectName + QStringLiteral("Search"));
    const std::optional<QString> chosen = co_await PickerSheet::run(picker);
    if (!chosen)
        co_return std::nullopt;
    bool ok = false;
    const int at = chosen->toInt(&ok);
    if (!ok || at < 0 || at >= customers.size())
        co_return std::nullopt;
    co_return customers.at(at);
}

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
