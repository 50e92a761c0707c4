#pragma once

#include "features/pos/PosRules.h"

#include <QHash>
#include <QJsonObject>
#include <QStringList>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace kivo {

class AppState;
class EditableQuantityField;

// The cart beside the products in the wide layout: "Current sale" with the
// count of items, one line per product (name, price × quantity, − , the
// typed quantity, +) in the cart's order, the total and Checkout. It shows
// the screen's cart and products; the screen changes them and calls refresh().
//
// Object names: "posCartPanel", "posCartCount", "posCartScroll",
// "posCartLines", "posCartEmpty", "posCartTotal", "posCheckoutButton",
// "posCheckoutKeys"; per line "posCartLine" (property "productId"),
// "posLineName_<id>", "posLinePrice_<id>", "posLineMinus_<id>",
// "posLineQuantity_<id>", "posLinePlus_<id>".
class PosCartPanel : public QWidget {
    Q_OBJECT
public:
    struct Hooks {
        std::function<void(const QString &productId)> minusOne;
        std::function<void(const QString &productId)> plusOne;
        // The typed quantity of a line (the screen's editor, as on the list).
        std::function<QWidget *(QWidget *parent, const QString &productId)> quantityEditor;
        std::function<QString(double amount)> money;
    };

    PosCartPanel(AppState &state, const PosCart &cart, const QHash<QString, QJsonObject> &products, Hooks hooks,
                 QWidget *parent);

    // Follows the cart: its lines (a line that stays keeps its widgets), their
    // figures, the count and the total.
    void refresh();
    QPushButton *checkoutButton() const { return m_checkout; }

private:
    struct LineWidgets {
        QWidget *line = nullptr;
        QLabel *name = nullptr;
        QLabel *price = nullptr;
        EditableQuantityField *quantity = nullptr;
        QToolButton *minus = nullptr;
        QToolButton *plus = nullptr;
    };

    QWidget *buildLines();
    LineWidgets buildLine(const QString &id);
    void followLines(const QStringList &ids);
    QString t(const char *key) const;

    AppState &m_state;
    const PosCart &m_cart;
    const QHash<QString, QJsonObject> &m_products;
    Hooks m_hooks;
    QLabel *m_count = nullptr;
    QWidget *m_scroll = nullptr;
    QWidget *m_lines = nullptr;
    QVBoxLayout *m_linesLayout = nullptr;
    QLabel *m_empty = nullptr;
    QLabel *m_total = nullptr;
    QPushButton *m_checkout = nullptr;
    QStringList m_lineIds;
    QHash<QString, LineWidgets> m_lineWidgets;
};

} // namespace kivo
