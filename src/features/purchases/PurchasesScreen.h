#pragma once

#include "ui/PeriodListPage.h"

#include <QCoroTask>
#include <QJsonObject>

namespace kivo {

// The purchases page: the stock bought from suppliers in a chosen period with
// its total, the owner's approval requests for purchases, the user's own
// purchase activity and one tile per purchase (a period list). Anyone records
// a purchase of one product (kept on the device when the server cannot be
// reached); owners and managers correct or void a purchase (online only).
//
// The whole list is loaded (the role is read from the business profile on
// every load) and the period only filters it on the device.
//
// Object names: "purchasesHeader", "purchasesPeriodBar", "purchasesList",
// "purchasesEmptyCard" (see PeriodListPage), "newPurchaseButton"; the row
// menu "purchaseRowMenu" with "purchaseCorrectAction" and
// "purchaseVoidAction"; the forms' fields (PurchaseForms.h).
class PurchasesScreen : public PeriodListPage {
    Q_OBJECT
public:
    explicit PurchasesScreen(AppState &state, QWidget *parent = nullptr);

    bool canManage() const { return m_canManage; }

    QCoro::Task<void> addPurchase();
    QCoro::Task<void> editPurchase(QJsonObject row);
    QCoro::Task<void> voidPurchase(QJsonObject row);

protected:
    QCoro::Task<QList<QJsonObject>> loadRows() override;
    RecordTile present(const QJsonObject &row) const override;
    bool allowsRowMenu(const QJsonObject &) const override { return m_canManage; }

private:
    bool m_canManage = false;
};

} // namespace kivo
