#pragma once

#include "ui/PickerSheet.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

class QLabel;
class QWidget;

namespace kivo {

class AppState;

// The saved customers of the active business, for the pickers of the sale
// screens: GET "/api/v1/contacts" with kind "customer", given about 2 s.
// When the server does not answer in that time, the customers the device
// keeps: the kept copy of that list with the local "contact_customer"
// records laid in, then the customers of the debts kept on the device
// (the open debts read for offline work and the debts opened here) that the
// list lacks. Any other failure is thrown to the caller.
struct SavedCustomerList {
    QList<QJsonObject> rows;
    // The server did not answer: the rows are what the device keeps.
    bool serverSilent = false;
};
QCoro::Task<SavedCustomerList> loadSavedCustomers(AppState &state);

// How long each attempt of the pickers' read waits for the server before
// what the device keeps is offered (the shared client may try the read a
// second time after a time-out, so about 2 s in all).
inline constexpr int kSavedCustomersReadMs = 1'000;

// What the picker says above its list in the user's language: when the
// server did not answer, that newer customers could not be read (with the
// kept ones listed) or that none could be read and none are kept; else
// nothing.
QString savedCustomersNotice(AppState &state, const SavedCustomerList &list);

// The sheet that lists saved customers: the name, and under it the phone when
// it has one; the search field filters by name and phone. A row's value is
// the customer's place in the given list. A notice, when given, stands above
// the search field (the sheet is where the user looks, not the page behind).
class SavedCustomerPicker final : public PickerSheet {
public:
    SavedCustomerPicker(QWidget *parent, const QString &title, const QString &searchLabel, QList<QJsonObject> customers,
                        const QString &notice = {});

    const QList<QJsonObject> &customers() const { return m_customers; }
    // The notice's label; null without a notice.
    QLabel *notice() const { return m_notice; }

protected:
    std::vector<Row> rows(const QString &search) const override;

private:
    QList<QJsonObject> m_customers;
    QLabel *m_notice = nullptr;
};

// Shows the picker (named with the given object name, its search field
// "<objectName>Search", its notice "<objectName>Notice") and gives the
// customer chosen, nothing when it was closed without a choice.
QCoro::Task<std::optional<QJsonObject>> chooseSavedCustomer(QWidget *parent, const QString &objectName,
                                                            const QString &title, const QString &searchLabel,
                                                            QList<QJsonObject> customers, QString notice = {});

// The phone field after a customer was picked. The customer's phone replaces
// it when the customer has one; otherwise a phone that came with an earlier
// pick is cleared (it belongs to someone else), and a phone typed by hand stays.
struct PickedPhone {
    QString phone;
    // The phone now shown came with a pick (not typed).
    bool fromPick = false;
    bool operator==(const PickedPhone &) const = default;
};
PickedPhone phoneAfterPick(const QJsonObject &customer, const QString &currentPhone, bool currentFromPick);

} // namespace kivo
