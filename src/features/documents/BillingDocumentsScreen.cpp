#include "features/documents/BillingDocumentsScreen.h"

#include "core/AppState.h"
#include "core/BillingDocument.h"
#include "core/Clock.h"
#include "core/Logging.h"
#include "core/TextLookup.h"
#include "features/documents/CreateDocumentDialog.h"
#include "features/documents/DocumentPreview.h"
#include "features/documents/DocumentRules.h"
#include "net/ConnectionFailure.h"
#include "net/ApiPaths.h"
#include "net/HttpClient.h"
#include "sync/OfflineKit.h"
#include "sync/OfflineValueRead.h"
#include "ui/AppComponents.h"
#include "ui/Icons.h"
#include "ui/PageStack.h"
#include "ui/RecordList.h"
#include "ui/SnackBar.h"
#include "ui/Surface.h"
#include "ui/Theme.h"
#include "ui/UserAction.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace kivo {

namespace {

// The pause after the create dialog has closed before the list and the
// preview follow (the dialog's closing has ended by then).
constexpr qint64 kAfterDialogMs = 400;

QWidget *guideLine(const QString &iconName, const QString &text, const QColor &color, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto *icon = new QLabel(row);
    icon->setPixmap(materialIconPixmap(iconName, 18, color));
    layout->addWidget(icon, 0, Qt::AlignTop);
    QLabel *label = roleLabel(text, TextRole::Caption, row, color);
    label->setWordWrap(true);
    layout->addWidget(label, 1);
    return row;
}

// The coloured banner that says what each kind of document is for.
QWidget *guideCard(AppState &state, QWidget *parent)
{
    const QColor onBanner = colorScheme().onPrimary;
    auto *card = new Surface(parent);
    card->setObjectName(QStringLiteral("documentsGuideCard"));
    card->setRadius(theme::cardRadius);
    card->setGradient(theme::incomeHeaderStart, theme::incomeHeaderEnd);
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(6);

    auto *titleRow = new QHBoxLayout();
    titleRow->setSpacing(8);
    auto *icon = new QLabel(card);
    icon->setPixmap(materialIconPixmap(QStringLiteral("description"), 22, onBanner));
    titleRow->addWidget(icon);
    titleRow->addWidget(roleLabel(kivo::tr(state, QStringLiteral("invoices_quotations_receipts")), TextRole::Subtitle,
                                  card, onBanner),
                        1);
    layout->addLayout(titleRow);
    QLabel *line = roleLabel(kivo::tr(state, QStringLiteral("create_save_and_share_professional_documents_with_customers")),
                             TextRole::Body, card, onBanner);
    line->setWordWrap(true);
    layout->addWidget(line);

    const QString dash = QStringLiteral(" \u2014 ");
    layout->addWidget(guideLine(QStringLiteral("request_quote"),
                                kivo::tr(state, QStringLiteral("invoice")) + dash
                                    + kivo::tr(state, QStringLiteral("ask_a_customer_to_pay_for_goods_or_services")),
                                onBanner, card));
    layout->addWidget(guideLine(QStringLiteral("receipt_long"),
                                kivo::tr(state, QStringLiteral("receipt")) + dash
                                    + kivo::tr(state, QStringLiteral("give_after_payment_as_proof_that_money_was_received")),
                                onBanner, card));
    layout->addWidget(guideLine(QStringLiteral("price_check"),
                                kivo::tr(state, QStringLiteral("quotation")) + dash
                                    + kivo::tr(state, QStringLiteral("show_expected_items_and_prices_before_the_customer_buys")),
                                onBanner, card));
    return card;
}

} // namespace

BillingDocumentsScreen::BillingDocumentsScreen(AppState &state, bool pushedPage, QWidget *parent)
    : ShellPage(state, parent), m_pushedPage(pushedPage)
{
    setObjectName(QStringLiteral("BillingDocumentsScreen"));

    if (m_pushedPage) {
        // The pushed form's top bar: back arrow and title, before Refresh.
        auto *back = new QToolButton(this);
        back->setObjectName(QStringLiteral("documentsBackButton"));
        back->setAutoRaise(true);
        back->setIcon(materialIcon(QStringLiteral("arrow_back"), colorScheme().onSurface, 24));
        back->setIconSize(QSize(24, 24));
        back->setToolTip(kivo::tr(state, QStringLiteral("back_to_main_menus")));
        back->setAccessibleName(back->toolTip());
        connect(back, &QToolButton::clicked, this, [this] { closePage(); });
        addToolbarWidget(back);
        QLabel *title = roleLabel(kivo::tr(state, QStringLiteral("documents")), TextRole::Title, this);
        title->setObjectName(QStringLiteral("documentsTitle"));
        addToolbarWidget(title);
    }

    // The guide and the list's heading stay above the documents in every state.
    auto *top = new QWidget(this);
    auto *topLayout = new QVBoxLayout(top);
    topLayout->setContentsMargins(16, 8, 16, 0);
    topLayout->setSpacing(10);
    topLayout->addWidget(guideCard(state, top));
    QLabel *heading = roleLabel(kivo::tr(state, QStringLiteral("saved_documents")), TextRole::Subtitle, top);
    topLayout->addWidget(heading);
    setHeader(top);

    QVBoxLayout *content = contentLayout();
    // Room under the list for the floating Create button.
    content->setContentsMargins(16, 10, 16, 72);
    m_model = new RecordListModel(
        [&state](const QJsonObject &row) {
            return documentTile(row, state.currencyProvider.code(), state.languageProvider().state());
        }, this);
    m_list = makeRecordTileView(m_model, QStringLiteral("documentsList"), contentArea(), QAbstractItemView::SingleSelection);
    content->addWidget(m_list, 1);

    const auto open = [this](const QModelIndex &index) {
        const QJsonObject document = index.data(RecordListModel::RecordRole).toJsonObject();
        runAction(this, showPreview(this, appState(), document));
    };
    connect(m_list, &QListView::clicked, this, open);
    connect(m_list, &QListView::activated, this, open);

    // The floating Create button, over the bottom right corner of the page.
    m_create = makeFilledButton(kivo::tr(state, QStringLiteral("create")), this, QStringLiteral("add"));
    m_create->setObjectName(QStringLiteral("documentsCreateButton"));
    connect(m_create, &QPushButton::clicked, this, [this] { runAction(this, create()); });

    if (m_pushedPage) {
        auto *bottom = makeTextButton(kivo::tr(state, QStringLiteral("back_to_main_menus")), this,
                                      QStringLiteral("dashboard"));
        bottom->setObjectName(QStringLiteral("documentsBackToMenus"));
        connect(bottom, &QPushButton::clicked, this, [this] { closePage(); });
        auto *bar = new QWidget(this);
        bar->setObjectName(QStringLiteral("documentsBottomBar"));
        auto *barLayout = new QHBoxLayout(bar);
        barLayout->setContentsMargins(12, 4, 12, 8);
        barLayout->addStretch(1);
        barLayout->addWidget(bottom);
        barLayout->addStretch(1);
        setFooter(bar);
    }

    // Pushed over another page, the keyboard comes with it to the list.
    m_focusAfterLoad = m_pushedPage;
    connect(this, &ShellPage::loadFinished, this, &BillingDocumentsScreen::focusListedRow);

    // A failed load offers its Retry under the list's own name.
    setFailureTexts(QString(), kivo::tr(state, QStringLiteral("retry_documents")));

    watchRevision(state.syncRevisionProvider);
    // A new business currency redraws the amounts.
    connect(&state.currencyProvider, &CurrencyController::changed, this, [this] { m_model->setRows(m_rows); });
    placeCreateButton();
}

BillingDocumentsScreen::~BillingDocumentsScreen() = default;

void BillingDocumentsScreen::resizeEvent(QResizeEvent *event)
{
    ShellPage::resizeEvent(event);
    placeCreateButton();
}

void BillingDocumentsScreen::showEvent(QShowEvent *event)
{
    ShellPage::showEvent(event);
    placeCreateButton();
}

void BillingDocumentsScreen::placeCreateButton()
{
    m_create->adjustSize();
    const QWidget *bottomBar = findChild<QWidget *>(QStringLiteral("documentsBottomBar"));
    const int bottomSpace = bottomBar && bottomBar->isVisible() ? bottomBar->height() : 0;
    const int x = layoutDirection() == Qt::RightToLeft ? 16 : width() - m_create->width() - 16;
    m_create->move(x, height() - bottomSpace - m_create->height() - 16);
    m_create->raise();
}

void BillingDocumentsScreen::closePage()
{
    if (PageStack *stack = PageStack::of(this))
        stack->closePage(this);
}

QCoro::Task<void> BillingDocumentsScreen::load()
{
    const ScreenGuard::Ticket ticket = loadTicket();
    AppState &state = appState();
    QList<QJsonObject> server;
    std::exception_ptr refused;
    try {
        // A server that cannot be reached or does not answer in a moment
        // gives the list the device kept (the page says it shows the
        // device's copy); without one the list goes on with the documents
        // of this device alone.
        const QString path = kDocumentsPath;
        const QueryParams noQuery;
        const OfflineValue read = co_await loadOfflineValueTold(state, path, noQuery);
        if (read.fromDevice && ticket)
            markKeptCopy();
        if (read.value)
            server = billingRows(*read.value);
    } catch (const ApiError &error) {
        // The server refused the list: told below.
        qCInfo(lcUi, "documents list not read from the server: %s", error.what());
        if (error.hasResponse() && !isConnectionFailure(error))
            refused = std::current_exception();
    } catch (const std::exception &e) {
        // An answer that is not a list is passed over: this device's
        // documents are shown, the server's again at the next load.
        qCInfo(lcUi, "documents list not read from the server: %s", e.what());
    }
    if (!ticket)
        co_return;
    const QList<QJsonObject> local = sessionLocalRecords(state, kDocumentRecordKind);
    // Refused with nothing on this device: the failure with Retry. Refused
    // with documents of this device: they are shown, and why the server's
    // are missing.
    if (refused && local.isEmpty())
        std::rethrow_exception(refused);
    if (refused)
        showSnackBar(this, apiFailureDetail(refused));
    m_rows = documentsListRows(local, server);
    showRows();
}

void BillingDocumentsScreen::openWhenListed(const QString &documentNumber)
{
    m_openNumber = documentNumber.trimmed();
}

void BillingDocumentsScreen::focusListedRow()
{
    const QString number = std::exchange(m_openNumber, QString());
    if (!std::exchange(m_focusAfterLoad, false) && number.isEmpty())
        return;
    if (m_rows.isEmpty() || !isVisible())
        return;
    int row = 0;
    std::optional<QJsonObject> asked;
    for (int i = 0; !number.isEmpty() && i < m_rows.size(); ++i) {
        if (valueText(m_rows[i].value(QStringLiteral("document_number"))).trimmed() == number) {
            row = i;
            asked = m_rows[i];
            break;
        }
    }
    // The row under the keyboard shows its ring (a reason the ring follows).
    const QModelIndex index = m_model->index(row, 0);
    m_list->setCurrentIndex(index);
    m_list->scrollTo(index);
    m_list->setFocus(Qt::TabFocusReason);
    if (asked)
        runAction(this, previewThenList(*asked));
}

QCoro::Task<void> BillingDocumentsScreen::previewThenList(QJsonObject document)
{
    const ScreenGuard::Ticket ticket = pageTicket();
    co_await showPreview(this, appState(), std::move(document));
    // The preview closed: the keyboard comes back to the row it opened from.
    if (ticket && m_list->isVisible()) {
        activateWindow();
        m_list->setFocus(Qt::TabFocusReason);
    }
}

void BillingDocumentsScreen::showRows()
{
    m_model->setRows(m_rows);
    if (m_rows.isEmpty())
        setEmpty(kivo::tr(appState(), QStringLiteral("no_documents_yet")) + QLatin1Char('\n')
                 + kivo::tr(appState(), documentsEmptyHintKey(valueText(appState().activeProfileProvider.get().value_or(
                                            QJsonObject()).value(QStringLiteral("business_type"))))));
    else
        clearEmpty();
}

QCoro::Task<void> BillingDocumentsScreen::create()
{
    const ScreenGuard::Ticket ticket = pageTicket();
    AppState &state = appState();
    DocumentItems items;
    try {
        items = co_await loadDocumentItems(state);
    } catch (const std::exception &e) {
        qCInfo(lcUi, "document items not loaded: %s", e.what());
        if (ticket)
            showSnackBar(this, kivo::tr(state, QStringLiteral("could_not_load_document_items_check_the_connection_and_try_again")));
        co_return;
    }
    if (!ticket)
        co_return;
    auto *dialog = new CreateDocumentDialog(state, std::move(items), this);
    const std::optional<QJsonObject> created = co_await dialog->runCreate();
    // A page closed with its dialog: nothing follows (and nothing of the
    // page or its state is touched again).
    if (!ticket)
        co_return;
    co_await state.clock().sleep(kAfterDialogMs);
    if (!created || !ticket)
        co_return;
    reload();
    SnackBar done;
    done.text = documentCreatedText(*created, state.languageProvider().state());
    done.floating = true;
    done.background = theme::success;
    showSnackBar(this, done);
    co_await showPreview(this, state, *created);
}

QCoro::Task<void> openPushedBillingDocuments(QWidget *context, AppState &state, QString documentNumber)
{
    PageStack *stack = context ? PageStack::of(context) : nullptr;
    if (!stack) {
        qCWarning(lcUi, "documents page not opened: no page stack to push it on");
        co_return;
    }
    auto *page = new BillingDocumentsScreen(state, true);
    page->openWhenListed(documentNumber);
    co_await stack->push(page);
}

} // namespace kivo
