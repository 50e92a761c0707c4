#pragma once

#include "ui/BarcodeScanRules.h"
#include "features/tabs/ServiceTabOrderRules.h"
#include "ui/ScreenGuard.h"
#include "ui/ShellPage.h"

#include <QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QVariant>

#include <optional>

class QLineEdit;
class QListView;
class QPushButton;

namespace kivo {

struct WriteOutcome;
class CodeScanSource;
class PosProductDelegate;
class PosProductModel;

// Picks products for one table and sends them to a counter station as new
// lines, paid now or not paid. The lines are created on the server; without
// a connection they are added to the device's copy of the table and queued
// for the sync push. With itemsAlreadyGiven (the counter's own tables) the
// items count as handed over at once.
//
// The cart has no stock limit and survives every search. Each change of the
// search text loads the products again; only the newest load is shown.
class ServiceTabAddItemsScreen : public ShellPage {
    Q_OBJECT
public:
    ServiceTabAddItemsScreen(AppState &state, QString tabId, bool itemsAlreadyGiven, QWidget *parent = nullptr);

    const QString &tabId() const { return m_tabId; }
    bool itemsAlreadyGiven() const { return m_itemsAlreadyGiven; }
    const TabItemsCart &cart() const { return m_cart; }
    double cartTotal() const;
    PosProductModel *productModel() const { return m_model; }
    QListView *productView() const { return m_list; }
    // Whether a product load runs now.
    bool productsLoading() const { return m_productsLoading; }

    // Loads the product list for a search text (the search field keeps its text).
    void reloadProducts(const QString &query);
    QCoro::Task<void> scanBarcode();
    // What a detection of the scanner page does, and a code a handheld
    // scanner typed into the search: one unit of its product joins the
    // order, and the search shows the code.
    QCoro::Task<void> useScannedCode(QString code);
    QCoro::Task<void> submit();
    // Tells what became of the items (their creation and, at the counter's
    // own tables, their giving) and closes the page unless nothing was stored.
    void tellItemsWritten(const WriteOutcome &created, const std::optional<WriteOutcome> &given);

protected:
    QCoro::Task<void> load() override;

private:
    // The parts of the page, top to bottom.
    QWidget *buildTop();
    QListView *buildProductList();
    QWidget *buildFooter();
    void setQuantity(const QString &productId, double quantity);
    void cartChanged();
    void refreshSubmitButton();
    void showProductArea();
    QWidget *makeQuantityEditor(QWidget *parent, const QString &productId);
    void closeScreen();

    QString m_tabId;
    bool m_itemsAlreadyGiven;
    TabItemsCart m_cart;
    QHash<QString, QJsonObject> m_known;
    QString m_query;
    bool m_productsLoading = true;
    bool m_submitting = false;
    // The confirmed items are on the write road.
    bool m_writing = false;

    QLineEdit *m_search = nullptr;
    QListView *m_list = nullptr;
    PosProductModel *m_model = nullptr;
    PosProductDelegate *m_delegate = nullptr;
    QPushButton *m_submit = nullptr;
};

// The camera page that reads one product code for the add-items screen. The
// first code that is not blank once normalised closes it with that code; the
// camera stops first. Closing the page releases the camera.
class ServiceTabBarcodeScan : public QWidget {
    Q_OBJECT
public:
    // Takes ownership of the source.
    ServiceTabBarcodeScan(AppState &state, CodeScanSource *source, QWidget *parent = nullptr);
    ~ServiceTabBarcodeScan() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void detected(const QList<ScannedCode> &capture);
    void finishWith(const QVariant &result);

    CodeScanSource *m_source = nullptr;
    bool m_taken = false;
    bool m_started = false;
    bool m_closed = false;
};

} // namespace kivo
