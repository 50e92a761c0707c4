#pragma once

#include "core/PaymentMethods.h"
#include "features/pos/PosRules.h"
#include "ui/ShellPage.h"

#include <QCoroTask>
#include <QDate>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QModelIndex>

#include <functional>
#include <memory>
#include <optional>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace kivo {

class ClockTimer;
class EditableQuantityField;
class LoadStateView;
class PosCartPanel;
class PosProductDelegate;
class PosProductModel;
class PosProductView;
class PosReviewSheet;
template<typename T>
class PendingRead;

// The point of sale: the business's products with their stock and price,
// best sellers first, and a cart built by tapping, typing quantities,
// searching or scanning; then the review of the sale, the sale itself and,
// when the server cannot be reached, the sale kept on this device.
//
// Wide (900 px and more): products and the cart side panel side by side.
// Narrow: the products with a review button under them.
//
// The cart, the sale inputs and an open review sheet live in the screen and
// survive every reload: a reload (Refresh, a sync push, the sale's own push)
// only loads the products again.
//
// Object names: "posSearchField", "posClearSearch", "posScanButton",
// "posViewToggle" (and "posToolbarViewToggle" when pushed), "posProductList",
// "posBestSellersHeading", "posNoStockBanner", "posNoMatches",
// "posNoProducts", "posCartPanel", "posCartCount", "posCartTotal",
// "posCartEmpty", "posCheckoutButton", "posReviewButton" (each showing its
// key, "posCheckoutKeys", "posReviewKeys"); per cart line
// "posLineMinus_<id>", "posLineQuantity_<id>", "posLinePlus_<id>".
class PosScreen : public ShellPage {
    Q_OBJECT
public:
    // pushed: opened over another page (it then watches the sync revision
    // itself and shows its view toggle in the bar).
    explicit PosScreen(AppState &state, bool pushed = false, QWidget *parent = nullptr);
    ~PosScreen() override;

    // The sale inputs of the review, kept between reviews: the sale's own
    // (customer, payment, credit) and what the review types besides.
    struct Inputs : SaleInputs {
        QString discount = QStringLiteral("0");
        QString received = QStringLiteral("0");
        // The cashier typed the received amount: it no longer follows the total.
        bool receivedTyped = false;
        PaymentMethodConfig methods;
        // The phone input holds the phone of a picked customer (not typed).
        bool phoneFromPick = false;
    };

    const PosCart &cart() const { return m_cart; }
    const Inputs &inputs() const { return m_inputs; }
    const QHash<QString, QJsonObject> &productsById() const { return m_productsById; }
    // The products shown now, in order.
    QList<QJsonObject> shownProducts() const;
    PosProductModel *productModel() const { return m_model; }
    PosProductDelegate *productDelegate() const { return m_delegate; }
    QListView *productView() const;
    bool gridView() const { return m_grid; }
    bool isWide() const { return m_wide; }
    // The review sheet while it is open.
    PosReviewSheet *reviewSheet() const;
    // Keeps the received amount equal to what is due while the cashier has
    // not typed one (receivedAmountText).
    void followSaleTotal();

    // The sound of a refused item (the system alert by default).
    void setAlertSound(std::function<void()> alert) { m_alert = std::move(alert); }
    // Makes the ids of offline sales (a new UUID v4 by default).
    void setIdMaker(std::function<QString()> maker) { m_newId = std::move(maker); }

    // The operations of the screen.
    void addProductToCart(const QJsonObject &product);
    void setQuantity(const QString &productId, double quantity);
    void minusOne(const QString &productId);
    void plusOne(const QString &productId);
    QCoro::Task<void> scanBarcode();
    // What a detection of the camera page does, and a code a handheld
    // scanner typed into the search: the search shows the code, its product
    // gets one unit more, an unknown code says so (nothing when quiet: Enter
    // on a text typed by hand that is no product's code).
    QCoro::Task<void> useScannedCode(QString scanned, bool quietWhenUnknown = false);
    QCoro::Task<void> checkout();
    void toggleViewMode();
    double cartItemCountNow() const { return cartItemCount(m_cart); }
    double cartTotalNow() const { return cartTotal(m_cart, m_productsById); }
    SaleFigures figuresNow() const;

protected:
    QCoro::Task<void> load() override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    friend class PosReviewSheet;

    QWidget *buildProductPane();
    QHBoxLayout *buildSearchRow(QWidget *pane);
    QWidget *buildProductList(QWidget *pane);
    QWidget *buildCartPanel();
    void applyLayout();
    void applyViewMode();
    void restoreViewMode();
    void searchTyped();
    void runSearch();
    void showQuery(const QString &query);
    void showList(const QList<QJsonObject> &list);
    // A load's products (a search's matches when the query is not empty).
    void showProducts(const QString &query, const QList<QJsonObject> &best, const QList<QJsonObject> &list);
    // Shows a read that outlasted the page's moment of patience when it ends.
    QCoro::Task<void> showProductsWhenRead(ScreenGuard::Ticket ticket, QString query,
                                           std::shared_ptr<PendingRead<QList<QJsonObject>>> best,
                                           std::shared_ptr<PendingRead<QList<QJsonObject>>> read);
    void clearSearch();
    void cartChanged();
    void refreshButtons();
    void refuse(const QJsonObject &product);
    void alert();
    QString money(double amount) const;
    QString t(const char *key) const;
    QWidget *makeQuantityEditor(QWidget *parent, const QString &productId);
    QCoro::Task<void> enterOnSearch(QString text);
    // A scanned or typed code in the search, without a search of its own.
    void showCodeInSearch(const QString &code);
    // The product of a code: shown in the search and one more in the cart.
    void addScannedProduct(const QString &code, const QJsonObject &product);
    QCoro::Task<void> syncPendingSilently();
    // Tells a sale's end: held or refused; else the sale done (sent or kept)
    // with its receipt, and the cart cleared for the next.
    QCoro::Task<void> showSaleOutcome(WriteOutcome outcome, bool keptOnCredit, double due);
    QCoro::Task<void> refreshStockAfterSale();
    void clearCompletedSale();

    bool m_pushed = false;
    bool m_wide = true;
    bool m_grid = false;
    PosCart m_cart;
    QString m_saleHolder; // whose unfinished sale this page keeps (posSaleHolder)
    Inputs m_inputs;
    QHash<QString, QJsonObject> m_productsById;
    QList<QJsonObject> m_whole;
    ProductSearchIndex m_index;
    QList<QJsonObject> m_bestSellers;
    QList<QJsonObject> m_shown;
    // The query of the next load; empty for a full load.
    QString m_nextQuery;
    bool m_searchQuiet = false;
    // A confirmed sale is on the write road.
    bool m_checkingOut = false;
    std::function<void()> m_alert;
    std::function<QString()> m_newId;

    ClockTimer *m_searchTimer = nullptr;
    QLineEdit *m_search = nullptr;
    QToolButton *m_clearSearch = nullptr;
    QToolButton *m_viewToggle = nullptr;
    QToolButton *m_toolbarToggle = nullptr;
    QWidget *m_noStockBanner = nullptr;
    QLabel *m_bestHeading = nullptr;
    LoadStateView *m_productArea = nullptr;
    PosProductView *m_list = nullptr;
    PosProductModel *m_model = nullptr;
    PosProductDelegate *m_delegate = nullptr;
    QPushButton *m_reviewButton = nullptr;
    QWidget *m_divider = nullptr;
    PosCartPanel *m_cartPanel = nullptr;
    QPushButton *m_checkout = nullptr;
    // The open review, while it exists (it sits in the window's overlay).
    PosReviewSheet *m_sheet = nullptr;
    ScreenGuard::Ticket m_sheetAlive;
};

// Opens the point of sale over the page the context is shown in, in the
// shell's sub-page frame with the given title, and completes when it is
// closed. The service and accommodation pages open it this way.
QCoro::Task<void> openPosScreen(QWidget *context, AppState &state, QString title);

} // namespace kivo
