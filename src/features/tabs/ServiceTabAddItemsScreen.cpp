#include "features/tabs/ServiceTabAddItemsScreen.h"

#include "core/AppState.h"
#include "core/Async.h"
#include "core/Clock.h"
#include "core/Json.h"
#include "core/Logging.h"
#include "core/Money.h"
#include "core/TextLookup.h"
#include "ui/ScannerInput.h"
#include "ui/CodeScanSource.h"
#include "features/pos/PosProductList.h"
#include "features/tabs/ServiceTabRules.h"
#include "features/tabs/ServiceTabServices.h"
#include "net/ApiPaths.h"
#include "net/ConnectionFailure.h"
#include "net/HttpClient.h"
#include "sync/OfflineKit.h"
#include "sync/OfflineProducts.h"
#include "sync/OfflineServiceTabs.h"
#include "sync/OfflineTabWrites.h"
#include "sync/WriteRoad.h"
#include "ui/EditableQuantityField.h"
#include "ui/Icons.h"
#include "ui/PageStack.h"
#include "ui/SnackBar.h"
#include "ui/Surface.h"
#include "ui/Theme.h"
#include "ui/UserAction.h"
#include "ui/ButtonText.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace kivo {

namespace {

constexpr qint64 kMessageMs = 4000;

// The text of a write that was neither sent nor kept: signed out, nowhere to
// keep it; otherwise what failed.
QString notSavedText(AppState &state, std::exception_ptr failure)
{
    try {
        if (failure)
            std::rethrow_exception(failure);
    } catch (const OfflineSessionError &) {
        return kivo::tr(state, QStringLiteral("sign_in_once_while_online_first"));
    } catch (...) {
        // Any other failure is told as an action's failure below.
    }
    return actionErrorText(failure);
}

// What became of one add-items confirmation: the lines' creation and, at
// the counter's own tables, the giving of the created lines that wait.
struct TabItemsWritten {
    WriteOutcome created;
    std::optional<WriteOutcome> given;
};

// Both writes of the confirmation, on the write road; touches no page, so it
// ends even when the page closed. The giving goes under the session of the
// creation and is never followed by a second creation: the lines exist on
// the server from the moment it answered.
QCoro::Task<TabItemsWritten> writeTabItems(AppState &state, TabLinesAdded added, WriteWatcher watched)
{
    ConfirmedWrite create;
    // The lines are created once: the key names the creation for the server
    // and becomes the queued operation's id when it is kept.
    create.operationId = newUuidV4();
    create.path = serviceTabLinesPath(added.tabId);
    create.body = ApiBody(added.body);
    nameLostAnswer(create, QStringLiteral("lost_answer_table_items"));
    create.keep = [added](DeviceKeep &keep) {
        keepTabLinesAdded(keep, added);
        return QString();
    };
    TabItemsWritten written;
    QCoro::Task<WriteOutcome> creating = state.writes().run(std::move(create), watched);
    written.created = co_await std::move(creating);
    if (!written.created.sent() || !added.itemsAlreadyGiven || !written.created.response.data.isObject())
        co_return written;
    const QStringList pending = createdPendingLineIds(written.created.response.data);
    if (pending.isEmpty())
        co_return written;

    CreatedLinesGiven given;
    given.tabId = added.tabId;
    given.createdAnswer = written.created.response.data;
    given.lineIds = pending;
    given.intent = added.intent;
    ConfirmedWrite give;
    give.operationId = newUuidV4();
    give.path = kServiceTabMarkGivenPath;
    give.body = ApiBody(QJsonObject{{QStringLiteral("line_ids"), QJsonArray::fromStringList(pending)}});
    nameLostAnswer(give, QStringLiteral("lost_answer_table_items"));
    give.keep = [given](DeviceKeep &keep) {
        keepCreatedLinesGiven(keep, given);
        return QString();
    };
    give.scope = written.created.scope;
    give.client = written.created.client;
    QCoro::Task<WriteOutcome> giving = state.writes().run(std::move(give), watched);
    const WriteOutcome gaveOutcome = co_await std::move(giving);
    written.given = gaveOutcome;
    co_return written;
}

// The products of the add-items screen: the point of sale's rows without
// stock: every product can be added, whatever it holds, and the line under
// the name is its price.
class TabProductModel : public PosProductModel {
public:
    using PosProductModel::PosProductModel;

    QVariant data(const QModelIndex &index, int role) const override
    {
        switch (role) {
        case OutOfStockRole:
        case BestSellerRole:
            return false;
        case PlusEnabledRole:
            return index.isValid();
        case Qt::DisplayRole:
        case NameRole: {
            const QString name = PosProductModel::data(index, NameRole).toString();
            return name.isEmpty() ? QStringLiteral("Product") : name;
        }
        case LineRole:
            return PosProductModel::data(index, PriceRole);
        default:
            return PosProductModel::data(index, role);
        }
    }
};

QString productIdOf(const QJsonObject &product) { return valueText(product.value(QStringLiteral("id"))); }

} // namespace

ServiceTabAddItemsScreen::ServiceTabAddItemsScreen(AppState &state, QString tabId, bool itemsAlreadyGiven, QWidget *parent)
    : ShellPage(state, parent), m_tabId(std::move(tabId)), m_itemsAlreadyGiven(itemsAlreadyGiven)
{
    setObjectName(QStringLiteral("ServiceTabAddItemsScreen"));
    const auto t = [&state](const QString &key) { return kivo::tr(state, key); };

    auto *scan = new QToolButton(this);
    scan->setObjectName(QStringLiteral("addItemsScanButton"));
    scan->setIcon(materialIcon(QStringLiteral("qr_code_scanner"), colorScheme().resolvedOnSurfaceVariant(), 22));
    scan->setToolTip(t(QStringLiteral("scan_barcode")));
    scan->setAutoRaise(true);
    connect(scan, &QToolButton::clicked, this, [this] { runAction(this, scanBarcode()); });
    addToolbarWidget(scan);

    // The band and the search stay above the products in every state, so a
    // search that found nothing can be changed.
    setHeader(buildTop());
    setFailureTexts(t(QStringLiteral("could_not_load_products")));

    // Nothing found: clear the search, or with no search load again.
    connect(this, &ShellPage::emptyActionTriggered, this, [this] {
        if (m_search->text().trimmed().isEmpty()) {
            reloadProducts(QString());
            return;
        }
        const QSignalBlocker quiet(m_search);
        m_search->clear();
        reloadProducts(QString());
    });

    contentLayout()->addWidget(buildProductList(), 1);
    // The cart's button stays under the products in every state.
    setFooter(buildFooter());

    connect(&state.currencyProvider, &CurrencyController::changed, this, [this] { cartChanged(); });
    refreshSubmitButton();
}

// The subtitle, the band and the search field.
QWidget *ServiceTabAddItemsScreen::buildTop()
{
    AppState &state = appState();
    const auto t = [&state](const QString &key) { return kivo::tr(state, key); };
    auto *top = new QWidget(this);
    auto *topLayout = new QVBoxLayout(top);
    topLayout->setContentsMargins(0, 0, 0, 0);
    QLabel *subtitle = roleLabel(t(QStringLiteral("pick_products_for_this_table")), TextRole::Caption, top);
    subtitle->setObjectName(QStringLiteral("addItemsSubtitle"));
    subtitle->setContentsMargins(16, 4, 16, 0);
    topLayout->addWidget(subtitle);

    // The same mint as the table's lock chip.
    auto *band = new Surface(top);
    band->setObjectName(QStringLiteral("addItemsBand"));
    band->setFill(theme::tabLockedChip);
    auto *bandLayout = new QHBoxLayout(band);
    bandLayout->setContentsMargins(16, 10, 16, 10);
    QLabel *bandText = roleLabel(t(QStringLiteral("add_items_pick_products_for_this_table")), TextRole::Body, band);
    bandText->setObjectName(QStringLiteral("addItemsBandText"));
    applyTextRole(bandText, TextRole::Label);
    bandLayout->addWidget(bandText, 1);
    topLayout->addWidget(band);

    m_search = new QLineEdit(top);
    m_search->setObjectName(QStringLiteral("addItemsSearch"));
    m_search->setPlaceholderText(t(QStringLiteral("search_or_scan_products")));
    m_search->addAction(materialIcon(QStringLiteral("search"), colorScheme().resolvedOnSurfaceVariant(), 20),
                        QLineEdit::LeadingPosition);
    m_search->setClearButtonEnabled(true);
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) { reloadProducts(text); });
    // A handheld scanner types into the search and presses Enter: a detection.
    acceptScannerInput(state, m_search, this, [this](const QString &code) { runAction(this, useScannedCode(code)); });
    auto *searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(16, 8, 16, 4);
    searchRow->addWidget(m_search);
    topLayout->addLayout(searchRow);
    return top;
}

// The products, painted with their quantity controls; a tile adds one.
QListView *ServiceTabAddItemsScreen::buildProductList()
{
    m_model = new TabProductModel([this](const QString &id) { return m_cart.quantity(id); },
                                  [this](double amount) { return formatMoney(appState().currencyProvider.code(), amount); },
                                  this);
    m_list = new QListView(contentArea());
    m_list->setObjectName(QStringLiteral("addItemsProductList"));
    m_list->setModel(m_model);
    m_delegate = new PosProductDelegate(m_list);
    m_delegate->onControl = [this](const QModelIndex &index, PosProductDelegate::Control control) {
        const QString id = index.data(PosProductModel::IdRole).toString();
        switch (control) {
        case PosProductDelegate::Control::Minus:
            m_cart.minusOne(id);
            cartChanged();
            break;
        case PosProductDelegate::Control::Plus:
        case PosProductDelegate::Control::Tile:
            setQuantity(id, m_cart.quantity(id) + 1);
            break;
        case PosProductDelegate::Control::Quantity:
            if (m_cart.quantity(id) > 0)
                m_list->edit(index);
            break;
        case PosProductDelegate::Control::None:
            break;
        }
    };
    m_delegate->makeQuantityEditor = [this](QWidget *parent, const QModelIndex &index) {
        return makeQuantityEditor(parent, index.data(PosProductModel::IdRole).toString());
    };
    m_list->setItemDelegate(m_delegate);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setUniformItemSizes(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    return m_list;
}

// The bar under the products with the button that adds the cart to the table.
QWidget *ServiceTabAddItemsScreen::buildFooter()
{
    auto *bottom = new QWidget(this);
    auto *bottomLayout = new QHBoxLayout(bottom);
    bottomLayout->setContentsMargins(16, 8, 16, 12);
    m_submit = makeFilledButton(QString(), bottom);
    m_submit->setObjectName(QStringLiteral("addItemsSubmitButton"));
    connect(m_submit, &QPushButton::clicked, this, [this] { runAction(this, submit()); });
    bottomLayout->addWidget(m_submit);
    return bottom;
}

double ServiceTabAddItemsScreen::cartTotal() const { return tabCartTotal(m_cart, m_known); }

void ServiceTabAddItemsScreen::reloadProducts(const QString &query)
{
    m_query = query;
    reload();
}

QCoro::Task<void> ServiceTabAddItemsScreen::load()
{
    const ScreenGuard::Ticket ticket = loadTicket();
    AppState &state = appState();
    const QString query = m_query;
    m_productsLoading = true;
    refreshSubmitButton();
    QList<QJsonObject> products;
    std::exception_ptr failure;
    try {
        const QList<QJsonObject> loaded = co_await loadProductsForOfflineUse(state, query);
        products = loaded;
    } catch (...) {
        failure = std::current_exception(); // shown below, once the load is known to be the newest
    }
    // What was found is known to the cart even when a newer search replaced it.
    for (const QJsonObject &product : std::as_const(products))
        m_known.insert(productIdOf(product), product);
    // A load started by earlier typing finds the page gone or a newer load
    // running: its list is dropped.
    if (!ticket || query != m_query)
        co_return;
    m_productsLoading = false;
    refreshSubmitButton();
    // The server did not answer and the device keeps no products yet: the
    // page says so in the user's words, with Retry (the search and the cart
    // stay). Any other failure shows under the page's heading with Retry.
    if (failure && isConnectionFailure(failure)) {
        m_model->setRows({}, {});
        setEmpty(kivo::tr(state, QStringLiteral("products_not_read_server_silent")), kivo::tr(state, QStringLiteral("retry")));
        co_return;
    }
    if (failure)
        std::rethrow_exception(failure);
    m_model->setRows(products, {});
    showProductArea();
}

void ServiceTabAddItemsScreen::showProductArea()
{
    AppState &state = appState();
    if (m_model->rowCount() == 0) {
        const QString trimmed = m_search->text().trimmed();
        if (!trimmed.isEmpty())
            setEmpty(kivo::tr(state, QStringLiteral("no_products_match_query"), {{QStringLiteral("query"), trimmed}}),
                     kivo::tr(state, QStringLiteral("clear_search")));
        else
            setEmpty(kivo::tr(state, QStringLiteral("no_products_in_catalogue_add_products_first_or_connect_to_sync")),
                     kivo::tr(state, QStringLiteral("retry")));
    }
}

QWidget *ServiceTabAddItemsScreen::makeQuantityEditor(QWidget *parent, const QString &productId)
{
    EditableQuantityField::Fields fields;
    fields.value = m_cart.quantity(productId);
    fields.minimum = 0;
    fields.width = 64;
    fields.onChanged = [this, ticket = pageTicket(), productId](double value) {
        if (ticket)
            setQuantity(productId, value);
    };
    auto *field = new EditableQuantityField(fields, parent);
    field->setObjectName(QStringLiteral("addItemsQuantity_") + productId);
    return field;
}

void ServiceTabAddItemsScreen::setQuantity(const QString &productId, double quantity)
{
    m_cart.set(productId, quantity);
    cartChanged();
}

void ServiceTabAddItemsScreen::cartChanged()
{
    m_model->cartChanged();
    refreshSubmitButton();
}

void ServiceTabAddItemsScreen::refreshSubmitButton()
{
    AppState &state = appState();
    if (m_cart.isEmpty()) {
        setButtonText(m_submit, kivo::tr(state, QStringLiteral("select_items")));
        m_submit->setEnabled(false);
        return;
    }
    if (m_writing) {
        // The items just confirmed are on their way: one confirmation, one order.
        setButtonText(m_submit, kivo::tr(state, QStringLiteral("saving")));
        m_submit->setEnabled(false);
        return;
    }
    setButtonText(m_submit, kivo::tr(state, QStringLiteral("add_to_order_total"),
                               {{QStringLiteral("total"), formatMoney(state.currencyProvider.code(), cartTotal())}}));
    m_submit->setEnabled(!m_productsLoading && !m_submitting);
}

QCoro::Task<void> ServiceTabAddItemsScreen::scanBarcode()
{
    const ScreenGuard::Ticket ticket = pageTicket();
    AppState &state = appState();
    PageStack *stack = PageStack::of(this);
    if (!stack)
        co_return;
    const QVariant result = co_await stack->push(new ServiceTabBarcodeScan(state, makeCodeScanSource(this)));
    if (!ticket || result.typeId() != QMetaType::QString)
        co_return;
    co_await useScannedCode(result.toString());
}

QCoro::Task<void> ServiceTabAddItemsScreen::useScannedCode(QString code)
{
    const ScreenGuard::Ticket ticket = pageTicket();
    AppState &state = appState();
    {
        // The search follows the code once the lookup is done.
        const QSignalBlocker quiet(m_search);
        m_search->setText(code);
    }
    const std::optional<QJsonObject> product = co_await findProductByScannedCode(state, code);
    if (!ticket)
        co_return;
    if (product) {
        const QString id = productIdOf(*product);
        m_known.insert(id, *product);
        m_cart.add(id, 1);
        cartChanged();
    }
    reloadProducts(code);
}

QCoro::Task<void> ServiceTabAddItemsScreen::submit()
{
    const ScreenGuard::Ticket ticket = pageTicket();
    AppState &state = appState();
    if (m_cart.isEmpty() || m_submitting)
        co_return;
    m_submitting = true;
    refreshSubmitButton();
    struct Release {
        ServiceTabAddItemsScreen *screen;
        ScreenGuard::Ticket ticket;
        ~Release()
        {
            if (ticket) {
                screen->m_submitting = false;
                screen->refreshSubmitButton();
            }
        }
    } release{this, ticket};

    const std::optional<QString> intent = co_await pickPaymentIntent(this);
    if (!ticket || !intent)
        co_return;
    const QList<QJsonObject> counters = co_await loadActiveCounters(state);
    if (!ticket)
        co_return;
    std::optional<QString> target;
    if (counters.size() == 1) {
        target = valueText(counters.first().value(QStringLiteral("id")));
    } else if (counters.size() > 1) {
        const std::optional<QString> chosen = co_await pickCounter(this, counters);
        if (!ticket || !chosen)
            co_return;
        target = chosen;
    }
    const QString tabId = m_tabId.trimmed();
    if (tabId.isEmpty()) {
        showSnackBar(this, kivo::tr(state, QStringLiteral("missing_table_id_go_back_and_reopen_the_table")), kMessageMs);
        co_return;
    }
    TabLinesAdded added;
    added.tabId = tabId;
    added.body = addItemsBody(m_cart, m_known, *intent, m_itemsAlreadyGiven, target, &newUuidV4);
    added.intent = *intent;
    added.itemsAlreadyGiven = m_itemsAlreadyGiven;
    added.targetCounterId = target;

    // The items are the write road's from here: created, or kept on the
    // device, even if this page closes. The button waits, showing it.
    m_writing = true;
    refreshSubmitButton();
    QCoro::Task<TabItemsWritten> writing = writeTabItems(state, added, watchedBy(ticket));
    const TabItemsWritten written = co_await std::move(writing);
    if (!ticket)
        co_return;
    m_writing = false;
    refreshSubmitButton();
    tellItemsWritten(written.created, written.given);
}

void ServiceTabAddItemsScreen::tellItemsWritten(const WriteOutcome &created, const std::optional<WriteOutcome> &given)
{
    AppState &state = appState();
    if (showHeldNotice(this, created))
        return;
    if (created.refused()) {
        // Nothing was stored: the cart stays for another try.
        showSnackBar(this, notSavedText(state, created.failure), kMessageMs);
        return;
    }
    if (created.kept()) {
        showSnackBar(this, keptOnDeviceText(this), kMessageMs);
        closeScreen();
        return;
    }
    // The lines exist on the server: whatever became of the giving, the
    // order is saved and the page closes.
    if (given) {
        if (given->kept())
            showSnackBar(this, keptOnDeviceText(this), kMessageMs);
        else if (given->refused())
            showSnackBar(this, notSavedText(state, given->failure), kMessageMs);
        else
            showHeldNotice(this, *given);
    }
    closeScreen();
}

void ServiceTabAddItemsScreen::closeScreen()
{
    if (PageStack *stack = PageStack::of(this))
        stack->closePage(this);
}

// ---- The scan page

namespace {

// The camera picture, scaled to cover the page.
class CoverPreview : public QWidget {
public:
    explicit CoverPreview(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("tabScanPreview"));
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    void setFrame(const QImage &frame)
    {
        m_frame = frame;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), theme::cameraBackground);
        if (m_frame.isNull())
            return;
        const QSize covered = m_frame.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
        const QRect target(QPoint((width() - covered.width()) / 2, (height() - covered.height()) / 2), covered);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, m_frame);
    }

private:
    QImage m_frame;
};

} // namespace

ServiceTabBarcodeScan::ServiceTabBarcodeScan(AppState &state, CodeScanSource *source, QWidget *parent)
    : QWidget(parent), m_source(source)
{
    setObjectName(QStringLiteral("tabBarcodeScan"));
    m_source->setParent(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *bar = new QWidget(this);
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(4, 4, 8, 4);
    auto *back = new QToolButton(bar);
    back->setObjectName(QStringLiteral("tabScanBackButton"));
    back->setIcon(materialIcon(QStringLiteral("arrow_back"), colorScheme().resolvedOnSurfaceVariant(), 24));
    back->setToolTip(kivo::tr(state, QStringLiteral("back")));
    back->setAutoRaise(true);
    connect(back, &QToolButton::clicked, this, [this] {
        m_source->stop();
        finishWith(QVariant());
    });
    barLayout->addWidget(back);
    QLabel *title = roleLabel(kivo::tr(state, QStringLiteral("scan_product")), TextRole::Title, bar);
    title->setObjectName(QStringLiteral("tabScanTitle"));
    barLayout->addWidget(title, 1);
    layout->addWidget(bar);
    auto *preview = new CoverPreview(this);
    layout->addWidget(preview, 1);
    connect(m_source, &CodeScanSource::detected, this, &ServiceTabBarcodeScan::detected);
    connect(m_source, &CodeScanSource::frameReady, preview, [preview](const QImage &frame) { preview->setFrame(frame); });
}

ServiceTabBarcodeScan::~ServiceTabBarcodeScan()
{
    // The camera goes with the page.
    disconnect(m_source, nullptr, this, nullptr);
    delete m_source;
    m_source = nullptr;
}

void ServiceTabBarcodeScan::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_started && !m_taken && !m_closed) {
        m_started = true;
        m_source->start();
    }
}

void ServiceTabBarcodeScan::detected(const QList<ScannedCode> &capture)
{
    if (m_taken || m_closed || capture.isEmpty())
        return;
    const ScannedCode &first = capture.first();
    const QString text = !first.rawValue.isEmpty() ? first.rawValue : first.displayValue;
    const QString code = normalizeScannedProductCode(text);
    if (code.isEmpty())
        return;
    m_taken = true;
    m_source->stop();
    finishWith(code);
}

void ServiceTabBarcodeScan::finishWith(const QVariant &result)
{
    if (m_closed)
        return;
    m_closed = true;
    if (PageStack *stack = PageStack::of(this))
        stack->closePage(this, result);
}

} // namespace kivo
