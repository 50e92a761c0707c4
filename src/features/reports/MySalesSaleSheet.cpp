/*
 * Lays out one sale from top to bottom in a fresh widget, hands that to BottomSheet::open() and
 * awaits it. The head and the total come from the sale object and the list from the items passed
 * beside it, so the caller settles the items first. Names, dates and amounts go through the
 * MySalesRules helpers, which keeps the sheet's wording in line with the page's tiles.
 */
#include "features/reports/MySalesSaleSheet.h"

#include "core/DateText.h"
#include "core/AppState.h"
#include "core/FigureText.h"
#include "core/Json.h"
#include "core/PaymentMethods.h"
#include "core/ListHelpers.h"
#include "core/PeriodRows.h"
#include "core/TextLookup.h"
#include "features/reports/MySalesRules.h"
#include "ui/BottomSheet.h"
#include "ui/RecordList.h"
#include "ui/Theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace kivo {

// The sale and its items are taken by value, so the coroutine keeps its own copies while it is
// suspended. The context and the state are only referred to and must outlive it.
QCoro::Task<void> openSaleDetailSheet(QWidget *context, AppState &state, QJsonObject sale, QList<QJsonObject> items)
{
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("mySalesSaleSheet"));
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(20, 8, 20, 16);
    layout->setSpacing(6);

    QLabel *receipt = roleLabel(jsonText(sale, QStringLiteral("receipt_number")), TextRole::Title, content);
    receipt->setObjectName(QStringLiteral("saleSheetReceipt"));
    layout->addWidget(receipt);
    QLabel *date = roleLabel(mySalesDateText(sale.value(QStringLiteral("created_at")), screenLanguage(content)), TextRole::Caption, content);
    date->setObjectName(QStringLiteral("saleSheetDate"));
    layout->addWidget(date);
    const QString method = jsonText(sale, QStringLiteral("payment_method"));
    if (!method.isEmpty()) {
        QLabel *payment = roleLabel(kivo::tr(state, QStringLiteral("payment_method_line"),
                                             {{QStringLiteral("method"), paymentMethodText(screenLanguage(content), method)}}),
                                    TextRole::Body, content);
        payment->setObjectName(QStringLiteral("saleSheetPayment"));
        layout->addWidget(payment);
    }
    layout->addWidget(roleLabel(kivo::tr(state, QStringLiteral("items_sold")), TextRole::Subtitle, content));
    if (items.isEmpty()) {
        QLabel *none = roleLabel(kivo::tr(state, QStringLiteral("no_item_details_saved_for_this_sale")), TextRole::Caption, content);
        none->setObjectName(QStringLiteral("saleSheetNoItems"));
        none->setWordWrap(true);
        layout->addWidget(none);
    } else {
        // The presenter refers to the app state itself, not to anything in this coroutine's frame,
        // because the list calls it whenever it needs a tile.
        const AppState &lookup = state;
        auto *model = new RecordListModel(
            [&lookup](const QJsonObject &item) {
                RecordTile tile;
                tile.iconName = QStringLiteral("shopping_bag");
                tile.title = saleItemName(lookup, item);
                tile.subtitle = kivo::tr(lookup, QStringLiteral("qty_value"),
                                         {{QStringLiteral("quantity"), figureTextOr(item.value(QStringLiteral("quantity")), QStringLiteral("-"))}});
                return tile;
            },
            content);
        model->setRows(items);
        RecordTileView *list = makeRecordTileView(model, QStringLiteral("saleSheetItems"), content);
        list->setMinimumHeight(80);
        // The stretch of 1 gives the list the spare height, above its floor of 80 pixels. Without
        // items, the stretch at the end of the column takes that space instead and keeps the total
        // right below the rule.
        layout->addWidget(list, 1);
    }
    auto *rule = new QFrame(content);
    rule->setFrameShape(QFrame::HLine);
    layout->addWidget(rule);
    auto *totalRow = new QHBoxLayout;
    totalRow->addWidget(roleLabel(kivo::tr(state, QStringLiteral("sale_total")), TextRole::Subtitle, content));
    totalRow->addStretch();
    // Shown as the sale records it and not summed from the items, which may be missing.
    QLabel *total = roleLabel(mySalesMoney(state, sale.value(QStringLiteral("total"))), TextRole::Money, content);
    total->setObjectName(QStringLiteral("saleSheetTotal"));
    totalRow->addWidget(total);
    layout->addLayout(totalRow);
    if (items.isEmpty())
        layout->addStretch();

    BottomSheetOptions options;
    options.heightFraction = 0.55;
    options.minFraction = 0.35;
    options.maxFraction = 0.9;
    co_await BottomSheet::open(context, content, options);
}

} // namespace kivo
