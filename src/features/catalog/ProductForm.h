#pragma once

#include "ui/AppForm.h"
#include "ui/ScreenGuard.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <optional>

class QCheckBox;
class QLabel;
class QPushButton;

namespace kivo {

class AppState;
struct ProductFormValues;

// The form of a new or edited product: its fields, their checks, the price
// question and the write it gives. The name, SKU (following the name until
// typed by hand), category and unit pickers (only when the business has
// any), the barcode with its scan button, the selling price, the buying cost
// behind "I know the buying cost", and the low-stock alert with its type.
//
// Field names: "productNameField", "productSkuField", "productCategoryField",
// "productUnitField", "productBarcodeField", "productScanButton",
// "productSellingPriceField", "productKnowsCostCheck", "productCostField",
// "productAlertTypeField", "productNoTrackNote", "productThresholdField".
class ProductForm : public AppForm {
public:
    // `page` is the catalogue page: the form's write belongs to the business
    // open when the form was opened.
    ProductForm(AppState &state, std::optional<QJsonObject> product, const QList<QJsonObject> &categories,
                const QList<QJsonObject> &units, ScreenGuard::Ticket pageTicket, QWidget *page);

    bool editing() const { return m_product.has_value(); }
    // The id of the edited product (empty for a new one).
    QString editedId() const;
    QPushButton *scanButton() const { return m_scan; }

    // What the fields hold, checked; nothing (after the error line tells
    // why) when a name, a SKU or a selling price above zero is missing.
    std::optional<ProductFormValues> checkedValues();
    // The write of the fields: asks about a cost at or above the selling
    // price first; nothing when the user goes back, or the form or its
    // business is gone.
    QCoro::Task<std::optional<ConfirmedWrite>> write();

private:
    QString productText(const char *key) const;
    void addCodes();
    void addChoices(const QString &field, const QString &label, const QString &noneKey,
                    const QList<QJsonObject> &rows, bool withSymbol, const char *productKey);
    void addPrices();
    void addAlert();
    void showAlertType();
    void followNameWithSku();
    ConfirmedWrite writeOf(const ProductFormValues &values) const;

    AppState &m_state;
    const std::optional<QJsonObject> m_product;
    const ScreenGuard::Ticket m_pageTicket;
    QPushButton *m_scan = nullptr;
    QLabel *m_noneNote = nullptr;
    AppDecoratedField *m_threshold = nullptr;
};

// The text a refused product write shows in the form: the server's words for
// a taken code or a member who may not edit products, else what failed.
FormRefusalText productRefusalText(AppState &state);

} // namespace kivo
