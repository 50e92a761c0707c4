#pragma once

#include "ui/ListPage.h"

#include <QCoroTask>
#include <QJsonObject>
#include <optional>

class QLabel;
class QPushButton;

namespace kivo {

class AppForm;
enum class FormOutcome;

// The business's customers (kind "customer") or suppliers (kind
// "supplier"): the list, the add and edit dialog, removing. A new contact
// can be added without a connection: it is kept on the device with a queued
// operation and listed first until the sync push applies it. Editing and
// removing need the server; a contact that exists only on this device is
// neither edited nor removed (it is still waiting to sync).
//
// Object names: "contactAddButton", "contactsHeading", the row menu
// "contactRowMenu" with "contactEditAction" and "contactRemoveAction"; the
// dialog's fields "contactNameField", "contactPhoneField",
// "contactWhatsappCheck", "contactWhatsappField", "contactAlternatePhoneField",
// "contactEmailField" and its buttons "dialogConfirmButton",
// "dialogCancelButton".
class ContactsScreen : public ListPage {
    Q_OBJECT
public:
    ContactsScreen(AppState &state, QString kind, QWidget *parent = nullptr);
    ~ContactsScreen() override;

    // "customer" or "supplier".
    const QString &kind() const { return m_kind; }
    // The words of the kind: "customer" / "Customers", "supplier" / "Suppliers".
    QString singular() const;
    QString title() const;

    // Without a contact adds one, with one edits it.
    QCoro::Task<void> editContact(std::optional<QJsonObject> contact = std::nullopt);
    QCoro::Task<void> deleteContact(QJsonObject contact);
    QMenu *openRowMenu(const QJsonObject &contact, const QPoint &globalPos);
    // The dialog while an add or edit runs (nullptr otherwise).
    AppForm *contactDialog() const { return m_dialog.data(); }

protected:
    QCoro::Task<QList<QJsonObject>> loadRows() override;
    RecordTile present(const QJsonObject &row) const override;

private:
    bool refuseDeviceOnly(const QJsonObject &contact);

    QString m_kind;
    QLabel *m_heading = nullptr;
    QPushButton *m_add = nullptr;
    QPointer<AppForm> m_dialog;
};

} // namespace kivo
