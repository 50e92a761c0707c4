#include "features/pos/PosScreen.h"
#include "core/PluralText.h"

#include "core/AppState.h"
#include "core/Async.h"
#include "core/Clock.h"
#include "core/Json.h"
#include "core/ListHelpers.h"
#include "core/Logging.h"
#include "core/Money.h"
#include "core/Preferences.h"
#include "core/TextLookup.h"
#include "features/documents/BillingDocumentsScreen.h"
#include "ui/BarcodeScannerScreen.h"
#include "net/ApiPaths.h"
#include "sync/OfflineSale.h"
#include "features/pos/PosProductList.h"
#include "features/pos/PosReviewSheet.h"
#include "ui/SavedCustomers.h"
#include "features/shell/ShellNavigation.h"
#include "net/ConnectionFailure.h"
#include "net/HttpClient.h"
#include "sync/BackgroundSync.h"
#include "sync/OfflineKit.h"
#include "sync/OfflineProducts.h"
#include "sync/OfflineStores.h"
#include "ui/AppComponents.h"
#include "ui/BottomSheet.h"
#include "ui/DialogService.h"
#include "ui/EditableQuantityField.h"
#include "ui/Icons.h"
#include "ui/LoadStateView.h"
#include "ui/PaymentMethodFields.h"
#include "ui/PickerSheet.h"
#include "ui/ScannerInput.h"
#include "ui/ServerText.h"
#include "ui/SnackBar.h"
#include "ui/Surface.h"
#include "ui/Theme.h"
#include "ui/UserAction.h"
#include "ui/ButtonText.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace kivo {

namespace {

constexpr int kWideFrom = 900;
constexpr qint64 kSearchDelayMs = 120;
constexpr qint64 kPushWaitMs = 4000;
constexpr qint64 kRefusalSnackMs = 1100;
constexpr int kPopularTimeoutMs = 5000;
constexpr int kTileMaxWidth = 168;
constexpr int kTileSpacing = 10;
constexpr double kTileAspect = 0.82;

QToolButton *iconButton(const QString &name, const QString &icon, const QString &tip, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setIcon(materialIcon(icon, colorScheme().onSurface, 22));
    button->setIconSize(QSize(22, 22));
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    return button;
}

// The best sellers of the business (GET "/api/v1/products/popular", 5 s
// time-outs); any failure gives none (logged): the products are then listed
// in name order without the heading.
QCoro::Task<QList<QJsonObject>> fetchBestSellers(AppState &state)
{
    try {
        const QueryParams query{{QStringLiteral("limit"), QStringLiteral("12")}};
        RequestOptions options;
        options.sendTimeoutMs = kPopularTimeoutMs;
        options.receiveTimeoutMs = kPopularTimeoutMs;
        const ApiResponse answer = co_await state.api().get(kPopularProductsPath, query, options);
        co_return asRows(answer.data);
    } catch (...) {
        qCInfo(lcUi, "best sellers not read: %s", qPrintable(failureText(std::current_exception())));
        co_return QList<QJsonObject>();
    }
}

// The shared push of the queue; a failure is nobody's concern here.
QCoro::Task<void> pushQuietly(QPointer<AppState> state)
{
    try {
        if (state && state->sessionProvider.state())
            co_await state->sync().pushPending();
    } catch (const std::exception &e) {
        qCInfo(lcUi, "point of sale push: %s", e.what());
    } catch (...) {
        qCInfo(lcUi, "point of sale push failed");
    }
}

// Shows the checkout key ("F12") at the far end of a button, as a keyboard
// shows it on a key.
void showKeyOnButton(QPushButton *button, const QString &name)
{
    auto *row = new QHBoxLayout(button);
    row->setContentsMargins(12, 0, 12, 0);
    row->addStretch(1);
    QLabel *key = roleLabel(QStringLiteral("F12"), TextRole::Caption, button, colorScheme().onPrimary);
    key->setObjectName(name);
    key->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(key, 0, Qt::AlignVCenter);
}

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

    if (m_pushed) {
        m_toolbarToggle = iconButton(QStringLiteral("posToolbarViewToggle"), QStringLiteral("grid_view"),
                                     t("grid_view"), this);
        connect(m_toolbarToggle, &QToolButton::clicked, this, &PosScreen::toggleViewMode);
        addToolbarWidget(m_toolbarToggle);
        watchRevision(state.syncRevisionProvider);
    }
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
    refreshCartPanel();
    refreshButtons();
}

PosScreen::~PosScreen()
{
    if (m_sheet)
        BottomSheet::close(m_sheet, QVariant(false));
}

PosReviewSheet *PosScreen::reviewSheet() const
{
    return m_sheet.data();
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
    m_clearSearch = iconButton(QStringLiteral("posClearSearch"), QStringLiteral("close"), t("clear_search"), pane);
    connect(m_clearSearch, &QToolButton::clicked, this, &PosScreen::clearSearch);
    searchRow->addWidget(m_clearSearch);
    m_viewToggle = iconButton(QStringLiteral("posViewToggle"), QStringLiteral("grid_view"), t("grid_view"), pane);
    connect(m_viewToggle, &QToolButton::clicked, this, &PosScreen::toggleViewMode);
    searchRow->addWidget(m_viewToggle);
    auto *scan = iconButton(QStringLiteral("posScanButton"), QStringLiteral("qr_code_scanner"),
                            t("scan_product_barcode_or_qr_code"), pane);
    connect(scan, &QToolButton::clicked, this, [this] { runAction(this, scanBarcode()); });
    searchRow->addWidget(scan);
    layout->addLayout(searchRow);

    // The narrow layout's banner when nothing shown can be sold.
    auto *banner = new Surface(pane);
    banner->setObjectName(QStringLiteral("posNoStockBanner"));
    banner->setRadius(12);
    banner->setFill(withOpacity(colorScheme().error, 0.12));
    auto *bannerLayout = new QHBoxLayout(banner);
    bannerLayout->setContentsMargins(12, 10, 12, 10);
    auto *bannerIcon = new QLabel(banner);
    bannerIcon->setPixmap(materialIconPixmap(QStringLiteral("inventory_2"), 24, colorScheme().error));
    bannerLayout->addWidget(bannerIcon, 0, Qt::AlignTop);
    auto *bannerText = new QVBoxLayout();
    QLabel *bannerTitle = roleLabel(kivo::tr(appState(), QStringLiteral("no_rezor_yet_add_rezor_before_selling_these_products")),
                                    TextRole::Body, banner);
    bannerTitle->setWordWrap(true);
    bannerText->addWidget(bannerTitle);
    QLabel *bannerLine = roleLabel(t("open_services_manage_products_or_sell_a_service_from_sell_instead"),
                                   TextRole::Caption, banner);
    bannerLine->setWordWrap(true);
    bannerText->addWidget(bannerLine);
    bannerLayout->addLayout(bannerText, 1);
    m_noStockBanner = banner;
    banner->setVisible(false);
    layout->addWidget(banner);

    m_bestHeading = roleLabel(t("best_sellers"), TextRole::Subtitle, pane);
    m_bestHeading->setObjectName(QStringLiteral("posBestSellersHeading"));
    m_bestHeading->setVisible(false);
    layout->addWidget(m_bestHeading);

    m_model = new PosProductModel([this](const QString &id) { return m_cart.quantity(id); },
                                  [this](double amount) { return money(amount); }, this);
    m_model->setTexts(kivo::tr(appState(), QStringLiteral("rezor")), kivo::tr(appState(), QStringLiteral("out_of_rezor")),
                      t("popular"));
    m_list = new QListView(pane);
    m_list->setObjectName(QStringLiteral("posProductList"));
    m_list->setModel(m_model);
    m_delegate = new PosProductDelegate(m_list);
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
    m_list->setItemDelegate(m_delegate);
    m_list->installEventFilter(this);
    connect(m_search, &QLineEdit::textChanged, m_list->viewport(), qOverload<>(&QWidget::update));
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setUniformItemSizes(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    // Rows and tiles take the width the pane gives them: never a sideways scroll.
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setResizeMode(QListView::Adjust);
    m_list->viewport()->setAutoFillBackground(false);
    // The products, or why there are none (no products, or none matching
    // the search, with a button that clears it); the cart stays beside them.
    m_productArea = new LoadStateView(m_list, QStringLiteral("posProducts"), pane);
    connect(m_productArea, &LoadStateView::emptyActionTriggered, this, &PosScreen::clearSearch);
    layout->addWidget(m_productArea, 1);

    m_reviewButton = makeFilledButton(QString(), pane, QStringLiteral("shopping_cart_checkout"));
    m_reviewButton->setObjectName(QStringLiteral("posReviewButton"));
    m_reviewButton->setMinimumHeight(52);
    showKeyOnButton(m_reviewButton, QStringLiteral("posReviewKeys"));
    connect(m_reviewButton, &QPushButton::clicked, this, [this] { runAction(this, checkout()); });
    layout->addWidget(m_reviewButton);
    return pane;
}

QWidget *PosScreen::buildCartPanel()
{
    m_cartPanel = new QWidget(contentArea());
    m_cartPanel->setObjectName(QStringLiteral("posCartPanel"));
    auto *layout = new QVBoxLayout(m_cartPanel);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(8);
    auto *heading = new QHBoxLayout();
    auto *icon = new QLabel(m_cartPanel);
    icon->setPixmap(materialIconPixmap(QStringLiteral("shopping_cart"), 22, colorScheme().primary));
    heading->addWidget(icon);
    heading->addWidget(roleLabel(t("current_sale"), TextRole::Subtitle, m_cartPanel), 1);
    m_cartCount = roleLabel(QString(), TextRole::Caption, m_cartPanel);
    m_cartCount->setObjectName(QStringLiteral("posCartCount"));
    heading->addWidget(m_cartCount);
    layout->addLayout(heading);

    auto *scroll = new QScrollArea(m_cartPanel);
    scroll->setObjectName(QStringLiteral("posCartScroll"));
    m_cartScroll = scroll;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_cartLines = new QWidget(scroll);
    m_cartLines->setObjectName(QStringLiteral("posCartLines"));
    m_cartLinesLayout = new QVBoxLayout(m_cartLines);
    m_cartLinesLayout->setContentsMargins(0, 0, 0, 0);
    m_cartLinesLayout->setSpacing(6);
    m_cartEmpty = roleLabel(t("tap_products_to_add"), TextRole::Body, m_cartLines);
    m_cartEmpty->setObjectName(QStringLiteral("posCartEmpty"));
    m_cartEmpty->setAlignment(Qt::AlignCenter);
    m_cartLinesLayout->addWidget(m_cartEmpty);
    m_cartLinesLayout->addStretch(1);
    scroll->setWidget(m_cartLines);
    layout->addWidget(scroll, 1);

    m_cartTotal = roleLabel(QString(), TextRole::Money, m_cartPanel);
    m_cartTotal->setObjectName(QStringLiteral("posCartTotal"));
    m_cartTotal->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_cartTotal);
    m_checkout = makeFilledButton(QString(), m_cartPanel, QStringLiteral("shopping_cart_checkout"));
    m_checkout->setObjectName(QStringLiteral("posCheckoutButton"));
    m_checkout->setMinimumHeight(52);
    connect(m_checkout, &QPushButton::clicked, this, [this] { runAction(this, checkout()); });
    // The cashier's keys for checkout: F12, shown on the button, and
    // Ctrl+Enter, named in its tooltip.
    const QKeySequence checkoutKeys(Qt::CTRL | Qt::Key_Return);
    for (const QKeySequence &keys : {QKeySequence(Qt::Key_F12), checkoutKeys, QKeySequence(Qt::CTRL | Qt::Key_Enter)}) {
        auto *checkoutShortcut = new QShortcut(keys, this);
        checkoutShortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(checkoutShortcut, &QShortcut::activated, this, [this] {
            QPushButton *button = m_wide ? m_checkout : m_reviewButton;
            if (button->isEnabled())
                button->click();
        });
    }
    showKeyOnButton(m_checkout, QStringLiteral("posCheckoutKeys"));
    m_checkout->setToolTip(kivo::tr(appState(), QStringLiteral("checkout_shortcut_tooltip"),
                                    {{QStringLiteral("shortcut"), checkoutKeys.toString(QKeySequence::NativeText)}}));
    layout->addWidget(m_checkout);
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
    if (m_grid) {
        const int available = std::max(kTileMaxWidth, m_list->viewport()->width());
        const int columns = std::max(1, (available + kTileSpacing + kTileMaxWidth - 1) / (kTileMaxWidth + kTileSpacing));
        const int tileWidth = std::min(kTileMaxWidth, (available - kTileSpacing * (columns - 1)) / columns);
        const QSize tile(tileWidth, static_cast<int>(tileWidth / kTileAspect));
        m_delegate->setTileSize(tile);
        m_list->setGridSize(tile + QSize(kTileSpacing, kTileSpacing));
    }
}

void PosScreen::applyViewMode()
{
    m_delegate->setGrid(m_grid);
    if (m_grid) {
        m_list->setViewMode(QListView::IconMode);
        m_list->setMovement(QListView::Static);
        m_list->setResizeMode(QListView::Adjust);
        m_list->setWrapping(true);
    } else {
        m_list->setViewMode(QListView::ListMode);
        m_list->setGridSize(QSize());
        m_list->setWrapping(false);
    }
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

QList<QJsonObject> PosScreen::shownProducts() const
{
    return m_model->rows();
}

QCoro::Task<void> PosScreen::load()
{
    const ScreenGuard::Ticket ticket = loadTicket();
    AppState &state = appState();
    const QString query = std::exchange(m_nextQuery, QString());
    if (!query.isEmpty() && !m_whole.isEmpty()) {
        showList(m_index.filter(query));
        co_return;
    }
    if (!query.isEmpty()) {
        // A search before any whole list was loaded asks for the matches.
        const QList<QJsonObject> found = co_await loadProductsForOfflineUse(state, query);
        if (!ticket)
            co_return;
        for (const QJsonObject &product : found)
            m_productsById.insert(posProductId(product), product);
        showList(found);
        co_return;
    }
    const QList<QJsonObject> best = co_await fetchBestSellers(state);
    if (!ticket)
        co_return;
    const QList<QJsonObject> list = co_await loadProductsForOfflineUse(state);
    if (!ticket)
        co_return;
    m_bestSellers = best;
    m_whole = list;
    m_index.reset(list);
    for (const QJsonObject &product : list)
        m_productsById.insert(posProductId(product), product);
    // What the search field holds stays applied to the new list.
    showList(m_index.filter(m_search->text()));
    if (m_sheet)
        m_sheet->rebuild();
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
    showSnackBar(this, bar);
}

void PosScreen::cartChanged()
{
    m_model->cartChanged();
    refreshCartPanel();
    refreshButtons();
    if (m_sheet)
        m_sheet->rebuild();
}

PosScreen::CartLineWidgets PosScreen::buildCartLine(const QString &id)
{
    CartLineWidgets widgets;
    auto *line = new QWidget(m_cartLines);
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
    auto *minus = iconButton(QStringLiteral("posLineMinus_") + id, QStringLiteral("remove_circle_outline"), t("reduce"), line);
    connect(minus, &QToolButton::clicked, this, [this, id] { minusOne(id); });
    row->addWidget(minus);
    auto *quantity = static_cast<EditableQuantityField *>(makeQuantityEditor(line, id));
    quantity->setObjectName(QStringLiteral("posLineQuantity_") + id);
    row->addWidget(quantity);
    auto *plus = iconButton(QStringLiteral("posLinePlus_") + id, QStringLiteral("add_circle_outline"), t("add"), line);
    connect(plus, &QToolButton::clicked, this, [this, id] { plusOne(id); });
    row->addWidget(plus);
    widgets.line = line;
    widgets.name = name;
    widgets.price = price;
    widgets.quantity = quantity;
    widgets.minus = minus;
    widgets.plus = plus;
    return widgets;
}

void PosScreen::refreshCartPanel()
{
    const QStringList ids = cartLineIds(m_cart);
    if (ids != m_panelLineIds) {
        // Each line keeps its own widgets, held by pointer: a line that
        // stays is moved into place, a new one is built, a line that left
        // the cart goes (later, never inside its own signal) and gives up
        // its names at once, so that nothing finds it any more.
        for (auto it = m_cartLineWidgets.begin(); it != m_cartLineWidgets.end();) {
            if (ids.contains(it.key())) {
                ++it;
                continue;
            }
            QWidget *line = it->line;
            m_cartLinesLayout->removeWidget(line);
            line->hide();
            line->setObjectName(QString());
            for (QObject *child : line->findChildren<QObject *>())
                child->setObjectName(QString());
            line->deleteLater();
            it = m_cartLineWidgets.erase(it);
        }
        int at = 0;
        for (const QString &id : ids) {
            auto found = m_cartLineWidgets.find(id);
            if (found == m_cartLineWidgets.end())
                found = m_cartLineWidgets.insert(id, buildCartLine(id));
            else
                m_cartLinesLayout->removeWidget(found->line);
            m_cartLinesLayout->insertWidget(at++, found->line);
        }
        m_panelLineIds = ids;
        // Tab goes through the lines in their order, then to Checkout.
        QWidget *previous = m_cartScroll;
        for (const QString &id : ids) {
            const CartLineWidgets &widgets = m_cartLineWidgets[id];
            for (QWidget *stop : {static_cast<QWidget *>(widgets.minus), static_cast<QWidget *>(widgets.quantity->lineEdit()),
                                  static_cast<QWidget *>(widgets.plus)}) {
                QWidget::setTabOrder(previous, stop);
                previous = stop;
            }
        }
        QWidget::setTabOrder(previous, m_checkout);
    }
    for (const QString &id : ids) {
        const CartLineWidgets &widgets = m_cartLineWidgets[id];
        const QJsonObject product = m_productsById.value(id);
        const double quantity = m_cart.quantity(id);
        const double stock = posProductStock(product);
        const QString name = jsonText(product, QStringLiteral("name"));
        setServerText(widgets.name, name.isEmpty() ? t("product") : name);
        widgets.price->setText(money(posProductPrice(product)) + QStringLiteral(" \u00d7 ") + posQuantityText(quantity));
        widgets.quantity->setMaximum(stock);
        widgets.quantity->setValue(quantity);
        widgets.minus->setEnabled(quantity != 0);
        widgets.plus->setEnabled(plusEnabled(quantity, stock));
    }
    m_cartEmpty->setVisible(ids.isEmpty());
    const QString count = cartHeadingCount(cartItemCount(m_cart));
    m_cartCount->setText(count.isEmpty() ? QString() : trCount(appState(), QStringLiteral("sale_items_count"), count));
    m_cartTotal->setText(money(cartTotalNow()));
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
    // The search shows the code (without a search of its own); a code typed
    // by hand stays as typed until it turns out to be a product's.
    const auto showCode = [this, code] {
        m_searchTimer->stop();
        m_searchQuiet = true;
        m_search->setText(code);
        m_searchQuiet = false;
    };
    if (!quietWhenUnknown)
        showCode();
    const std::optional<QJsonObject> product = co_await findProductByScannedCode(state, code);
    if (!ticket || (quietWhenUnknown && !product))
        co_return;
    showCode();
    showQuery(code);
    if (product) {
        m_productsById.insert(posProductId(*product), *product);
        addProductToCart(*product);
        // The next code or name replaces this one.
        m_search->selectAll();
        co_return;
    }
    alert();
    SnackBar bar;
    bar.text = kivo::tr(state, QStringLiteral("no_product_for_scanned_code"), {{QStringLiteral("code"), code}});
    bar.floating = true;
    bar.background = theme::warning;
    showSnackBar(this, bar);
}

QModelIndex PosScreen::highlightedRow() const
{
    const QModelIndex current = m_list->currentIndex();
    if (current.isValid())
        return current;
    return m_model->rowCount() > 0 ? m_model->index(0) : QModelIndex();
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
        m_searchTimer->stop();
        m_searchQuiet = true;
        m_search->setText(code);
        m_searchQuiet = false;
        showQuery(code);
        m_productsById.insert(posProductId(*product), *product);
        addProductToCart(*product);
        m_search->selectAll();
        co_return;
    }
    if (m_search->text().trimmed() != query)
        co_return; // typed on meanwhile
    // The list as the search leaves it, without waiting for the search's delay.
    if (m_searchTimer->isActive()) {
        m_searchTimer->stop();
        runSearch();
    }
    const QModelIndex row = highlightedRow();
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

bool PosScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_list && event->type() == QEvent::FocusIn && !m_list->currentIndex().isValid()
        && m_model->rowCount() > 0) {
        m_list->setCurrentIndex(m_model->index(0));
    }
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (enter && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            // Enter on a product adds one, as a tap on its row does.
            const QModelIndex row = m_list->currentIndex();
            if (row.isValid())
                addProductToCart(row.data(PosProductModel::ProductRole).toJsonObject());
            return true;
        }
    }
    return ShellPage::eventFilter(watched, event);
}

// ---- Pushing the queue

QCoro::Task<void> PosScreen::syncPendingSilently()
{
    QPointer<AppState> state(&appState());
    co_await pushQuietly(state);
}

// ---- Checkout

SaleFigures PosScreen::figuresNow() const
{
    return saleFigures(cartTotalNow(), m_inputs.discount, m_inputs.received, m_inputs.category);
}

QCoro::Task<bool> PosScreen::reviewCart()
{
    const ScreenGuard::Ticket ticket = pageTicket();
    AppState &state = appState();
    const PaymentMethodConfig methods = co_await loadPaymentConfig(state);
    if (!ticket)
        co_return false;
    m_inputs.methods = methods;
    if (!enabledPaymentCategories().contains(m_inputs.category))
        m_inputs.category.clear();
    if (!m_inputs.provider || !m_inputs.methods.providers(m_inputs.category).contains(*m_inputs.provider))
        m_inputs.provider = defaultProviderFor(m_inputs.methods, m_inputs.category);
    const QString received = m_inputs.received.trimmed();
    if (received.isEmpty() || received == QLatin1String("0"))
        m_inputs.received = posPlainAmountText(figuresNow().due);

    auto *sheet = new PosReviewSheet(this);
    m_sheet = sheet;
    BottomSheetOptions options;
    options.heightFraction = 0.92;
    const QVariant result = co_await BottomSheet::open(this, sheet, options);
    if (!ticket)
        co_return false;
    m_sheet = nullptr;
    co_return result.toBool();
}

QCoro::Task<void> PosScreen::checkout()
{
    const ScreenGuard::Ticket ticket = pageTicket();
    AppState &state = appState();
    if (m_sheet || m_checkingOut)
        co_return; // a review is open, or the last sale is still on its way
    const bool confirmed = co_await reviewCart();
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
    SaleInputs inputs;
    inputs.customerName = m_inputs.customerName;
    inputs.customerPhone = m_inputs.customerPhone;
    inputs.customerTaxNumber = m_inputs.customerTaxNumber;
    inputs.creditNote = m_inputs.creditNote;
    inputs.category = m_inputs.category;
    inputs.provider = m_inputs.provider;
    inputs.savedCustomerId = m_inputs.savedCustomerId;
    inputs.promisedDate = m_inputs.promisedDate;
    const QJsonObject payload = salePayload(lines, figures, inputs, offlineDeviceId(state));

    // The sale is the write road's from here: it is sent, or kept on the
    // device when the server cannot be reached, even if this page closes.
    OfflineSaleInput offline;
    offline.saleId = m_newId();
    offline.payload = payload;
    offline.lines = lines;
    offline.due = figures.due;
    offline.customerName = m_inputs.customerName;
    offline.productsById = m_productsById;
    ConfirmedWrite write;
    // One id for this confirmation: the online request's Idempotency-Key and,
    // when the sale falls back to the queue, the queued operation's id.
    write.operationId = newOperationId();
    write.path = kSalesPath;
    write.body = ApiBody(payload);
    // Sales made offline go up before this one.
    write.pushQueueFirstMs = kPushWaitMs;
    write.keep = [offline](DeviceKeep &keep) { return keepOfflineSale(keep, offline); };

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
    if (showHeldNotice(this, outcome))
        co_return;
    if (outcome.refused()) {
        showSnackBar(this, kivo::tr(state, QStringLiteral("sale_failed"), {{QStringLiteral("detail"), apiFailureDetail(outcome.failure)}}));
        co_return;
    }
    if (outcome.kept()) {
        co_await showKeptSale(outcome.keptValue, valueNumber(payload.value(QStringLiteral("amount_paid"))) < figures.due,
                              figures.due);
        co_return;
    }

    const QJsonObject sale = outcome.answer();
    const QJsonValue debtId = sale.value(QStringLiteral("debt_id"));
    const bool credit = !debtId.isUndefined() && !debtId.isNull();
    clearCompletedSale();
    runInBackground(this, refreshStockAfterSale(), "reloading stock after a sale");
    SnackBar done;
    done.text = kivo::tr(state, QStringLiteral("sale_completed_receipt_total"),
                         {{QStringLiteral("receipt"), valueText(sale.value(QStringLiteral("receipt_number")))},
                          {QStringLiteral("total"), money(valueNumber(sale.value(QStringLiteral("total"))))}});
    done.background = theme::success;
    showSnackBar(this, done);
    ConfirmRequest dialog;
    dialog.title = credit ? t("credit_sale_recorded") : t("sale_completed");
    dialog.success = true;
    dialog.message = credit ? t("credit_sale_recorded_invoice_ready") : t("a_stamped_receipt_with_a_qr_code_has_been_saved");
    dialog.confirmLabel = t("get_receipt");
    dialog.cancelLabel = t("done");
    const bool getReceipt = co_await DialogService::of(this).confirm(this, dialog);
    if (getReceipt && ticket)
        co_await openPushedBillingDocuments(this, state);
}

QCoro::Task<void> PosScreen::showKeptSale(QString number, bool credit, double due)
{
    const ScreenGuard::Ticket ticket = pageTicket();
    AppState &state = appState();
    clearCompletedSale();
    reload();
    SnackBar done;
    done.text = kivo::tr(state, QStringLiteral("sale_completed_receipt_total"),
                         {{QStringLiteral("receipt"), number}, {QStringLiteral("total"), money(due)}});
    done.background = theme::success;
    showSnackBar(this, done);
    ConfirmRequest dialog;
    dialog.title = credit ? t("credit_sale_recorded") : t("sale_completed");
    dialog.success = true;
    dialog.message = kivo::tr(state, credit ? QStringLiteral("offline_credit_sale_receipt_in_documents")
                                            : QStringLiteral("offline_sale_receipt_in_documents"),
                              {{QStringLiteral("number"), number}});
    dialog.confirmLabel = t("get_receipt");
    dialog.cancelLabel = t("done");
    const bool getReceipt = co_await DialogService::of(this).confirm(this, dialog);
    if (getReceipt && ticket)
        co_await openPushedBillingDocuments(this, state);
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
    m_inputs.category = QStringLiteral("cash");
    m_inputs.savedCustomerId.reset();
    m_inputs.phoneFromPick = false;
    cartChanged();
    // The next sale starts from the search (a scanner types into it).
    m_search->setFocus(Qt::OtherFocusReason);
}

// ---- Saved customers

QCoro::Task<void> PosScreen::pickSavedCustomer()
{
    const ScreenGuard::Ticket ticket = pageTicket();
    const QList<QJsonObject> rows = co_await loadSavedCustomers(appState());
    if (!ticket)
        co_return;
    if (rows.isEmpty()) {
        showSnackBar(this, t("no_saved_customers_yet_add_one_under_customers_first_then_use_credit_pay_later"));
        co_return;
    }
    const std::optional<QJsonObject> chosen = co_await chooseSavedCustomer(
        this, QStringLiteral("posCustomerPicker"), t("choose_saved_customer"), t("search_customers"), rows);
    if (!chosen || !ticket)
        co_return;
    applyPickedCustomer(*chosen);
}

void PosScreen::applyPickedCustomer(const QJsonObject &customer)
{
    m_inputs.savedCustomerId = valueText(customer.value(QStringLiteral("id")));
    m_inputs.customerName = jsonText(customer, QStringLiteral("name"));
    const PickedPhone phone = phoneAfterPick(customer, m_inputs.customerPhone, m_inputs.phoneFromPick);
    m_inputs.customerPhone = phone.phone;
    m_inputs.phoneFromPick = phone.fromPick;
    if (m_sheet)
        m_sheet->loadInputs();
}

// ---- Opening it over another page

QCoro::Task<void> openPosScreen(QWidget *context, AppState &state, QString title)
{
    auto *screen = new PosScreen(state, true);
    co_await pushShellSubScreen(context, screen, title);
}

} // namespace kivo
