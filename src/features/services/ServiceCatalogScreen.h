#pragma once

#include "ui/ShellPage.h"

#include <QCoroTask>
#include <QJsonObject>
#include <optional>

class QListView;
class QPushButton;

namespace kivo {

class AppForm;
class RecordListModel;

// The service menu of a salon, spa, car wash or other service business: one
// card per service with its category, duration and price; owners and
// managers add and edit services (online, or on the device with a queued
// operation when the server cannot be reached); a card opens the product
// catalogue for retail products that need stock.
//
// Object names: "addServiceButton", the list of service cards "serviceList",
// the card shown with no services "serviceEmptyCard", the product catalogue
// card "manageProductsCard"; the dialog "serviceForm" with the fields
// "serviceNameField", "serviceCategoryField", "servicePriceField",
// "serviceDurationField" and its buttons "dialogConfirmButton",
// "dialogCancelButton".
class ServiceCatalogScreen : public ShellPage {
    Q_OBJECT
public:
    explicit ServiceCatalogScreen(AppState &state, QWidget *parent = nullptr);
    ~ServiceCatalogScreen() override;

    // The member's role in the open business ("staff" while it is not known).
    const QString &role() const { return m_role; }
    bool mayEdit() const;

    // Without a row adds a service, with one edits it (owners and managers).
    QCoro::Task<void> add(std::optional<QJsonObject> row = std::nullopt);
    // Opens the product catalogue as a sub-screen.
    QCoro::Task<void> openProducts();

    RecordListModel *model() const { return m_model; }
    QListView *listView() const { return m_list; }
    // The dialog while an add or edit runs (nullptr otherwise).
    AppForm *serviceDialog() const { return m_dialog; }

protected:
    QCoro::Task<void> load() override;

private:
    void showRole();

    QString m_role = QStringLiteral("staff");
    RecordListModel *m_model = nullptr;
    QListView *m_list = nullptr;
    QPushButton *m_add = nullptr;
    AppForm *m_dialog = nullptr;
};

} // namespace kivo
