/*
 * Shows the business's products with their stock, and starts the actions that change it: receiving
 * stock, correcting a quantity and running a count. load() puts all rows into m_model; the totals
 * are computed from that full list, while the view shows m_filter, the part matching the search.
 * Scans from a handheld device or the scan buttons meet in useScannedCode(), which leads to the
 * same stock-in dialog as a row's button. After a change the server accepted,
 * reloadWithServerStock() fetches the catalogue before reading the list again, since the kept copy
 * still has the old quantities.
 */
#include "features/stock/RezorScreen.h"
#include "core/PluralText.h"

#include "core/AppState.h"
#include "core/Clock.h"
#include "core/Json.h"
#include "core/ListHelpers.h"
#include "core/Money.h"
#include "core/TextLookup.h"
#include "features/catalog/CatalogRules.h"
#include "ui/PageWrites.h"
#include "ui/BarcodeScannerScreen.h"
#include "features/shell/ShellNavigation.h"
#include "features/stock/RezorCountScreen.h"
#include "features/stock/StockWidgets.h"
#include "net/ApiError.h"
#include "net/ConnectionFailure.h"
#include "net/HttpClient.h"
#include "sync/OfflineKit.h"
#include "sync/OfflineProducts.h"
#include "sync/OfflineStockIn.h"
#include "ui/AppForm.h"
#include "ui/ApprovalAlerts.h"
#include "ui/ErrorScreen.h"
#include "ui/FormFields.h"
#include "ui/Icons.h"
#include "ui/Layouts.h"
#include "ui/LoadStateView.h"
#include "ui/MyActivityPerformance.h"
#include "ui/RecordList.h"
#include "ui/ScannerInput.h"
#include "ui/SnackBar.h"
#include "ui/Surface.h"
#include "ui/Theme.h"
#include "ui/ThemeAccents.h"
#include "ui/UserAction.h"
#include "ui/ButtonText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QCursor>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace kivo {

namespace {

// Puts the widget into a new row with 12 pixels at each side, for columns whose own side margins
// are zero. The row becomes the widget's parent.
QWidget *padded(QWidget *inner, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QVBoxLayout(row);
    layout->setContentsMargins(12, 0, 12, 0);
    layout->addWidget(inner);
    return row;
}

// A value card: title, line and amount in the card's colour.
Surface *valueCard(const QString &name, const QString &title, QLabel *line, QLabel *amount, const QColor &color,
                   QWidget *parent)
{
    auto *card = new Surface(parent);
    card->setObjectName(name);
    card->setRadius(theme::cardRadius);
    card->setFill(withOpacity(color, 0.08));
    card->setBorder(withOpacity(color, 0.30));
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->setSpacing(4);
    layout->addWidget(roleLabel(title, TextRole::Subtitle, card));
    // The labels may arrive without a parent; the card takes them over here and deletes them with
    // itself. The caller can go on using its pointers as long as the card lives.
    line->setParent(card);
    line->setWordWrap(true);
    layout->addWidget(line);
    amount->setParent(card);
    // Only the amount gets a text role here; the line keeps the style its caller gave it.
    applyTextRole(amount, TextRole::Money, color);
    layout->addWidget(amount);
    return card;
}

// As many products as the product list reads at once.
constexpr int kProductReloadLimit = 500;

void floatingMessage(const QWidget *context, const QString &text)
{
    SnackBar bar;
    bar.text = text;
    bar.floating = true;
    showSnackBar(context, bar);
}

} // namespace

RezorScreen::RezorScreen(AppState &state, QWidget *parent) : ShellPage(state, parent)
{
    setObjectName(QStringLiteral("RezorScreen"));
    QVBoxLayout *column = contentLayout();
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(8);

    // The build order matters: the list's filter reads m_search, so the search row has to exist
    // before buildList(). The two calls at the end of the constructor need the labels and models
    // of all the parts.
    setHeader(buildTop());
    column->addWidget(buildValueCards());
    column->addWidget(buildSearchRow());
    column->addWidget(buildCountRow());
    buildList(column);

    // Filtering works on the rows already in memory, so typing causes no request.
    connect(m_search, &QLineEdit::textChanged, this, &RezorScreen::refilter);
    // A handheld scanner types into the search (from anywhere on the page) and presses Enter: a detection.
    acceptScannerInputOnPage(state, m_search, this, [this](const QString &code) {
        // Clearing the field also runs refilter() through textChanged, so the full list returns
        // and the code does not stay behind as a search.
        m_search->clear();
        runAction(this, useScannedCode(code));
    });
    // The amounts are only formatted anew in the new currency; the rows are not loaded again.
    connect(&state.currencyProvider, &CurrencyController::changed, this, &RezorScreen::showTotals);
    watchRevision(state.syncRevisionProvider);
    // The stock shown follows the server's answer once it comes.
    watchRevision(state.productCatalogRevisionProvider);
    // The quantities follow every stock-in kept on this device, wherever it
    // was confirmed; one the server took also re-reads the server's figures.
    reloadAfterWritesTo(this, {kRezorInPath});
    // The model is still empty here: these calls give the labels their texts with zero figures
    // until load() brings the rows.
    showTotals();
    refilter();
}

// The header card, the approvals and the user's own activity: they stay above
// the rest in every state.
QWidget *RezorScreen::buildTop()
{
    AppState &state = appState();
    auto *top = new QWidget(this);
    auto *topLayout = new QVBoxLayout(top);
    topLayout->setContentsMargins(0, 4, 0, 0);
    topLayout->setSpacing(8);
    auto *header = new Surface(top);
    header->setObjectName(QStringLiteral("rezorHeaderCard"));
    header->setRadius(theme::cardRadius);
    header->setBorder(theme::cardBorder);
    auto *headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(16, 12, 12, 12);
    headerLayout->setSpacing(12);
    headerLayout->addWidget(new IconLabel(QStringLiteral("warehouse"), 32, theme::accentTeal, header));
    auto *headerTexts = new QVBoxLayout;
    headerTexts->setSpacing(2);
    headerTexts->addWidget(roleLabel(kivo::tr(state, QStringLiteral("rezor_control")), TextRole::Subtitle, header));
    // Created empty, like the low-stock badge below; showTotals() writes both texts.
    m_headerLine = roleLabel(QString(), TextRole::Body, header);
    m_headerLine->setObjectName(QStringLiteral("rezorHeaderLine"));
    m_headerLine->setWordWrap(true);
    headerTexts->addWidget(m_headerLine);
    headerLayout->addLayout(headerTexts, 1);
    m_countButton = new QToolButton(header);
    m_countButton->setObjectName(QStringLiteral("rezorCountButton"));
    m_countButton->setAutoRaise(true);
    m_countButton->setIcon(materialIcon(QStringLiteral("fact_check"), theme::accentTeal, 26));
    m_countButton->setIconSize(QSize(26, 26));
    m_countButton->setToolTip(kivo::tr(state, QStringLiteral("count_and_cross_check_rezor")));
    // The button has only an icon, so the tooltip's text also serves as its name for screen
    // readers.
    m_countButton->setAccessibleName(m_countButton->toolTip());
    connect(m_countButton, &QToolButton::clicked, this, [this] { runAction(this, startCount()); });
    headerLayout->addWidget(m_countButton);
    m_lowBadge = roleLabel(QString(), TextRole::Caption, header, theme::accentOrange);
    m_lowBadge->setObjectName(QStringLiteral("rezorLowBadge"));
    headerLayout->addWidget(m_lowBadge);
    topLayout->addWidget(padded(header, top));

    // The owner's approval requests for stock.
    m_approvals = new ModuleApprovalAlerts(state, QStringLiteral("rezor"), [this] { reload(); },
                                           ApprovalBannerStyle::general, top);
    topLayout->addWidget(m_approvals);

    // The user's own stock activity.
    m_activity = new MyActivityPerformance(state, QStringLiteral("rezor"), top);
    topLayout->addWidget(m_activity);
    return top;
}

// The value cards: side by side from 620 pixels, else one above the other.
QWidget *RezorScreen::buildValueCards()
{
    AppState &state = appState();
    m_valueCards = new QWidget(contentArea());
    m_valueCards->setObjectName(QStringLiteral("rezorValueCards"));
    auto *grid = new ResponsiveGridLayout({{620, 2}}, 1, 10, m_valueCards);
    grid->setContentsMargins(12, 0, 12, 0);
    // These three labels are made without a parent and get one in valueCard(); showTotals() later
    // writes to them through the members.
    m_costValue = new QLabel;
    m_costValue->setObjectName(QStringLiteral("rezorCostValue"));
    m_sellingValue = new QLabel;
    m_sellingValue->setObjectName(QStringLiteral("rezorSellingValue"));
    m_profit = new QLabel;
    m_profit->setObjectName(QStringLiteral("rezorPotentialProfit"));
    grid->addWidget(valueCard(QStringLiteral("rezorCostCard"), kivo::tr(state, QStringLiteral("inventory_balance")),
                              roleLabel(kivo::tr(state, QStringLiteral("value_at_purchase_cost")), TextRole::Caption),
                              m_costValue, theme::accentBlue, m_valueCards));
    // The profit takes the place of the fixed caption in the selling card. Since valueCard() does
    // not style that line, its role is set here.
    applyTextRole(m_profit, TextRole::Caption);
    grid->addWidget(valueCard(QStringLiteral("rezorSellingCard"), kivo::tr(state, QStringLiteral("expected_selling_value")),
                              m_profit, m_sellingValue, theme::accentTeal, m_valueCards));
    return m_valueCards;
}

// The search field with its scan button.
QWidget *RezorScreen::buildSearchRow()
{
    AppState &state = appState();
    auto *searchRow = new QWidget(contentArea());
    auto *searchLayout = new QHBoxLayout(searchRow);
    searchLayout->setContentsMargins(12, 0, 12, 0);
    searchLayout->setSpacing(4);
    m_search = new QLineEdit(searchRow);
    m_search->setObjectName(QStringLiteral("rezorSearch"));
    m_search->setProperty("search", true);
    m_search->setClearButtonEnabled(true);
    m_search->setPlaceholderText(kivo::tr(state, QStringLiteral("search_product_sku_barcode_or_qr_code")));
    m_search->addAction(materialIcon(QStringLiteral("search"), theme::mutedText, 20), QLineEdit::LeadingPosition);
    searchLayout->addWidget(m_search, 1);
    auto *searchScan = new QToolButton(searchRow);
    searchScan->setObjectName(QStringLiteral("rezorSearchScan"));
    searchScan->setAutoRaise(true);
    searchScan->setIcon(materialIcon(QStringLiteral("qr_code_scanner"), theme::accentTeal, 24));
    searchScan->setToolTip(kivo::tr(state, QStringLiteral("scan_barcode_or_qr_code_to_select_product")));
    searchScan->setAccessibleName(searchScan->toolTip());
    // Same action as the scan button in the row below the search field.
    connect(searchScan, &QToolButton::clicked, this, [this] { runAction(this, scanProduct()); });
    searchLayout->addWidget(searchScan);
    return searchRow;
}

// How many products are listed, and a scan button.
QWidget *RezorScreen::buildCountRow()
{
    AppState &state = appState();
    auto *countRow = new QWidget(contentArea());
    auto *countLayout = new QHBoxLayout(countRow);
    countLayout->setContentsMargins(16, 0, 12, 0);
    m_listCount = roleLabel(QString(), TextRole::Caption, countRow);
    m_listCount->setObjectName(QStringLiteral("rezorListCount"));
    countLayout->addWidget(m_listCount, 1);
    QPushButton *scan = makeTextButton(kivo::tr(state, QStringLiteral("scan")), countRow, QStringLiteral("qr_code_scanner"));
    scan->setObjectName(QStringLiteral("rezorScanButton"));
    connect(scan, &QPushButton::clicked, this, [this] { runAction(this, scanProduct()); });
    countLayout->addWidget(scan);
    return countRow;
}

// The products, painted; or the text that none matches.
void RezorScreen::buildList(QVBoxLayout *column)
{
    AppState &state = appState();
    // Translated once and copied into the row function, which runs long after buildList() has
    // returned. The line with count and SKU differs per row and is built inside.
    const QString rezorLabel = kivo::tr(state, QStringLiteral("rezor"));
    m_model = new RecordListModel([&state, rezorLabel](const QJsonObject &row) {
        const QString line = kivo::tr(state, QStringLiteral("rezor_available_line"),
                                      {{QStringLiteral("count"), rezorDecimalText(row.value(QStringLiteral("rezor")))},
                                       {QStringLiteral("sku"), valueText(row.value(QStringLiteral("sku")))}});
        return rezorProductTile(row, line, rezorLabel);
    }, this);
    m_filter = new RecordFilterModel(this);
    m_filter->setSourceModel(m_model);
    // The predicate reads the search text at the moment it runs. The filter does not notice a
    // changed text by itself, so refilter() has to follow each change.
    m_filter->setPredicate([this](const QJsonObject &row) { return rezorSearchMatches(row, m_search->text()); });
    m_view = makeRecordTileView(m_filter, QStringLiteral("rezorList"), contentArea());
    // Room for at least two tiles, so the list does not shrink to nothing below the cards on a low
    // window.
    m_view->setMinimumHeight(RecordTileDelegate::kTileHeight * 2);
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    // Captures only the page, so it can be copied into both connections below. A position off the
    // rows gives an invalid index and opens no menu.
    const auto openMenuOf = [this](const QModelIndex &index, const QPoint &globalPos) {
        if (index.isValid())
            openRowMenu(index.data(RecordListModel::RecordRole).toJsonObject(), globalPos);
    };
    connect(m_view, &QListView::customContextMenuRequested, this, [this, openMenuOf](const QPoint &pos) {
        // A scroll area reports this position in viewport coordinates, which is what indexAt()
        // expects; the menu needs it mapped from the viewport to the screen.
        openMenuOf(m_view->indexAt(pos), m_view->viewport()->mapToGlobal(pos));
    });
    // A click on the row (its actions mark) opens its actions; the button receives.
    connect(m_view, &QListView::clicked, this,
            [openMenuOf](const QModelIndex &index) { openMenuOf(index, QCursor::pos()); });
    connect(m_view, &RecordTileView::buttonClicked, this, [this](const QModelIndex &index) {
        runAction(this, rezorIn(index.data(RecordListModel::RecordRole).toJsonObject()));
    });
    // Wraps the view and goes into the column in its place, so refilter() can switch between the
    // list and the text for an empty one.
    m_listStates = new LoadStateView(m_view, QStringLiteral("rezorProducts"), contentArea());
    column->addWidget(m_listStates, 1);
}

RezorScreen::~RezorScreen() = default;

QList<QJsonObject> RezorScreen::products() const
{
    // All loaded rows, whatever the search says; listedCount() gives the number left after
    // filtering.
    return m_model->rows().toList();
}

int RezorScreen::listedCount() const
{
    return m_filter->rowCount();
}

bool RezorScreen::valueCardsSideBySide() const
{
    // The cast is unchecked and relies on buildValueCards() having installed this layout type;
    // change both together.
    const auto *grid = static_cast<ResponsiveGridLayout *>(m_valueCards->layout());
    // At a width of 620 this gives 2 columns and so true, at 619 it gives 1 and so false.
    return grid->columnsForWidth(m_valueCards->width()) >= 2;
}

QCoro::Task<void> RezorScreen::load()
{
    const ScreenGuard::Ticket ticket = loadTicket();
    QList<QJsonObject> rows = co_await loadProductsForOfflineUse(appState());
    // Nothing is touched when the ticket has lapsed during the wait, so the rows of an ended load
    // are dropped.
    if (!ticket)
        co_return;
    // The new rows replace the old ones, so the totals and the filter, both derived from them,
    // must be renewed right after.
    m_model->setRows(std::move(rows));
    showTotals();
    refilter();
}

void RezorScreen::showTotals()
{
    AppState &state = appState();
    // Computed from the source model and not from the filter: a search narrows the list but leaves
    // the totals of the whole stock.
    m_totals = rezorTotals(m_model->rows().toList());
    // The plural form follows the number of products, not the units: 1 product with 40 units takes
    // the singular form.
    m_headerLine->setText(trCount(state, QStringLiteral("rezor_units_across_products"), m_totals.products,
                                  {{QStringLiteral("units"), formatDecimal(m_totals.units, 2)}}));
    m_lowBadge->setText(kivo::tr(state, QStringLiteral("rezor_low_badge_count"),
                                 {{QStringLiteral("count"), QString::number(m_totals.low)}}));
    // Read on each call, because this method also serves the currency's change signal.
    const QString currency = state.currencyProvider.code();
    m_costValue->setText(formatMoney(currency, m_totals.costValue));
    m_sellingValue->setText(formatMoney(currency, m_totals.sellingValue));
    m_profit->setText(kivo::tr(state, QStringLiteral("potential_profit")) + QLatin1Char(' ')
                      + formatMoney(currency, m_totals.potentialProfit()));
}

void RezorScreen::refilter()
{
    m_filter->refilter();
    const int listed = m_filter->rowCount();
    m_listCount->setText(trCount(appState(), QStringLiteral("rezor_product_count"), listed));
    // Zero covers both a stock without products and a search without hits; the same text is shown
    // for the two.
    if (listed > 0)
        m_listStates->showContent();
    else
        m_listStates->showEmpty(kivo::tr(appState(), QStringLiteral("no_matching_rezor_product")));
}

// Opens the menu and returns at once; the choice arrives later through the connections. The menu
// deletes itself on closing, so the returned pointer must not be kept beyond that.
QMenu *RezorScreen::openRowMenu(const QJsonObject &product, const QPoint &globalPos)
{
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("rezorRowMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setToolTip(kivo::tr(appState(), QStringLiteral("rezor_actions")));
    QAction *add = menu->addAction(buttonText(kivo::tr(appState(), QStringLiteral("add_rezor"))));
    add->setObjectName(QStringLiteral("rezorAddAction"));
    QAction *correct = menu->addAction(buttonText(kivo::tr(appState(), QStringLiteral("correct_available_rezor"))));
    correct->setObjectName(QStringLiteral("rezorCorrectAction"));
    // Both actions hold their own copy of the product, so a reload that replaces the rows while
    // the menu is open does not affect them.
    connect(add, &QAction::triggered, this, [this, product] { runAction(this, rezorIn(product)); });
    connect(correct, &QAction::triggered, this, [this, product] { runAction(this, correctRezor(product)); });
    menu->popup(globalPos);
    return menu;
}

// Asks for a quantity, sends it as received stock and then tells four results apart: sent, held
// for approval, kept on the device, or failed. The product is taken by value because the coroutine
// outlives the caller's row.
QCoro::Task<void> RezorScreen::rezorIn(QJsonObject product)
{
    const ScreenGuard::Ticket ticket = pageTicket();
    AppState &state = appState();
    QJsonValue unitCost = product.value(QStringLiteral("cost_price"));
    // A missing price becomes an explicit null: QJsonObject drops a key that is given an undefined
    // value, while a null stays in the object.
    if (unitCost.isUndefined())
        unitCost = QJsonValue(QJsonValue::Null);

    QuantityAsk ask;
    ask.title = kivo::tr(state, QStringLiteral("rezor_in_title"), {{QStringLiteral("name"), jsonText(product, QStringLiteral("name"))}});
    ask.iconName = QStringLiteral("add_box");
    ask.message = kivo::tr(state, QStringLiteral("using_saved_buying_cost"),
                           {{QStringLiteral("cost"), formatMoney(state.currencyProvider.code(), unitCost)}});
    ask.label = kivo::tr(state, QStringLiteral("quantity"));
    ask.fieldName = QStringLiteral("rezorInQuantity");
    ask.confirmLabel = kivo::tr(state, QStringLiteral("add_rezor"));
    ask.formName = QStringLiteral("rezorInForm");
    ask.refusal = kivo::tr(state, QStringLiteral("enter_a_quantity_greater_than_zero"));
    QCoro::Task<std::optional<double>> asking = askQuantity(this, std::move(ask));
    const std::optional<double> quantity = co_await std::move(asking);
    // No quantity means the dialog ended without one, so nothing is sent.
    if (!ticket || !quantity)
        co_return;

    // The cost sent is the one the dialog showed, read before the wait; a price changed meanwhile
    // does not slip in.
    const QJsonObject body = rezorInPayload(product.value(QStringLiteral("id")), *quantity, unitCost, kManualRezorInNote);
    // The road sends the receipt or keeps it on the device, whatever becomes
    // of this page meanwhile.
    QCoro::Task<WriteOutcome> writing = state.writes().run(rezorInWrite(body), watchedBy(ticket));
    const WriteOutcome outcome = co_await std::move(writing);
    if (!ticket)
        co_return;
    if (outcome.sent()) {
        // Runs in the background so that the action ends now and does not wait for the catalogue
        // request.
        runInBackground(this, reloadWithServerStock(), "stock reload after a stock-in");
        co_return;
    }
    if (showHeldNotice(this, outcome))
        co_return;
    if (outcome.kept()) {
        // The page reloads through the write's news.
        showKeptOnDevice(this);
        co_return;
    }
    // Left for a real failure, after the sent, held and kept cases have returned. The text given
    // here is the fallback to the failure's own reason.
    showSnackBar(this, refusalOrFallback(outcome.failure, kivo::tr(state, QStringLiteral("rezor_in_could_not_be_saved"))));
}

// Sets a product's quantity to a counted figure, with a reason. Unlike rezorIn(), which adds to
// the stock, the form takes the new total, and the request is built from it when the user
// confirms.
QCoro::Task<void> RezorScreen::correctRezor(QJsonObject product)
{
    const ScreenGuard::Ticket ticket = pageTicket();
    AppState &state = appState();
    // Taken before the form is built, so that without a claim no form is created; openForm()
    // receives the claim together with the form.
    FormClaim claim = claimForm();
    if (!claim)
        co_return;
    auto *form = new AppForm(kivo::tr(state, QStringLiteral("correct_rezor_title"), {{QStringLiteral("name"), jsonText(product, QStringLiteral("name"))}}),
                             QStringLiteral("edit_note"), this, kivo::tr(state, QStringLiteral("save_correction")));
    form->setObjectName(QStringLiteral("rezorCorrectForm"));
    auto *message = new QLabel(kivo::tr(state, QStringLiteral("currently_recorded_count"),
                                        {{QStringLiteral("count"), figureText(product.value(QStringLiteral("rezor")))}})
                               + QStringLiteral("\n\n")
                               + kivo::tr(state, QStringLiteral("the_difference_will_be_recorded_in_rezor_history_for_accountability")));
    message->setObjectName(QStringLiteral("formMessage"));
    message->setWordWrap(true);
    form->addWidget(message);
    // A wrong quantity or reason keeps the form open with its message under the field.
    FieldRules quantityRules;
    quantityRules.required = true;
    // An empty string means the text is accepted; any other result is the message. The refusal is
    // moved into the lambda, as the check runs after this block's locals are gone. Zero is allowed
    // here, unlike in the stock-in dialog.
    quantityRules.check = [refusal = kivo::tr(state, QStringLiteral("enter_a_quantity_of_zero_or_more"))](const QString &text) {
        return correctedQuantityValid(text) ? QString() : refusal;
    };
    // Starts with the recorded quantity, written the same way as in the list.
    AppDecoratedField *quantity = form->addText(QStringLiteral("rezorCorrectQuantity"),
                                                kivo::tr(state, QStringLiteral("correct_available_quantity")),
                                                rezorDecimalText(product.value(QStringLiteral("rezor"))), quantityRules);
    // Blocks a minus sign while typing; the rule above still checks the finished text on
    // confirming.
    installNumberInput(qobject_cast<QLineEdit *>(quantity->editor()), NumberInput{.decimals = true, .negatives = false});
    FieldRules reasonRules;
    reasonRules.required = true;
    reasonRules.check = [refusal = kivo::tr(state, QStringLiteral("enter_a_reason_of_at_least_2_characters"))](const QString &text) {
        return correctionReasonValid(text) ? QString() : refusal;
    };
    AppDecoratedField *reason = form->addText(QStringLiteral("rezorCorrectReason"),
                                              kivo::tr(state, QStringLiteral("reason_for_correction")), {}, reasonRules);
    if (auto *line = qobject_cast<QLineEdit *>(reason->editor()))
        line->setPlaceholderText(kivo::tr(state, QStringLiteral("example_rezor_count_correction")));

    // The correction is worked out from the fields when the user confirms; the
    // same quantity sends nothing and closes the form. Online only: nothing
    // is kept on the device.
    FormWriteBuild build = [form, product]() -> std::optional<ConfirmedWrite> {
        // The fields are found by the names given to addText() above, so a renamed field must be
        // renamed here too. The comparison uses the product as it was when the form opened.
        const RezorCorrection correction = rezorCorrection(product, form->text(QStringLiteral("rezorCorrectQuantity")),
                                                           form->text(QStringLiteral("rezorCorrectReason")));
        if (correction.outcome != RezorCorrection::Outcome::Send) {
            form->closeUnchanged();
            return std::nullopt;
        }
        ConfirmedWrite write;
        write.path = kRezorAdjustPath;
        write.body = ApiBody(correction.payload);
        return write;
    };
    QCoro::Task<std::optional<WriteOutcome>> running = openForm(std::move(claim), form, std::move(build));
    const std::optional<WriteOutcome> written = co_await std::move(running);
    // An empty result means the form ended without a write, be it cancelled or closed as
    // unchanged.
    if (!ticket || !written)
        co_return;
    const WriteOutcome &outcome = *written;
    if (outcome.sent()) {
        runInBackground(this, reloadWithServerStock(), "stock reload after a correction");
        co_return;
    }
    // Held for the owner's approval: nothing changed yet.
    if (showHeldNotice(this, outcome))
        co_return;
    // Corrections are not kept for later sending, so a lost connection gets its own sentence.
    // Either sentence is shown only when the failure brings no usable reason.
    const QString fallback = isConnectionFailure(outcome.failure)
        ? kivo::tr(state, QStringLiteral("rezor_corrections_need_a_live_connection"))
        : kivo::tr(state, QStringLiteral("could_not_save_the_rezor_correction"));
    showSnackBar(this, refusalOrFallback(outcome.failure, fallback));
}

QCoro::Task<void> RezorScreen::scanProduct()
{
    const ScreenGuard::Ticket ticket = pageTicket();
    AppState &state = appState();
    const std::optional<QString> scanned = co_await scanCode(state, this);
    // Nothing scanned, or the page is gone: both end the action quietly.
    if (!scanned || !ticket)
        co_return;
    co_await useScannedCode(*scanned);
}

// Looks up the product and goes straight to its stock-in dialog, without selecting a row. The
// handheld scanner enters here directly, so this method takes its own ticket and does not rely on
// scanProduct().
QCoro::Task<void> RezorScreen::useScannedCode(QString scanned)
{
    const ScreenGuard::Ticket ticket = pageTicket();
    AppState &state = appState();
    const QString code = normalizeScannedProductCode(scanned);
    // A code that normalizes to nothing ends without a message, while an unknown code is named in
    // one.
    if (code.isEmpty())
        co_return;
    const std::optional<QJsonObject> product = co_await findProductByScannedCode(state, code);
    if (!ticket)
        co_return;
    if (!product) {
        floatingMessage(this, kivo::tr(state, QStringLiteral("no_rezor_product_for_scanned_code"), {{QStringLiteral("code"), code}}));
        co_return;
    }
    co_await rezorIn(*product);
}

// Asks the server to start a count, opens the count page with the record it answers and waits
// until that page closes. Then the stock is fetched again, unless the completion is held.
QCoro::Task<void> RezorScreen::startCount()
{
    const ScreenGuard::Ticket ticket = pageTicket();
    AppState &state = appState();
    ConfirmedWrite write;
    write.path = kRezorCountsPath;
    // Declared outside the block so that it survives the busy guard. The guard must end there: in
    // the method's own scope it would keep the button waiting for as long as the count page is
    // open.
    WriteOutcome outcome;
    {
        // One press, one count: the button waits with the write.
        const BusyButton busy(m_countButton);
        QCoro::Task<WriteOutcome> writing = state.writes().run(std::move(write), watchedBy(ticket));
        outcome = co_await std::move(writing);
    }
    std::optional<QJsonValue> started;
    QString refusal;
    if (outcome.sent())
        started = outcome.response.data;
    try {
        // Throws if the write was refused. Only an ApiError is turned into text here; other
        // exceptions go on to the action's caller.
        outcome.rethrowRefusal();
    } catch (const ApiError &error) {
        // A server's refusal without a reason is about the user's role; a
        // missing connection says what went wrong.
        refusal = error.hasResponse() && !isConnectionFailure(error)
            ? detailOrFallback(error.body, kivo::tr(state, QStringLiteral("only_an_owner_or_manager_can_run_a_rezor_count")))
            : apiFailureDetail(error);
    }
    if (!ticket || showHeldNotice(this, outcome))
        co_return;
    // No record and no held notice means a refusal, whose text was worked out in the catch above.
    if (!started) {
        showSnackBar(this, refusal);
        co_return;
    }
    // The server accepted but sent no record, so there is no count to open; the exception is left
    // to the action's caller.
    if (!started->isObject())
        throw std::runtime_error(kEmptyDataSentence);
    auto *count = new RezorCountScreen(state, started->toObject());
    const QString title = kivo::tr(state, QStringLiteral("count_and_cross_check_rezor"));
    // Resumes when the count page closes. Any result other than the held one leads to a reload, so
    // leaving a count half done also refreshes the stock.
    const QVariant result = co_await pushShellSubScreen(this, count, title);
    if (!ticket)
        co_return;
    // A completion held for the owner's approval changed nothing.
    if (result.toString() != kRezorCountHeldResult)
        co_await reloadWithServerStock();
}

QCoro::Task<void> RezorScreen::reloadWithServerStock()
{
    // The list is read from the business's kept catalogue (refreshed only in
    // the background), which still holds the quantities from before a change
    // the server has just made: take the server's figures first.
    const ScreenGuard::Ticket ticket = pageTicket();
    AppState &state = appState();
    // Without a signed-in session there is no business to ask for, so the fetch is skipped and the
    // page just reloads what is kept.
    if (const std::optional<Session> &session = state.sessionProvider.state()) {
        // Copied out of the session, which may change or end while the request runs.
        const QString businessId = session->businessId;
        // The shared pointer keeps the client alive during the request, even if the app state
        // replaces its own meanwhile.
        const std::shared_ptr<HttpClient> client = state.api().shared_from_this();
        co_await refreshProductCatalogFromApi(&state, client, businessId, kProductReloadLimit);
    }
    // Must come after the awaited fetch, or the list would show the old quantities. If the page
    // has gone, the fetch was still made and only the redraw is left out.
    if (ticket)
        reload();
}

} // namespace kivo
