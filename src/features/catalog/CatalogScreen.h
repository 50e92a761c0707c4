#pragma once

#include "core/PendingRead.h"
#include "ui/ListPage.h"
#include "ui/ScreenGuard.h"

#include <QCoroTask>
#include <QJsonObject>
#include <optional>

class QLabel;
class QMenu;
class QPushButton;

namespace kivo {

class AppForm;
enum class FormOutcome;

// The business's products: a header card with the count and the stock
// units, one card per product tinted by its low-stock state, and for an
// owner or a manager the add, edit and delete actions, online or, when the
// server cannot be reached, on the device with a queued operation.
//
// Object names: "newProductButton", "catalogHeaderCard", "catalogHeaderCount",
// the row menu "productRowMenu" with "productEditAction" and
// "productDeleteAction"; the dialog's fields "productNameField",
// "productSkuField", "productCategoryField", "productUnitField",
// "productBarcodeField", "productScanButton", "productSellingPriceField",
// "productKnowsCostCheck", "productCostField", "productAlertTypeField",
// "productThresholdField", and its buttons "dialogConfirmButton",
// "dialogCancelButton".
class CatalogScreen : public ListPage {
    Q_OBJECT
public:
    explicit CatalogScreen(AppState &state, QWidget *parent = nullptr);
    ~CatalogScreen() override;

    // The member's role in the open business ("staff" while it is not known).
    const QString &role() const { return m_role; }
    bool mayManage() const;

    // Without a product adds one, with one edits it.
    QCoro::Task<void> addProduct(std::optional<QJsonObject> product = std::nullopt);
    QCoro::Task<void> deleteProduct(QJsonObject product);
    // Opens the row menu of a product (owner or manager only; nullptr otherwise).
    QMenu *openRowMenu(const QJsonObject &product, const QPoint &globalPos);
    // The dialog while an add or edit runs (nullptr otherwise).
    AppForm *productDialog() const { return m_dialog; }

protected:
    QCoro::Task<QList<QJsonObject>> loadRows() override;
    RecordTile present(const QJsonObject &row) const override;

private:
    // Reloads once the server's products, read after the page stopped
    // waiting for them, have come (and were kept).
    QCoro::Task<void> reloadWhenRead(ScreenGuard::Ticket ticket, std::shared_ptr<PendingRead<QList<QJsonObject>>> read);
    QCoro::Task<void> scanIntoDialog(AppForm *form, QString editedId);
    bool refuseDeviceOnly(const QJsonObject &product);

    QString m_role = QStringLiteral("staff");
    QLabel *m_headerCount = nullptr;
    QPushButton *m_newProduct = nullptr;
    AppForm *m_dialog = nullptr;
};

} // namespace kivo
