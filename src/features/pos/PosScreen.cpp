#include "features/pos/PosScreen.h"

#include "core/AppState.h"
#include "core/Async.h"
#include "core/Clock.h"
#include "core/Json.h"
#include "core/Logging.h"
#include "core/Money.h"
#include "core/PendingRead.h"
#include "core/Preferences.h"
#include "core/TextLookup.h"
#include "ui/BarcodeScannerScreen.h"
#include "sync/OfflineSale.h"
#include "features/pos/PosCartPanel.h"
#include "net/ConnectionFailure.h"
#include "sync/BackgroundSync.h"
#include "features/pos/PosData.h"
#include "features/pos/PosWidgets.h"
#include "features/pos/PosProductList.h"
#include "features/pos/PosProductView.h"
#include "features/pos/PosReviewSheet.h"
#include "features/shell/ShellNavigation.h"
#include "net/HttpClient.h"
#include "sync/OfflineKit.h"
#include "sync/OfflineProducts.h"
#include "sync/OfflineStores.h"
#include "ui/AppComponents.h"
#include "ui/BottomSheet.h"
#include "ui/EditableQuantityField.h"
#include "ui/Icons.h"
#include "ui/LoadStateView.h"
#include "ui/ScannerInput.h"
#include "ui/SnackBar.h"
#include "ui/Theme.h"
#include "ui/UserAction.h"
#include "ui/ButtonText.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>


namespace kivo {

namespace {

constexpr int kWideFrom = 900;
constexpr qint64 kSearchDelayMs = 120;
constexpr qint64 kRefusalSnackMs = 1100;

} // namespace

// ---- Construction

PosScreen::PosScreen(AppState &state, bool pushed, QWidget *parent) : ShellPage(state, parent), m_pushed(pushed)
{
    setObjectName(QStringLiteral("PosScreen"));
    m_alert = [] { QApplication::beep(); };
    m_newId = [] { return newUuidV4(); };
    m_inputs.methods = emptyPaymentMethods();
    // Kept for the life of the screen: 30 days after it opened.
    m_inputs.promisedDate = state.clock().now().addSecs(2592000).date();
    // The sale left unfinished when this user last left the page comes back.
    m_saleHolder = posSaleHolder(state);
    HeldPosSale held = takeHeldPosSale(state, m_saleHolder);
    m_cart = std::move(held.cart);
    m_productsById = std::move(held.productsById);

    if (m_pushed) {
        m_toolbarToggle = posIconButton(QStringLiteral("posToolbarViewToggle"), QStringLiteral("grid_view"),
                                     t("grid_view"), this);
        connect(m_toolbarToggle, &QToolButton::clicked, this, &PosScreen::toggleViewMode);
        addToolbarWidget(m_toolbarToggle);
        watchRevision(state.syncRevisionProvider);
    }
    // The stock shown follows the server's answer once it comes.
    watchRevision(state.productCatalogRevisionProvider);
    // The failure view leads with the screen's own heading.
    setFailureTexts(t("sell_products_could_not_load"), t("retry_sell"));

    m_searchTimer = state.clock().createTimer(this);
    m_searchTimer->setSingleShot(true);
    connect(m_searchTimer, &ClockTimer::timeout, this, &PosScreen::runSearch);

    auto *row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(buildProductPane(), 3);
    m_divider = new QWidget(contentArea());
    m_divider->setObjectName(QStringLiteral("posDivider"));
    m_divider->setFixedWidth(1);
    m_divider->setAutoFillBackground(true);
    QPalette dividerPalette = m_divider->palette();
    dividerPalette.setColor(QPalette::Window, colorScheme().resolvedOutlineVariant());
    m_divider->setPalette(dividerPalette);
    row->addWidget(m_divider);
    row->addWidget(buildCartPanel(), 2);
    contentLayout()->addLayout(row, 1);

    connect(&state.currencyProvider, &CurrencyController::changed, this, [this] { cartChanged(); });

    // Right after opening: the silent push and the stored view mode.
    deferCall(this, [this] {
        runInBackground(this, syncPendingSilently(), "point of sale push on opening");
        restoreViewMode();
    });
    applyLayout();
    cartChanged();
}

PosScreen::~PosScreen()
{
    if (PosReviewSheet *sheet = reviewSheet())
        BottomSheet::close(sheet, QVariant(false));
}

PosReviewSheet *PosScreen::reviewSheet() const
{
    return m_sheetAlive ? m_sheet : nullptr;
}

QString PosScreen::t(const char *key) const
{
    return kivo::tr(appState(), QString::fromLatin1(key));
}

QString PosScreen::money(double amount) const
{
    return formatMoney(appState().currencyProvider.code(), amount);
}

QWidget *PosScreen::buildProductPane()
{
    auto *pane = new QWidget(contentArea());
    pane->setObjectName(QStringLiteral("posProductPane"));
    auto *layout = new QVBoxLayout(pane);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(8);

    layout->addLayout(buildSearchRow(pane));

    // The narrow layout's banner when nothing shown can be sold.
    m_noStockBanner = makePosNoStockBanner(appState(), pane);
    m_noStockBanner->setVisible(false);
    layout->addWidget(m_noStockBanner);

    m_bestHeading = roleLabel(t("best_sellers"), TextRole::Subtitle, pane);
    m_bestHeading->setObjectName(QStringLiteral("posBestSellersHeading"));
    m_bestHeading->setVisible(false);
    layout->addWidget(m_bestHeading);

    layout->addWidget(buildProductList(pane), 1);

    m_reviewButton = makeFilledButton(QString(), pane, QStringLiteral("shopping_cart_checkout"));
    m_reviewButton->setObjectName(QStringLiteral("posReviewButton"));
    m_reviewButton->setMinimumHeight(52);
    showPosCheckoutKey(m_reviewButton, QStringLiteral("posReviewKeys"));
    connect(m_reviewButton, &QPushButton::clicked, this, [this] { runAction(this, checkout()); });
    layout->addWidget(m_reviewButton);
    return pane;
}

// The search (where a handheld scanner types too), Clear, the view toggle and Scan.
QHBoxLayout *PosScreen::buildSearchRow(QWidget *pane)
{
    auto *searchRow = new QHBoxLayout();
    m_search = new QLineEdit(pane);
    m_search->setObjectName(QStringLiteral("posSearchField"));
    m_search->setPlaceholderText(t("search_name_sku_barcode_or_qr_code"));
    m_search->addAction(materialIcon(QStringLiteral("search"), colorScheme().resolvedOnSurfaceVariant(), 20),
                        QLineEdit::LeadingPosition);
    connect(m_search, &QLineEdit::textChanged, this, [this] { searchTyped(); });
    // A handheld scanner types its code into the search and presses Enter:
    // that is a detection, as from the camera. Enter on a code typed by hand
    // adds its product too when the code is one product's exactly.
    ScannerInputDetector *scanner =
        acceptScannerInputOnPage(appState(), m_search, this, [this](const QString &code) { runAction(this, useScannedCode(code)); });
    connect(scanner, &ScannerInputDetector::enterPressed, this, [this](const QString &text) {
        if (!text.trimmed().isEmpty())
            runAction(this, enterOnSearch(text));
    });
    searchRow->addWidget(m_search, 1);
    m_clearSearch = posIconButton(QStringLiteral("posClearSearch"), QStringLiteral("close"), t("clear_search"), pane);
    connect(m_clearSearch, &QToolButton::clicked, this, &PosScreen::clearSearch);
    searchRow->addWidget(m_clearSearch);
    m_viewToggle = posIconButton(QStringLiteral("posViewToggle"), QStringLiteral("grid_view"), t("grid_view"), pane);
    connect(m_viewToggle, &QToolButton::clicked, this, &PosScreen::toggleViewMode);
    searchRow->addWidget(m_viewToggle);
    auto *scan = posIconButton(QStringLiteral("posScanButton"), QStringLiteral("qr_code_scanner"),
                            t("scan_product_barcode_or_qr_code"), pane);
    connect(scan, &QToolButton::clicked, this, [this] { runAction(this, scanBarcode()); });
    searchRow->addWidget(scan);
    return searchRow;
}

// The products as painted rows or tiles, or why there are none.
QWidget *PosScreen::buildProductList(QWidget *pane)
{
    m_model = new PosProductModel([this](const QString &id) { return m_cart.quantity(id); },
                                  [this](double amount) { return money(amount); }, this);
    m_model->setTexts(kivo::tr(appState(), QStringLiteral("rezor")), kivo::tr(appState(), QStringLiteral("out_of_rezor")),
                      t("popular"));
    m_delegate = new PosProductDelegate;
    m_delegate->onControl = [this](const QModelIndex &index, PosProductDelegate::Control control) {
        const QString id = index.data(PosProductModel::IdRole).toString();
        const QJsonObject product = index.data(PosProductModel::ProductRole).toJsonObject();
        switch (control) {
        case PosProductDelegate::Control::Minus:
            minusOne(id);
            break;
        case PosProductDelegate::Control::Plus:
        case PosProductDelegate::Control::Tile:
            m_productsById.insert(id, product);
            addProductToCart(product);
            break;
        case PosProductDelegate::Control::Quantity:
            m_list->edit(index);
            break;
        case PosProductDelegate::Control::None:
            break;
        }
    };
    m_delegate->makeQuantityEditor = [this](QWidget *parent, const QModelIndex &index) {
        const QString id = index.data(PosProductModel::IdRole).toString();
        m_productsById.insert(id, index.data(PosProductModel::ProductRole).toJsonObject());
        return makeQuantityEditor(parent, id);
    };
    // The row Enter adds shows a ring: the current row while the list has
    // the focus (drawn by the list), and while a search is typed.
    m_delegate->highlighted = [this](const QModelIndex &index) {
        return m_search->hasFocus() && !m_search->text().trimmed().isEmpty() && index == m_list->currentIndex();
    };
    m_list = new PosProductView(m_model, m_delegate, pane);
    m_list->onEnter = [this](const QJsonObject &product) { addProductToCart(product); };
    connect(m_search, &QLineEdit::textChanged, m_list->viewport(), qOverload<>(&QWidget::update));
    // The products, or why there are none (no products, or none matching
    // the search, with a button that clears it); the cart stays beside them.
    m_productArea = new LoadStateView(m_list, QStringLiteral("posProducts"), pane);
    connect(m_productArea, &LoadStateView::emptyActionTriggered, this, &PosScreen::clearSearch);
    return m_productArea;
}

QWidget *PosScreen::buildCartPanel()
{
    PosCartPanel::Hooks hooks;
    hooks.minusOne = [this](const QString &id) { minusOne(id); };
    hooks.plusOne = [this](const QString &id) { plusOne(id); };
    hooks.quantityEditor = [this](QWidget *parent, const QString &id) { return makeQuantityEditor(parent, id); };
    hooks.money = [this](double amount) { return money(amount); };
    m_cartPanel = new PosCartPanel(appState(), m_cart, m_productsById, std::move(hooks), contentArea());
    m_checkout = m_cartPanel->checkoutButton();
    connect(m_checkout, &QPushButton::clicked, this, [this] { runAction(this, checkout()); });
    // The cashier's keys for checkout: F12, shown on the button, and
    // Ctrl+Enter, named in its tooltip.
    const QKeySequence checkoutKeys(Qt::CTRL | Qt::Key_Return);
    for (const QKeySequence &keys : {QKeySequence(Qt::Key_F12), checkoutKeys, QKeySequence(Qt::CTRL | Qt::Key_Enter)}) {
        auto *checkoutShortcut = new QShortcut(keys, this);
        // From anywhere in the window while the sale page is shown (the
        // focus may sit on the shell's business switcher); a dialog or a
        // page opened over the sale takes the keys instead.
        checkoutShortcut->setContext(Qt::WindowShortcut);
        connect(checkoutShortcut, &QShortcut::activated, this, [this] {
            QPushButton *button = m_wide ? m_checkout : m_reviewButton;
            if (button->isEnabled())
                button->click();
        });
    }
    m_checkout->setToolTip(kivo::tr(appState(), QStringLiteral("checkout_shortcut_tooltip"),
                                    {{QStringLiteral("shortcut"), checkoutKeys.toString(QKeySequence::NativeText)}}));
    return m_cartPanel;
}

QWidget *PosScreen::makeQuantityEditor(QWidget *parent, const QString &productId)
{
    EditableQuantityField::Fields fields;
    fields.value = m_cart.quantity(productId);
    fields.minimum = 0;
    fields.maximum = posProductStock(m_productsById.value(productId));
    fields.width = 64;
    fields.onChanged = [this, ticket = pageTicket(), productId](double value) {
        if (ticket)
            setQuantity(productId, value);
    };
    return new EditableQuantityField(fields, parent);
}

// ---- Layout and view mode

void PosScreen::showEvent(QShowEvent *event)
{
    ShellPage::showEvent(event);
    // The cashier starts at the search, where a handheld scanner types.
    m_search->setFocus(Qt::OtherFocusReason);
}

void PosScreen::resizeEvent(QResizeEvent *event)
{
    ShellPage::resizeEvent(event);
    applyLayout();
}

void PosScreen::applyLayout()
{
    m_wide = width() >= kWideFrom;
    m_cartPanel->setVisible(m_wide);
    m_divider->setVisible(m_wide);
    m_reviewButton->setVisible(!m_wide);
    showList(m_shown); // the banner depends on the layout
    m_list->fitTiles();
}

void PosScreen::applyViewMode()
{
    m_list->setGrid(m_grid);
    const QString icon = m_grid ? QStringLiteral("view_list") : QStringLiteral("grid_view");
    const QString tip = m_grid ? t("list_view") : t("grid_view");
    for (QToolButton *toggle : {m_viewToggle, m_toolbarToggle}) {
        if (!toggle)
            continue;
        toggle->setIcon(materialIcon(icon, colorScheme().onSurface, 22));
        toggle->setToolTip(tip);
        toggle->setAccessibleName(tip);
    }
    applyLayout();
    m_list->doItemsLayout();
}

void PosScreen::restoreViewMode()
{
    const std::optional<Session> &session = appState().sessionProvider.state();
    const bool grid = appState().userPrefs().sellUsesGridView(session ? session->businessId : QString(),
                                                            session ? session->userId : QString());
    if (grid != m_grid) {
        m_grid = grid;
        applyViewMode();
    }
}

void PosScreen::toggleViewMode()
{
    m_grid = !m_grid;
    applyViewMode();
    const std::optional<Session> &session = appState().sessionProvider.state();
    appState().userPrefs().setSellUsesGridView(session ? session->businessId : QString(), m_grid,
                                               session ? session->userId : QString());
}

// ---- Loading and searching

QListView *PosScreen::productView() const
{
    return m_list;
}

QList<QJsonObject> PosScreen::shownProducts() const
{
    return m_model->rows();
}

QCoro::Task<void> PosScreen::load()
{
    const ScreenGuard::Ticket ticket = loadTicket();
    AppState &state = appState();
    Clock &clock = state.clock();
    const QDateTime started = clock.nowUtc();
    const QString query = std::exchange(m_nextQuery, QString());
    if (!query.isEmpty() && !m_whole.isEmpty()) {
        showList(m_index.filter(query));
        co_return;
    }
    // The best sellers and the products are read at once. A kept catalogue
    // answers at once; without one the read asks the server, which is given
    // a moment: then the page shows the products the device's own records
    // hold, or says why there are none, and the read's end fills the page.
    auto best = query.isEmpty() ? startPendingRead(loadPosBestSellers(state)) : nullptr;
    auto read = startPendingRead(loadProductsForOfflineUse(state, query));
    if (!co_await awaitPendingRead(clock, read, kProductsPatienceMs)) {
        if (!ticket)
            co_return;
        const QList<QJsonObject> kept = applyLocalProductChanges(state, QList<QJsonObject>(), query);
        if (kept.isEmpty()) {
            m_shown.clear();
            m_model->setRows({}, {});
            m_bestHeading->setVisible(false);
            m_productArea->showEmpty(t("products_not_read_server_silent"), t("retry"));
        } else {
            markKeptCopy();
            showProducts(query, {}, kept);
        }
        runInBackground(this, showProductsWhenRead(ticket, query, best, read), "waiting for the products");
        co_return;
    }
    if (!ticket)
        co_return;
    if (read->failure())
        std::rethrow_exception(read->failure());
    // The best sellers are given what is left of the moment; when they come
    // later they move to the top then.
    const qint64 left = kProductsPatienceMs - started.msecsTo(clock.nowUtc());
    if (best && !best->done() && left > 0)
        co_await awaitPendingRead(clock, best, left);
    if (!ticket)
        co_return;
    showProducts(query, best && best->done() ? *best->value() : QList<QJsonObject>(), *read->value());
    if (best && !best->done())
        runInBackground(this, showProductsWhenRead(ticket, query, best, read), "waiting for the best sellers");
}

void PosScreen::showProducts(const QString &query, const QList<QJsonObject> &best, const QList<QJsonObject> &list)
{
    for (const QJsonObject &product : list)
        m_productsById.insert(posProductId(product), product);
    if (!query.isEmpty()) {
        // A search before any whole list was loaded shows its matches.
        showList(list);
        return;
    }
    m_bestSellers = best;
    m_whole = list;
    m_index.reset(list);
    // What the search field holds stays applied to the new list.
    showList(m_index.filter(m_search->text()));
    if (PosReviewSheet *sheet = reviewSheet())
        sheet->rebuild();
}

QCoro::Task<void> PosScreen::showProductsWhenRead(ScreenGuard::Ticket ticket, QString query,
                                                  std::shared_ptr<PendingRead<QList<QJsonObject>>> best,
                                                  std::shared_ptr<PendingRead<QList<QJsonObject>>> read)
{
    Clock &clock = appState().clock();
    co_await awaitPendingRead(clock, read, 0);
    if (best)
        co_await awaitPendingRead(clock, best, 0);
    if (!ticket)
        co_return;
    if (read->failure()) {
        // A server still silent leaves what the page says; one that answered
        // with a failure says it in the product area, with Retry.
        if (!isConnectionFailure(read->failure()) && m_whole.isEmpty())
            m_productArea->showEmpty(actionErrorText(read->failure()), t("retry"));
        co_return;
    }
    showProducts(query, best ? *best->value() : QList<QJsonObject>(), *read->value());
}

void PosScreen::showList(const QList<QJsonObject> &list)
{
    const bool noSearch = m_search->text().trimmed().isEmpty();
    m_shown = noSearch ? orderBestSellersFirst(list, m_bestSellers) : list;
    QSet<QString> best;
    for (const QJsonObject &product : std::as_const(m_bestSellers))
        best.insert(posProductId(product));
    if (m_model->rows() != m_shown)
        m_model->setRows(m_shown, best);
    // The first row is the one Enter adds until the arrows pick another.
    if (!m_shown.isEmpty() && !m_list->currentIndex().isValid())
        m_list->setCurrentIndex(m_model->index(0));
    m_bestHeading->setVisible(noSearch && !m_bestSellers.isEmpty() && !m_shown.isEmpty());
    if (m_shown.isEmpty() && noSearch)
        m_productArea->showEmpty(t("no_products_yet") + QLatin1Char('\n')
                                 + t("add_products_from_the_catalogue_or_go_back_and_sell_a_service"));
    else if (m_shown.isEmpty())
        m_productArea->showEmpty(t("no_matching_products") + QLatin1Char('\n') + t("try_another_name_sku_or_barcode"),
                                 t("pos_clear_search"));
    else
        m_productArea->showContent();
    bool allOut = !m_shown.isEmpty();
    for (const QJsonObject &product : std::as_const(m_shown)) {
        if (!posProductOutOfStock(product)) {
            allOut = false;
            break;
        }
    }
    m_noStockBanner->setVisible(!m_wide && allOut);
    m_clearSearch->setVisible(!m_search->text().isEmpty());
}

void PosScreen::searchTyped()
{
    m_clearSearch->setVisible(!m_search->text().isEmpty());
    if (m_searchQuiet)
        return;
    m_searchTimer->stop();
    m_searchTimer->start(kSearchDelayMs);
}

void PosScreen::runSearch()
{
    showQuery(m_search->text().trimmed());
}

void PosScreen::showQuery(const QString &query)
{
    if (!m_whole.isEmpty()) {
        showList(m_index.filter(query));
        return;
    }
    m_nextQuery = query;
    reload();
}

void PosScreen::clearSearch()
{
    m_searchTimer->stop();
    m_searchQuiet = true;
    m_search->clear();
    m_searchQuiet = false;
    reload();
}

// ---- The cart

void PosScreen::addProductToCart(const QJsonObject &product)
{
    const QString id = posProductId(product);
    m_productsById.insert(id, product);
    const std::optional<double> next = quantityAfterPlus(m_cart.quantity(id), posProductStock(product));
    if (!next) {
        refuse(product);
        return;
    }
    m_cart.set(id, *next);
    cartChanged();
}

void PosScreen::setQuantity(const QString &productId, double quantity)
{
    if (quantity <= 0)
        m_cart.remove(productId);
    else
        m_cart.set(productId, quantity);
    cartChanged();
}

void PosScreen::minusOne(const QString &productId)
{
    setQuantity(productId, quantityAfterMinus(m_cart.quantity(productId)));
}

void PosScreen::plusOne(const QString &productId)
{
    const QJsonObject product = m_productsById.value(productId);
    addProductToCart(product.isEmpty() ? QJsonObject{{QStringLiteral("id"), productId}} : product);
}

void PosScreen::alert()
{
    if (m_alert)
        m_alert();
}

void PosScreen::refuse(const QJsonObject &product)
{
    alert();
    if (SnackBarHost *host = SnackBarHost::of(this))
        host->clear();
    SnackBar bar;
    bar.text = kivo::tr(appState(), QStringLiteral("product_unavailable_for_cart"),
                        {{QStringLiteral("name"), jsonText(product, QStringLiteral("name"))}});
    bar.durationMs = kRefusalSnackMs;
    bar.floating = true;
    bar.background = theme::warning;
    bar.keepClear = m_wide ? m_checkout : m_reviewButton; // the sale goes on
    showSnackBar(this, bar);
}

void PosScreen::cartChanged()
{
    // Kept as it is now, for when the user leaves the page and comes back.
    holdPosSale(appState(), m_saleHolder, m_cart, m_productsById);
    m_model->cartChanged();
    m_cartPanel->refresh();
    refreshButtons();
    followSaleTotal();
    if (PosReviewSheet *sheet = reviewSheet())
        sheet->rebuild();
}

void PosScreen::refreshButtons()
{
    const double total = cartTotalNow();
    const double count = cartItemCount(m_cart);
    if (total != 0) {
        setButtonText(m_checkout, kivo::tr(appState(), QStringLiteral("checkout_with_total"), {{QStringLiteral("total"), money(total)}}));
        setButtonText(m_reviewButton, reviewButtonText(appState().languageProvider().state(), count, money(total)));
    } else {
        setButtonText(m_checkout, t("add_items_to_sell"));
        setButtonText(m_reviewButton, t("add_items_to_review_sale"));
    }
    if (m_checkingOut) {
        // The sale just confirmed is on its way: one confirmation, one sale.
        setButtonText(m_checkout, t("saving"));
        setButtonText(m_reviewButton, t("saving"));
    }
    m_checkout->setEnabled(total != 0 && !m_checkingOut);
    m_reviewButton->setEnabled(total != 0 && !m_checkingOut);
}

// ---- Scanning

QCoro::Task<void> PosScreen::scanBarcode()
{
    const ScreenGuard::Ticket ticket = pageTicket();
    AppState &state = appState();
    const std::optional<QString> text = co_await scanCode(state, this);
    if (!text || !ticket)
        co_return;
    co_await useScannedCode(*text);
}

QCoro::Task<void> PosScreen::useScannedCode(QString scanned, bool quietWhenUnknown)
{
    const ScreenGuard::Ticket ticket = pageTicket();
    AppState &state = appState();
    const QString code = normalizeScannedProductCode(scanned);
    if (code.isEmpty())
        co_return;
    // The search shows the code; a code typed by hand stays as typed until
    // it turns out to be a product's.
    if (!quietWhenUnknown)
        showCodeInSearch(code);
    const std::optional<QJsonObject> product = co_await findProductByScannedCode(state, code);
    if (!ticket || (quietWhenUnknown && !product))
        co_return;
    if (product) {
        addScannedProduct(code, *product);
        co_return;
    }
    showCodeInSearch(code);
    showQuery(code);
    alert();
    SnackBar bar;
    bar.text = kivo::tr(state, QStringLiteral("no_product_for_scanned_code"), {{QStringLiteral("code"), code}});
    bar.floating = true;
    bar.background = theme::warning;
    bar.keepClear = m_wide ? m_checkout : m_reviewButton; // the sale goes on
    showSnackBar(this, bar);
}

void PosScreen::showCodeInSearch(const QString &code)
{
    // Without a search of its own: the caller shows what the code finds.
    m_searchTimer->stop();
    m_searchQuiet = true;
    m_search->setText(code);
    m_searchQuiet = false;
}

void PosScreen::addScannedProduct(const QString &code, const QJsonObject &product)
{
    showCodeInSearch(code);
    showQuery(code);
    m_productsById.insert(posProductId(product), product);
    addProductToCart(product);
    // The next code or name replaces this one.
    m_search->selectAll();
}

QCoro::Task<void> PosScreen::enterOnSearch(QString text)
{
    // Enter in the search: a product's code adds that product; a name adds
    // the product the search leaves highlighted (the only one, or the first).
    const ScreenGuard::Ticket ticket = pageTicket();
    const QString query = text.trimmed();
    const QString code = normalizeScannedProductCode(text);
    std::optional<QJsonObject> product;
    if (!code.isEmpty())
        product = co_await findProductByScannedCode(appState(), code);
    if (!ticket)
        co_return;
    if (product) {
        addScannedProduct(code, *product);
        co_return;
    }
    if (m_search->text().trimmed() != query)
        co_return; // typed on meanwhile
    // The list as the search leaves it, without waiting for the search's delay.
    if (m_searchTimer->isActive()) {
        m_searchTimer->stop();
        runSearch();
    }
    const QModelIndex row = m_list->highlightedRow();
    if (!row.isValid())
        co_return;
    const QJsonObject chosen = row.data(PosProductModel::ProductRole).toJsonObject();
    // Only a name picks a product: a part of a code adds nothing.
    if (!jsonText(chosen, QStringLiteral("name")).contains(query, Qt::CaseInsensitive))
        co_return;
    addProductToCart(chosen);
    // The next name replaces this one.
    m_search->selectAll();
}

// ---- Pushing the queue

QCoro::Task<void> PosScreen::syncPendingSilently()
{
    co_await pushPosQueueQuietly(appState());
}

// ---- Checkout

SaleFigures PosScreen::figuresNow() const
{
    return saleFigures(cartTotalNow(), m_inputs.discount, m_inputs.received, m_inputs.category);
}

void PosScreen::followSaleTotal()
{
    m_inputs.received = receivedAmountText(m_inputs.received, m_inputs.receivedTyped, m_inputs.category, figuresNow().due);
}

QCoro::Task<void> PosScreen::checkout()
{
    const ScreenGuard::Ticket ticket = pageTicket();
    AppState &state = appState();
    if (reviewSheet() || m_checkingOut)
        co_return; // a review is open, or the last sale is still on its way
    const bool confirmed = co_await PosReviewSheet::review(this);
    if (!ticket)
        co_return;
    cartChanged();
    if (!confirmed)
        co_return;
    const std::vector<SaleLine> lines = saleLines(m_cart, m_productsById);
    if (lines.empty())
        co_return;
    const SaleFigures figures = figuresNow();
    if (figures.discountTooLarge) {
        showSnackBar(this, t("discount_cannot_be_more_than_the_sale_subtotal"));
        co_return;
    }
    if (figures.creditSale && (!m_inputs.savedCustomerId || m_inputs.savedCustomerId->trimmed().isEmpty())) {
        showSnackBar(this, t("choose_a_saved_customer_before_recording_a_debt_sale_add_them_under_customers_first"));
        co_return;
    }
    const QJsonObject payload = salePayload(lines, figures, m_inputs, offlineDeviceId(state));
    // The sale is the write road's from here: it is sent, or kept on the
    // device when the server cannot be reached, even if this page closes.
    OfflineSaleInput offline;
    offline.saleId = m_newId();
    offline.payload = payload;
    offline.lines = lines;
    offline.due = figures.due;
    offline.customerName = m_inputs.customerName;
    offline.productsById = m_productsById;
    ConfirmedWrite write = posSaleWrite(payload, std::move(offline));

    // One confirmation is one sale: Checkout waits, showing it, until the
    // sale is sent or kept.
    m_checkingOut = true;
    refreshButtons();
    QCoro::Task<WriteOutcome> writing = state.writes().run(std::move(write), watchedBy(ticket));
    const WriteOutcome outcome = co_await std::move(writing);
    if (!ticket)
        co_return;
    m_checkingOut = false;
    refreshButtons();
    co_await showSaleOutcome(outcome, valueNumber(payload.value(QStringLiteral("amount_paid"))) < figures.due,
                             figures.due);
}

QCoro::Task<void> PosScreen::showSaleOutcome(WriteOutcome outcome, bool keptOnCredit, double due)
{
    AppState &state = appState();
    if (showHeldNotice(this, outcome)) {
        // The sale waits for the owner: the cashier's part is done, and the
        // cart goes as after a sale, so that no further press sends it again.
        clearCompletedSale();
        co_return;
    }
    if (outcome.refused()) {
        showSnackBar(this, kivo::tr(state, QStringLiteral("sale_failed"),
                                    {{QStringLiteral("detail"), writeRefusedText(this, outcome)}}));
        co_return;
    }
    const ScreenGuard::Ticket ticket = pageTicket();
    SaleDone done;
    clearCompletedSale();
    if (outcome.kept()) {
        reload();
        done.receipt = outcome.keptValue;
        done.total = money(due);
        done.credit = keptOnCredit;
        done.message = kivo::tr(state, keptOnCredit ? QStringLiteral("offline_credit_sale_receipt_in_documents")
                                                    : QStringLiteral("offline_sale_receipt_in_documents"),
                                {{QStringLiteral("number"), done.receipt}})
                       + QStringLiteral("\n\n") + keptOnDeviceText(this);
    } else {
        const QJsonObject sale = outcome.answer();
        const QJsonValue debtId = sale.value(QStringLiteral("debt_id"));
        done.credit = !debtId.isUndefined() && !debtId.isNull();
        runInBackground(this, refreshStockAfterSale(), "reloading stock after a sale");
        done.receipt = valueText(sale.value(QStringLiteral("receipt_number")));
        done.total = money(valueNumber(sale.value(QStringLiteral("total"))));
        done.message = done.credit ? t("credit_sale_recorded_invoice_ready")
                                   : t("a_stamped_receipt_with_a_qr_code_has_been_saved");
    }
    co_await tellSaleDone(this, state, std::move(done), ticket);
}

QCoro::Task<void> PosScreen::refreshStockAfterSale()
{
    // The catalogue the list is read from still holds the stock from before
    // the sale: bring it up to date first, so the list shows the new stock.
    const ScreenGuard::Ticket ticket = pageTicket();
    AppState &state = appState();
    const std::optional<Session> &session = state.sessionProvider.state();
    if (session) {
        std::shared_ptr<HttpClient> client = state.api().shared_from_this();
        co_await refreshProductCatalogFromApi(&state, client, session->businessId, 500);
    }
    if (ticket)
        reload();
}

void PosScreen::clearCompletedSale()
{
    m_cart.clear();
    m_inputs.customerName.clear();
    m_inputs.customerPhone.clear();
    m_inputs.customerTaxNumber.clear();
    m_inputs.creditNote.clear();
    m_inputs.discount = QStringLiteral("0");
    m_inputs.received = QStringLiteral("0");
    m_inputs.receivedTyped = false;
    m_inputs.category = QStringLiteral("cash");
    m_inputs.savedCustomerId.reset();
    m_inputs.phoneFromPick = false;
    cartChanged();
    // The next sale starts from the search (a scanner types into it).
    m_search->setFocus(Qt::OtherFocusReason);
}

// ---- Opening it over another page

QCoro::Task<void> openPosScreen(QWidget *context, AppState &state, QString title)
{
    auto *screen = new PosScreen(state, true);
    co_await pushShellSubScreen(context, screen, title);
}

} // namespace kivo
