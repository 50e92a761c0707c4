/*
 * Shows the cart of the current sale as a scrolled column of product lines above the total and the
 * checkout button. The constructor builds the frame with its figures still blank, and refresh()
 * fills it from the cart and the product map that the panel holds by reference. When the set or
 * order of lines has changed, refresh() first lets followLines() bring the widgets in step, with
 * buildLine() making the new ones. A click does not touch the cart here: it calls a hook with the
 * product id, and the figures move at the next refresh().
 */
#include "features/pos/PosCartPanel.h"
#include "features/pos/PosWidgets.h"

#include "core/AppState.h"
#include "core/Json.h"
#include "core/PluralText.h"
#include "core/TextLookup.h"
#include "ui/AppComponents.h"
#include "ui/EditableQuantityField.h"
#include "ui/Icons.h"
#include "ui/ServerText.h"
#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace kivo {

// The cart and the product map are kept as references, so both must outlive the panel. Nothing is
// read from them yet: count, total and lines stay blank until the first refresh().
PosCartPanel::PosCartPanel(AppState &state, const PosCart &cart, const QHash<QString, QJsonObject> &products,
                           Hooks hooks, QWidget *parent)
    : QWidget(parent), m_state(state), m_cart(cart), m_products(products), m_hooks(std::move(hooks))
{
    setObjectName(QStringLiteral("posCartPanel"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(8);
    auto *heading = new QHBoxLayout();
    auto *icon = new QLabel(this);
    icon->setPixmap(materialIconPixmap(QStringLiteral("shopping_cart"), 22, colorScheme().primary));
    heading->addWidget(icon);
    heading->addWidget(roleLabel(t("current_sale"), TextRole::Subtitle, this), 1);
    m_count = roleLabel(QString(), TextRole::Caption, this);
    m_count->setObjectName(QStringLiteral("posCartCount"));
    heading->addWidget(m_count);
    layout->addLayout(heading);
    layout->addWidget(buildLines(), 1);

    m_total = roleLabel(QString(), TextRole::Money, this);
    m_total->setObjectName(QStringLiteral("posCartTotal"));
    m_total->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_total);
    m_checkout = makeFilledButton(QString(), this, QStringLiteral("shopping_cart_checkout"));
    m_checkout->setObjectName(QStringLiteral("posCheckoutButton"));
    m_checkout->setMinimumHeight(52);
    showPosCheckoutKey(m_checkout, QStringLiteral("posCheckoutKeys"));
    layout->addWidget(m_checkout);
}

QString PosCartPanel::t(const char *key) const
{
    // Spelled with its namespace because a plain tr here would find the member QObject::tr.
    return kivo::tr(m_state, QString::fromLatin1(key));
}

QWidget *PosCartPanel::buildLines()
{
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("posCartScroll"));
    m_scroll = scroll;
    // Lets the content follow the width of the view and grow as lines come in; without it the
    // widget would not be resized along with the scroll area.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_lines = new QWidget(scroll);
    m_lines->setObjectName(QStringLiteral("posCartLines"));
    m_linesLayout = new QVBoxLayout(m_lines);
    m_linesLayout->setContentsMargins(0, 0, 0, 0);
    m_linesLayout->setSpacing(6);
    m_empty = roleLabel(t("tap_products_to_add"), TextRole::Body, m_lines);
    m_empty->setObjectName(QStringLiteral("posCartEmpty"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_linesLayout->addWidget(m_empty);
    // Lines are inserted from index 0, ahead of the empty hint and this stretch, so that they pack
    // at the top.
    m_linesLayout->addStretch(1);
    scroll->setWidget(m_lines);
    return scroll;
}

// Makes the widgets of one line but neither places nor fills them: followLines() inserts the line
// and refresh() writes name, price and quantity. The id is copied into the click handlers, so they
// do not depend on the position of the line.
PosCartPanel::LineWidgets PosCartPanel::buildLine(const QString &id)
{
    LineWidgets widgets;
    auto *line = new QWidget(m_lines);
    line->setObjectName(QStringLiteral("posCartLine"));
    line->setProperty("productId", id);
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(0, 4, 0, 4);
    auto *texts = new QVBoxLayout();
    QLabel *name = roleLabel(QString(), TextRole::Body, line);
    name->setObjectName(QStringLiteral("posLineName_") + id);
    name->setWordWrap(true);
    QFont bold = name->font();
    bold.setBold(true);
    name->setFont(bold);
    texts->addWidget(name);
    QLabel *price = roleLabel(QString(), TextRole::Caption, line);
    price->setObjectName(QStringLiteral("posLinePrice_") + id);
    texts->addWidget(price);
    row->addLayout(texts, 1);
    auto *minus = posIconButton(QStringLiteral("posLineMinus_") + id, QStringLiteral("remove_circle_outline"),
                                t("reduce"), line);
    connect(minus, &QToolButton::clicked, this, [this, id] { m_hooks.minusOne(id); });
    row->addWidget(minus);
    // The hook promises no more than a QWidget and the cast is unchecked, so it must return an
    // EditableQuantityField.
    auto *quantity = static_cast<EditableQuantityField *>(m_hooks.quantityEditor(line, id));
    quantity->setObjectName(QStringLiteral("posLineQuantity_") + id);
    row->addWidget(quantity);
    auto *plus = posIconButton(QStringLiteral("posLinePlus_") + id, QStringLiteral("add_circle_outline"), t("add"), line);
    connect(plus, &QToolButton::clicked, this, [this, id] { m_hooks.plusOne(id); });
    row->addWidget(plus);
    widgets.line = line;
    widgets.name = name;
    widgets.price = price;
    widgets.quantity = quantity;
    widgets.minus = minus;
    widgets.plus = plus;
    return widgets;
}

void PosCartPanel::followLines(const QStringList &ids)
{
    // Each line keeps its own widgets, held by pointer: a line that stays is
    // moved into place, a new one is built, a line that left the cart goes
    // (later, never inside its own signal) and gives up its names at once,
    // so that nothing finds it any more.
    for (auto it = m_lineWidgets.begin(); it != m_lineWidgets.end();) {
        if (ids.contains(it.key())) {
            ++it;
            continue;
        }
        QWidget *line = it->line;
        m_linesLayout->removeWidget(line);
        line->hide();
        line->setObjectName(QString());
        for (QObject *child : line->findChildren<QObject *>())
            child->setObjectName(QString());
        line->deleteLater();
        it = m_lineWidgets.erase(it);
    }
    // The wanted order is built from the top down. With A, B, C on show and C, A wanted, B is gone
    // by now; C is taken out and put in at 0, then A at 1, and the hint and the stretch end up
    // behind them.
    int at = 0;
    for (const QString &id : ids) {
        auto found = m_lineWidgets.find(id);
        if (found == m_lineWidgets.end())
            found = m_lineWidgets.insert(id, buildLine(id));
        else
            m_linesLayout->removeWidget(found->line);
        m_linesLayout->insertWidget(at++, found->line);
    }
    m_lineIds = ids;
    // Tab goes through the lines in their order, then to Checkout.
    QWidget *previous = m_scroll;
    for (const QString &id : ids) {
        const LineWidgets &widgets = m_lineWidgets[id];
        for (QWidget *stop : {static_cast<QWidget *>(widgets.minus), static_cast<QWidget *>(widgets.quantity->lineEdit()),
                              static_cast<QWidget *>(widgets.plus)}) {
            QWidget::setTabOrder(previous, stop);
            previous = stop;
        }
    }
    QWidget::setTabOrder(previous, m_checkout);
}

void PosCartPanel::refresh()
{
    const QStringList ids = cartLineIds(m_cart);
    // The comparison minds the order too. A changed quantity alone leaves the ids equal, so the
    // widgets stay where they are and just their figures are written again.
    if (ids != m_lineIds)
        followLines(ids);
    for (const QString &id : ids) {
        const LineWidgets &widgets = m_lineWidgets[id];
        // A product missing from the map gives an empty object; its line stays and bears the
        // general product name.
        const QJsonObject product = m_products.value(id);
        const double quantity = m_cart.quantity(id);
        const double stock = posProductStock(product);
        const QString name = jsonText(product, QStringLiteral("name"));
        setServerText(widgets.name, name.isEmpty() ? t("product") : name);
        widgets.price->setText(m_hooks.money(posProductPrice(product)) + QStringLiteral(" \u00d7 ")
                               + posQuantityText(quantity));
        // The maximum goes in before the value, so that the new quantity meets the present stock
        // and not the limit of an earlier refresh.
        widgets.quantity->setMaximum(stock);
        widgets.quantity->setValue(quantity);
        widgets.minus->setEnabled(quantity != 0);
        widgets.plus->setEnabled(plusEnabled(quantity, stock));
    }
    m_empty->setVisible(ids.isEmpty());
    const QString count = cartHeadingCount(cartItemCount(m_cart));
    m_count->setText(count.isEmpty() ? QString() : trCount(m_state, QStringLiteral("sale_items_count"), count));
    m_total->setText(m_hooks.money(cartTotal(m_cart, m_products)));
}

} // namespace kivo
