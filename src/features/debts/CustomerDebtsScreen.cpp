/*
 * Shows the customers' debts as a totals header, a filtered list and a card for the chosen debt,
 * and records payments and follow-ups. load waits for the merged list of the current filter and
 * hands it to showList, which fills the totals, settles the selection, sets the rows and then
 * calls showCard. m_list keeps the last list, the model holds its rows, and m_selectedId names the
 * debt that the tiles highlight and the card draws, so these must change together. A payment can
 * be kept on the device, whereas a follow-up needs the server.
 */
#include "features/debts/CustomerDebtsScreen.h"
#include "core/PluralText.h"
#include "core/DateText.h"
#include "core/StoredText.h"

#include "core/AppState.h"
#include "core/Clock.h"
#include "core/Json.h"
#include "core/Money.h"
#include "core/TextLookup.h"
#include "features/contacts/ContactRules.h"
#include "features/debts/DebtRules.h"
#include "sync/OfflineDebtPayment.h"
#include "net/ApiError.h"
#include "net/ConnectionFailure.h"
#include "net/HttpClient.h"
#include "sync/OfflineCustomerDebts.h"
#include "sync/OfflineKit.h"
#include "ui/PageWrites.h"
#include "ui/AppComponents.h"
#include "ui/AppForm.h"
#include "ui/ApprovalAlerts.h"
#include "ui/FilterBars.h"
#include "ui/HeroCard.h"
#include "ui/MyActivityPerformance.h"
#include "ui/RecordList.h"
#include "ui/ServerText.h"
#include "ui/SnackBar.h"
#include "ui/Surface.h"
#include "ui/Theme.h"
#include "ui/ThemeAccents.h"
#include "ui/UserAction.h"
#include "ui/ButtonText.h"

#include <QHBoxLayout>
#include <QLocale>

#include <algorithm>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace kivo {

namespace {

// A debt's note is shown in full up to this length (it wraps), cut beyond.
constexpr int kDebtNoteMaxChars = 600;

// A payment on a debt, read from its form (the amount field's own check
// keeps the form open for an amount out of range). Kept on the device
// without a connection; the debt of a sale still waiting in the queue exists
// only here, so its payment goes into that sale (or the queue), never to the
// server by this device's id.
std::optional<ConfirmedWrite> debtPaymentWrite(AppState &state, AppForm *form, const QJsonObject &debt)
{
    const double amount = parseAmount(form->text(QStringLiteral("debtPaymentAmountField")));
    const QString note = form->text(QStringLiteral("debtPaymentNoteField"));
    const QString debtId = valueText(debt.value(QStringLiteral("id")));
    // The debt passed in is the copy taken when the form opened, so the state after the payment is
    // worked out from the balance the user saw, stamped with the clock's UTC time.
    DebtPaymentKeep kept;
    kept.debtId = debtId;
    kept.debtAfter = debtAfterOfflinePayment(debt, amount, note, state.clock().nowUtc());
    kept.amount = amount;
    kept.note = note;
    ConfirmedWrite write;
    write.operationId = newOperationId();
    // Captures the finished record by value, so keeping the payment needs neither the form nor the
    // debt again.
    write.keep = [kept](DeviceKeep &keep) { return keepDebtPayment(keep, kept); };
    // For the debt of a device sale the path and body stay unset and only the keep step remains.
    // Giving it a path would address the server with an id it does not know.
    if (!debtOfDeviceSale(state, debtId)) {
        write.path = debtPaymentsPath(debtId);
        write.body = ApiBody(QJsonObject{{QStringLiteral("amount"), amount}, {QStringLiteral("note"), note.trimmed()}});
    }
    return write;
}

// A follow-up of a debt, read from its form; it needs the server. A note of
// fewer than two characters is no follow-up: the form closes, nothing sent.
// The debt of a sale still waiting to sync has no follow-ups yet.
std::optional<ConfirmedWrite> followUpWrite(AppState &state, AppForm *form, const QJsonObject &debt)
{
    const QString note = form->text(QStringLiteral("debtFollowUpNoteField"));
    // Two characters are enough: "ok" goes on, while "k" closes the form.
    if (note.size() < 2) {
        form->closeUnchanged();
        return std::nullopt;
    }
    const QString debtId = valueText(debt.value(QStringLiteral("id")));
    // Unlike the short note above, this case does not close the form but shows the reason in it.
    // Both return nullopt, which stops the write.
    if (debtOfDeviceSale(state, debtId)) {
        form->showFormError(kivo::tr(state, QStringLiteral("debt_still_waiting_to_sync")));
        return std::nullopt;
    }
    // An invalid date means none was chosen and is sent as null; a valid one is sent as
    // yyyy-MM-dd, whatever the screen's language.
    const QDate next = form->date(QStringLiteral("debtFollowUpDateField"));
    const QJsonObject body{{QStringLiteral("note"), note},
                           {QStringLiteral("next_due_date"),
                            next.isValid() ? QJsonValue(next.toString(Qt::ISODate)) : QJsonValue(QJsonValue::Null)}};
    // No keep step is set, so there is nothing to store on the device if the server cannot be
    // reached.
    ConfirmedWrite write;
    write.path = debtFollowUpsPath(debtId);
    write.body = ApiBody(body);
    return write;
}

// Why a follow-up was not saved: without a connection (or an answer) what
// that means; else the server's reason.
QString followUpRefusalText(const AppForm *form, std::exception_ptr failure)
{
    // Tested first, because a failed connection brings no server answer whose detail could be read
    // below.
    if (isConnectionFailure(failure))
        return connectionFailureText(form, failure);
    // An exception_ptr can only be examined by throwing it again, and it must not be null here. An
    // ApiError without a detail text leaves the try block and ends at the general wording, like
    // any other exception.
    try {
        std::rethrow_exception(failure);
    } catch (const ApiError &error) {
        const QString text = refusalDetailText(error.body);
        if (!text.isEmpty())
            return text;
    } catch (...) {
        // Not the server's answer: told as any failure is.
    }
    return actionErrorText(failure);
}

QColor lookColour(DebtLook look)
{
    // Without a default branch the compiler can warn when a new DebtLook has no case. Open leaves
    // the switch and takes the warning colour at the end.
    switch (look) {
    case DebtLook::Overdue:
        return theme::danger;
    case DebtLook::Paid:
        return theme::success;
    case DebtLook::Open:
        break;
    }
    return theme::warning;
}

// One labelled amount row of the card; the value label is returned.
QLabel *amountRow(QVBoxLayout *into, const QString &label, const QString &name, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    // The stretch of 1 gives the label the spare width, which pushes the amounts to the right edge
    // so that they line up from row to row.
    layout->addWidget(roleLabel(label, TextRole::Body, row), 1);
    QLabel *value = roleLabel(QString(), TextRole::Body, row);
    value->setObjectName(name);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(value);
    into->addWidget(row);
    // The row widget owns the label; the caller only keeps the pointer to change its text later.
    return value;
}

} // namespace

CustomerDebtsScreen::CustomerDebtsScreen(AppState &state, QWidget *parent) : ShellPage(state, parent)
{
    setObjectName(QStringLiteral("CustomerDebtsScreen"));
    QVBoxLayout *layout = contentLayout();
    layout->setContentsMargins(12, 4, 12, 4);
    layout->setSpacing(8);

    // The header, the list and the card are all built before the connections at the end, since the
    // currency handler uses m_model and, through showCard, the card's labels.
    setHeader(buildTop());

    // The debts (painted tiles) beside the chosen debt's card.
    auto *body = new QWidget(contentArea());
    auto *bodyLayout = new QHBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->setSpacing(12);
    bodyLayout->addWidget(buildDebtList(body), 1);
    bodyLayout->addWidget(buildCard(body), 1);
    layout->addWidget(body, 1);

    setFailureTexts(QString(), kivo::tr(state, QStringLiteral("retry_customer_debts")));

    watchRevision(state.syncRevisionProvider);
    // The debts and their totals follow every payment, sent or kept.
    reloadAfterWritesTo(this, {kDebtsPath});
    // Tiles and card hold amounts as finished text. Setting the same rows again makes the tiles
    // anew with the new currency code, and showCard refills the card and its history.
    connect(&state.currencyProvider, &CurrencyController::changed, this, [this] {
        m_model->setRows(m_model->rows());
        showCard();
    });
}

// Above the debts in every state: what is owed and by how many, the
// approvals, the user's own figures and the section chips.
QWidget *CustomerDebtsScreen::buildTop()
{
    AppState &state = appState();
    auto *topBox = new QWidget(this);
    auto *topLayout = new QVBoxLayout(topBox);
    topLayout->setContentsMargins(12, 4, 12, 0);
    topLayout->setSpacing(8);
    auto *header = new HeroCard(QStringLiteral("debtsHeaderCard"), topBox);
    header->setGradient(theme::debtsHeaderStart, theme::debtsHeaderEnd);
    header->layout()->setContentsMargins(16, 12, 16, 12);
    header->addLine(QStringLiteral("debtsHeaderTitle"), kivo::tr(state, QStringLiteral("customer_debts")), TextRole::Subtitle);
    header->addLine(QStringLiteral("debtsHeaderText"), kivo::tr(state, QStringLiteral("products_taken_now_and_money_promised_later")),
                    TextRole::Body);
    // This line and the next start empty; showList writes both each time a list arrives.
    m_outstanding = header->addLine(QStringLiteral("debtsOutstanding"), QString(), TextRole::Title);
    m_summaryLine = header->addLine(QStringLiteral("debtsSummaryLine"), QString(), TextRole::Caption);
    topLayout->addWidget(header);

    // Created without a parent; adding it to the layout below gives it to topBox, which then owns
    // it.
    m_approvals = new ModuleApprovalAlerts(state, QStringLiteral("debts"), [this] { reload(); });
    topLayout->addWidget(m_approvals);
    m_activity = new MyActivityPerformance(state, QStringLiteral("debts"), topBox);
    topLayout->addWidget(m_activity);

    // The first text of each pair is the key handed to refresh and on to loadMergedCustomerDebts
    // as the filter, so it must not be translated or changed on its own. The second is only the
    // label.
    const StatusFilterBar::Options options{
        {QStringLiteral("open"), kivo::tr(state, QStringLiteral("debt_filter_all_unpaid"))},
        {QStringLiteral("overdue"), kivo::tr(state, QStringLiteral("overdue"))},
        {QStringLiteral("paid"), kivo::tr(state, QStringLiteral("paid"))},
        {QStringLiteral("all"), kivo::tr(state, QStringLiteral("debt_filter_all_records"))},
    };
    m_filterBar = new StatusFilterBar(m_filter, options, [this](const QString &key) { refresh(key); }, topBox);
    topLayout->addWidget(m_filterBar);
    return topBox;
}

// The debts, painted tiles; a click or Enter chooses one.
QWidget *CustomerDebtsScreen::buildDebtList(QWidget *body)
{
    auto *listColumn = new QWidget(body);
    auto *listLayout = new QVBoxLayout(listColumn);
    listLayout->setContentsMargins(0, 0, 0, 0);
    // The callback turns one debt into a tile and reads the page's current selection, currency and
    // day. A change in any of them is therefore not visible until the rows are set again, as
    // selectDebt does.
    m_model = new RecordListModel(
        [this](const QJsonObject &debt) {
            AppState &s = appState();
            // The look depends on the day as well as the debt, so the same record can turn overdue
            // without any change to its data.
            const DebtLook look = debtLook(debt, today());
            RecordTile tile;
            tile.title = shortServerText(jsonText(debt, QStringLiteral("customer_name")));
            tile.subtitle = kivo::tr(s, QStringLiteral("debt_promised_payment_date")) + QStringLiteral(": ")
                + debtDateText(jsonText(debt, QStringLiteral("due_date")), screenLanguage(s));
            tile.trailing = money(debt.value(QStringLiteral("balance")));
            tile.trailingCaption = kivo::tr(s, debtChipKey(look));
            tile.iconName = look == DebtLook::Paid ? QStringLiteral("check") : QStringLiteral("person");
            tile.accent = lookColour(look);
            tile.pending = debt.value(QStringLiteral("pending_offline")).toBool();
            // Its sale waits for the owner's approval, and the payments kept on it with it.
            if (debt.value(kDebtAwaitingApprovalField).toBool())
                tile.addLine(kivo::tr(s, QStringLiteral("debt_waiting_for_sale_approval")));
            // Ids are compared as text through valueText, the same form in which selectDebt
            // receives them.
            tile.highlighted = valueText(debt.value(QStringLiteral("id"))) == m_selectedId;
            return tile;
        },
        this);
    m_view = makeRecordTileView(m_model, QStringLiteral("debtList"), listColumn, QAbstractItemView::SingleSelection);
    listLayout->addWidget(m_view, 1);
    listLayout->addStretch();
    // Passes the debt's id, not its row number, because a reload can move the debt to another row
    // while the id still finds it.
    const auto choose = [this](const QModelIndex &index) {
        selectDebt(valueText(index.data(RecordListModel::RecordRole).toJsonObject().value(QStringLiteral("id"))));
    };
    // A mouse click arrives as clicked and Enter as activated. Where the platform sends both for
    // one click, selectDebt runs twice with the same id and ends in the same state.
    connect(m_view, &QListView::clicked, this, choose);
    connect(m_view, &QListView::activated, this, choose);
    return listColumn;
}

// The chosen debt's card: who owes, the amounts, the note, the actions and
// the debt's history.
QWidget *CustomerDebtsScreen::buildCard(QWidget *body)
{
    AppState &state = appState();
    m_card = new Surface(body);
    m_card->setObjectName(QStringLiteral("debtCard"));
    m_card->setRadius(theme::cardRadius);
    m_card->setBorder(theme::cardBorder);
    auto *card = new QVBoxLayout(m_card);
    card->setContentsMargins(16, 12, 16, 12);
    card->setSpacing(6);
    auto *top = new QHBoxLayout;
    auto *who = new QVBoxLayout;
    // The labels from here on are created empty and kept as members; showCard fills them for
    // whichever debt is chosen.
    m_name = roleLabel(QString(), TextRole::Subtitle, m_card);
    m_name->setObjectName(QStringLiteral("debtCustomerName"));
    who->addWidget(m_name);
    m_phone = roleLabel(QString(), TextRole::Caption, m_card);
    m_phone->setObjectName(QStringLiteral("debtCustomerPhone"));
    who->addWidget(m_phone);
    top->addLayout(who, 1);
    m_chip = roleLabel(QString(), TextRole::Caption, m_card);
    m_chip->setObjectName(QStringLiteral("debtStatusChip"));
    top->addWidget(m_chip, 0, Qt::AlignTop);
    card->addLayout(top);
    m_original = amountRow(card, kivo::tr(state, QStringLiteral("debt_original_amount")), QStringLiteral("debtOriginalAmount"), m_card);
    m_paid = amountRow(card, kivo::tr(state, QStringLiteral("debt_paid_so_far")), QStringLiteral("debtPaidSoFar"), m_card);
    m_owed = amountRow(card, kivo::tr(state, QStringLiteral("debt_amount_still_owed")), QStringLiteral("debtStillOwed"), m_card);
    m_promised = amountRow(card, kivo::tr(state, QStringLiteral("debt_promised_payment_date")), QStringLiteral("debtPromisedDate"), m_card);
    m_note = roleLabel(QString(), TextRole::Body, m_card);
    m_note->setObjectName(QStringLiteral("debtNote"));
    m_note->setWordWrap(true);
    card->addWidget(m_note);
    auto *actions = new QHBoxLayout;
    m_payButton = makeFilledButton(kivo::tr(state, QStringLiteral("add_payment")), m_card, QStringLiteral("add_card"));
    m_payButton->setObjectName(QStringLiteral("debtAddPaymentButton"));
    m_followButton = makeOutlinedButton(kivo::tr(state, QStringLiteral("follow_up")), m_card, QStringLiteral("phone"));
    m_followButton->setObjectName(QStringLiteral("debtFollowUpButton"));
    actions->addWidget(m_payButton);
    actions->addWidget(m_followButton);
    card->addLayout(actions);
    // selectedDebt() is called at the click, not when connecting, so both buttons act on the debt
    // that the card shows at that moment.
    connect(m_payButton, &QPushButton::clicked, this, [this] { runAction(this, recordPayment(selectedDebt())); });
    connect(m_followButton, &QPushButton::clicked, this, [this] { runAction(this, followUp(selectedDebt())); });
    buildHistory(card);
    card->addStretch();
    // Hidden until showCard finds a chosen debt, so the empty labels are never seen.
    m_card->setVisible(false);
    return m_card;
}

// The history toggle and the list of the debt's payments and follow-ups,
// hidden until the toggle is checked.
void CustomerDebtsScreen::buildHistory(QVBoxLayout *card)
{
    // The theme's text button, as the card's other actions are styled.
    m_historyToggle = makeTextButton(QString(), m_card, QStringLiteral("history"));
    m_historyToggle->setObjectName(QStringLiteral("debtHistoryToggle"));
    // The checked state belongs to the page, not to one debt: a history opened for one customer
    // stays open when another is chosen.
    m_historyToggle->setCheckable(true);
    card->addWidget(m_historyToggle, 0, Qt::AlignLeading);
    m_history = new RecordListModel(
        [this](const QJsonObject &activity) {
            // Any type other than "payment" is drawn as a follow-up, with the phone icon and
            // without an amount.
            const bool payment = valueText(activity.value(QStringLiteral("type"))) == QLatin1String("payment");
            const QString note = shownStoredText(appState().languageProvider().state(),
                                                 jsonText(activity, QStringLiteral("note")));
            RecordTile tile;
            // An activity without a note shows its type as the title, so that the tile is not
            // blank.
            tile.title = shortServerText(note.isEmpty() ? jsonText(activity, QStringLiteral("type")) : note);
            tile.subtitle = debtActivityTimeText(jsonText(activity, QStringLiteral("created_at")), screenLanguage(appState()));
            tile.iconName = payment ? QStringLiteral("payments") : QStringLiteral("phone");
            tile.accent = theme::seed;
            if (payment)
                tile.trailing = money(activity.value(QStringLiteral("amount")));
            return tile;
        },
        this);
    m_historyView = makeRecordTileView(m_history, QStringLiteral("debtHistoryList"), m_card, QAbstractItemView::SingleSelection);
    // Hidden by hand to match the unchecked toggle, because toggled fires only when the state
    // changes.
    m_historyView->setVisible(false);
    card->addWidget(m_historyView, 1);
    connect(m_historyToggle, &QPushButton::toggled, m_historyView, &QWidget::setVisible);
}

CustomerDebtsScreen::~CustomerDebtsScreen() = default;

QDate CustomerDebtsScreen::today() const
{
    // The device's local day decides what is overdue. At 22:30 UTC on a device three hours ahead
    // it is already 01:30 of the next day, and that next day is returned.
    return appState().clock().now().toLocalTime().date();
}

QString CustomerDebtsScreen::money(const QJsonValue &amount) const
{
    // The currency code is read at each call, so text made after a currency change uses the new
    // one.
    return formatMoney(appState().currencyProvider.code(), parseAmount(amount));
}

void CustomerDebtsScreen::refresh(const QString &status)
{
    // Must be set before reload, because load copies m_filter when it starts.
    m_filter = status;
    m_filterBar->setSelectedStatus(status);
    reload();
}

QList<QJsonObject> CustomerDebtsScreen::debts() const
{
    return m_model->rows().toList();
}

QJsonObject CustomerDebtsScreen::selectedDebt() const
{
    const int row = m_model->rowOfId(m_selectedId);
    // An id that is not listed gives an empty object. showCard, recordPayment and followUp each
    // test for that before they go on.
    return row < 0 ? QJsonObject() : m_model->rowAt(row);
}

void CustomerDebtsScreen::selectDebt(const QString &id)
{
    // The id has to change before the rows are set again: the tile callback compares each debt
    // with m_selectedId, and the old tile would otherwise stay highlighted.
    m_selectedId = id;
    m_model->setRows(m_model->rows()); // repaint the highlight
    showCard();
}

QCoro::Task<void> CustomerDebtsScreen::load()
{
    const ScreenGuard::Ticket ticket = loadTicket();
    AppState &state = appState();
    const QString filter = m_filter;
    const QJsonObject list = co_await loadMergedCustomerDebts(state, filter);
    // The ticket is checked after the wait and before the page is touched; without a valid one the
    // list read is dropped.
    if (!ticket)
        co_return;
    showList(list);
}

void CustomerDebtsScreen::showList(const QJsonObject &list)
{
    AppState &state = appState();
    // Kept whole, not just its rows, because recordPayment lays the device's debts over it again
    // after a payment is kept.
    m_list = list;
    const QJsonObject summary = list.value(QStringLiteral("summary")).toObject();
    m_outstanding->setText(money(summary.value(QStringLiteral("total_outstanding"))));
    m_summaryLine->setText(kivo::tr(state, QStringLiteral("debt_customers_owing_overdue"),
                                    {{QStringLiteral("owing"), formatDecimal(parseAmount(summary.value(QStringLiteral("customers_owing"))), 0)},
                                     {QStringLiteral("overdue"), formatDecimal(parseAmount(summary.value(QStringLiteral("overdue_count"))), 0)}}));
    QList<QJsonObject> rows;
    for (const QJsonValue &debt : list.value(QStringLiteral("debts")).toArray())
        rows.append(debt.toObject());
    // The selection survives a reload as long as its debt is still listed. With A, B and C listed
    // and B chosen, a new list of A and C moves the choice to A, and an empty list clears it.
    const bool stillListed = std::any_of(rows.cbegin(), rows.cend(), [this](const QJsonObject &d) {
        return valueText(d.value(QStringLiteral("id"))) == m_selectedId;
    });
    if (!stillListed)
        m_selectedId = rows.isEmpty() ? QString() : valueText(rows.first().value(QStringLiteral("id")));
    // Comes after the selection is settled, since the tiles read m_selectedId, and before
    // showCard, which finds its debt through the model.
    m_model->setRows(rows);
    if (rows.isEmpty())
        setEmpty(kivo::tr(state, QStringLiteral("no_customer_debts_in_this_section")));
    showCard();
}

void CustomerDebtsScreen::showCard()
{
    const QJsonObject debt = selectedDebt();
    // With no debt chosen the card is hidden and the old texts are left in it; they are replaced
    // before it is shown with another debt.
    m_card->setVisible(!debt.isEmpty());
    if (debt.isEmpty())
        return;
    AppState &state = appState();
    const DebtLook look = debtLook(debt, today());
    const QColor colour = lookColour(look);
    QColor tint = colour;
    // An alpha of 0.06 is six per cent of the look's colour, a faint wash behind the text. An open
    // debt takes the plain field fill instead, so its tint is not used.
    tint.setAlphaF(look == DebtLook::Overdue ? 0.06 : 0.05);
    m_card->setFill(look == DebtLook::Open ? theme::fieldFill : tint);
    setServerText(m_name, jsonText(debt, QStringLiteral("customer_name")));
    const QString phone = jsonText(debt, QStringLiteral("customer_phone")).trimmed();
    setServerText(m_phone, phone);
    m_phone->setVisible(!phone.isEmpty());
    m_chip->setText(kivo::tr(state, debtChipKey(look)));
    // A copy of the palette is changed in one role and set back, which leaves the label's other
    // colours as they were.
    QPalette chipPalette = m_chip->palette();
    chipPalette.setColor(QPalette::WindowText, colour);
    m_chip->setPalette(chipPalette);
    m_original->setText(money(debtOriginalAmount(debt)));
    m_paid->setText(money(debt.value(QStringLiteral("amount_paid"))));
    m_owed->setText(money(debt.value(QStringLiteral("balance"))));
    QFont owedFont = m_owed->font();
    owedFont.setWeight(QFont::Black);
    m_owed->setFont(owedFont);
    m_promised->setText(debtDateText(jsonText(debt, QStringLiteral("due_date")), screenLanguage(this)));
    QPalette promisedPalette = m_promised->palette();
    // Both colours are set explicitly, because the label is reused: after an overdue debt, the
    // next one must get the normal text colour back.
    promisedPalette.setColor(QPalette::WindowText, look == DebtLook::Overdue ? theme::danger : theme::bodyText);
    m_promised->setPalette(promisedPalette);
    const QString note = jsonText(debt, QStringLiteral("notes")).trimmed();
    m_note->setText(note.isEmpty() ? QString()
                                   : kivo::tr(state, QStringLiteral("debt_note_line"),
                                              {{QStringLiteral("note"), shortServerText(note, kDebtNoteMaxChars)}}));
    // A tooltip is given only when the label had to cut the note. A note of 600 characters has
    // none; one of 601 is cut in the label and has a tooltip with up to 2000.
    m_note->setToolTip(note.size() > kDebtNoteMaxChars ? shortServerText(note, 2000) : QString());
    m_note->setVisible(!note.isEmpty());
    // Open and overdue debts both count as open here, so only a paid debt loses the two buttons.
    const bool open = look != DebtLook::Paid;
    m_payButton->setVisible(open);
    m_followButton->setVisible(open);
    QList<QJsonObject> activities;
    for (const QJsonValue &activity : debt.value(QStringLiteral("activities")).toArray())
        activities.append(activity.toObject());
    m_history->setRows(activities);
    setButtonText(m_historyToggle, trCount(state, QStringLiteral("debt_history_count"), activities.size()));
    m_historyToggle->setVisible(!activities.isEmpty());
    // Needs both an entry to show and a checked toggle. Choosing a debt without history hides the
    // list but leaves the toggle checked, so the list returns with the next debt that has some.
    m_historyView->setVisible(!activities.isEmpty() && m_historyToggle->isChecked());
}

QCoro::Task<void> CustomerDebtsScreen::recordPayment(QJsonObject debt)
{
    const ScreenGuard::Ticket ticket = pageTicket();
    AppState &state = appState();
    // The button passes an empty object when no debt is chosen; it ends here, before a form is
    // claimed.
    if (debt.isEmpty())
        co_return;
    FormClaim claim = claimForm();
    if (!claim)
        co_return;
    const QString name = jsonText(debt, QStringLiteral("customer_name"));
    auto *form = new AppForm(kivo::tr(state, QStringLiteral("debt_payment_title"), {{QStringLiteral("name"), name}}),
                             QStringLiteral("payments"), this, kivo::tr(state, QStringLiteral("save_payment")));
    form->setObjectName(QStringLiteral("debtPaymentForm"));
    m_dialog = form;
    QLabel *owed = roleLabel(kivo::tr(state, QStringLiteral("debt_amount_still_owed_line"),
                                      {{QStringLiteral("amount"), money(debt.value(QStringLiteral("balance")))}}),
                             TextRole::Body, nullptr);
    owed->setObjectName(QStringLiteral("debtPaymentOwedLine"));
    form->addWidget(owed);
    // An amount outside 1 .. the balance is refused under the field, the
    // form staying open with what was typed.
    const double balance = parseAmount(debt.value(QStringLiteral("balance")));
    FieldRules amountRules;
    amountRules.required = true;
    // An empty text means the amount is accepted. The balance and the refusal are captured by
    // value, as the check runs after this code has moved on; with a balance of 500, an entry of
    // 501 gets the refusal.
    amountRules.check = [balance, refusal = kivo::tr(state, QStringLiteral("enter_an_amount_between_1_and"),
                                                     {{QStringLiteral("amount"), formatAmount(balance)}})](const QString &text) {
        return debtPaymentAccepted(parseAmount(text), balance) ? QString() : refusal;
    };
    // The amount starts without a value, so a payment of the full balance has to be typed and is
    // not suggested.
    AppDecoratedField *amount = form->addMoney(QStringLiteral("debtPaymentAmountField"),
                                               kivo::tr(state, QStringLiteral("amount_received")), std::nullopt, amountRules);
    AppDecoratedField *note =
        form->addText(QStringLiteral("debtPaymentNoteField"), kivo::tr(state, QStringLiteral("payment_note_optional")));
    if (auto *line = qobject_cast<QLineEdit *>(note->editor()))
        line->setPlaceholderText(kivo::tr(state, QStringLiteral("cash_mobile_money_reference")));
    if (amount->editor())
        amount->editor()->setFocus();

    AppState *statePtr = &state;
    // Holds its own copy of the debt. The field's check and the kept record therefore start from
    // the same balance, even if the list reloads while the form is open.
    FormWriteBuild build = [form, debt, statePtr]() -> std::optional<ConfirmedWrite> {
        return debtPaymentWrite(*statePtr, form, debt);
    };
    FormRefusalText refused = [statePtr](std::exception_ptr failure) {
        return refusalText(failure, kivo::tr(*statePtr, QStringLiteral("could_not_save_the_payment")));
    };
    QCoro::Task<std::optional<WriteOutcome>> running = openForm(std::move(claim), form, std::move(build), std::move(refused));
    const std::optional<WriteOutcome> outcome = co_await std::move(running);
    // The page reloaded when the payment was sent or kept.
    if (!ticket || !outcome)
        co_return;
    // Reached only while the page is still there. The merge that follows uses m_list and m_filter
    // as they are now, not as they were when the form opened, since either may have changed during
    // the wait.
    showFormWrite(this, *outcome);
    // The payment kept on this device shows at once: the list shown is laid
    // under the device's debts again, without waiting for the read.
    if (outcome->kept())
        showList(mergeCustomerDebtsWithLocal(appState(), m_list, m_filter));
}

QCoro::Task<void> CustomerDebtsScreen::followUp(QJsonObject debt)
{
    const ScreenGuard::Ticket ticket = pageTicket();
    AppState &state = appState();
    if (debt.isEmpty())
        co_return;
    FormClaim claim = claimForm();
    if (!claim)
        co_return;
    const QString name = jsonText(debt, QStringLiteral("customer_name"));
    auto *form = new AppForm(kivo::tr(state, QStringLiteral("debt_follow_up_title"), {{QStringLiteral("name"), name}}),
                             QStringLiteral("phone"), this, kivo::tr(state, QStringLiteral("save_follow_up")));
    form->setObjectName(QStringLiteral("debtFollowUpForm"));
    m_dialog = form;
    AppDecoratedField *note =
        form->addText(QStringLiteral("debtFollowUpNoteField"), kivo::tr(state, QStringLiteral("follow_up_result")));
    if (auto *line = qobject_cast<QLineEdit *>(note->editor())) {
        line->setPlaceholderText(kivo::tr(state, QStringLiteral("called_customer_promised_to_pay_on_friday")));
        line->setFocus();
    }
    const QDate today = state.clock().now().date();
    FieldRules dateRules;
    // A new promise can be dated from the current day up to 3650 days ahead, about ten years; a
    // past day cannot be chosen.
    dateRules.firstDate = today;
    dateRules.lastDate = today.addDays(3650);
    // The empty QDate leaves the field without a value, and followUpWrite sends null if it stays
    // that way.
    AppDecoratedField *date = form->addDate(QStringLiteral("debtFollowUpDateField"),
                                            kivo::tr(state, QStringLiteral("change_promised_date_optional")), QDate(), dateRules);
    AppState *statePtr = &state;
    // The form is the context object, so the handler ends with it and cannot reach the date field
    // after both are gone.
    connect(form, &AppForm::fieldChanged, form, [form, date, statePtr](const QString &field) {
        // The signal reports other fields too; typing in the note must not rewrite the date's
        // label.
        if (field != QLatin1String("debtFollowUpDateField"))
            return;
        const QDate chosen = form->date(field);
        // The label repeats the chosen date in the screen's language and returns to the optional
        // wording when the date is cleared.
        date->setLabel(chosen.isValid()
                           ? kivo::tr(*statePtr, QStringLiteral("debt_new_date"),
                                      {{QStringLiteral("date"), dateText(screenLanguage(*statePtr), chosen, QStringLiteral("d MMM yyyy"))}})
                           : kivo::tr(*statePtr, QStringLiteral("change_promised_date_optional")));
    });

    // As with a payment, the closure holds the debt as it was when the form opened, so a selection
    // changed meanwhile cannot send the note to another customer's debt.
    FormWriteBuild build = [form, debt, statePtr]() -> std::optional<ConfirmedWrite> {
        return followUpWrite(*statePtr, form, debt);
    };
    // Told in the form, which keeps the note typed.
    FormRefusalText refused = [form](std::exception_ptr failure) { return followUpRefusalText(form, failure); };
    QCoro::Task<std::optional<WriteOutcome>> running = openForm(std::move(claim), form, std::move(build), std::move(refused));
    // No list is merged by hand afterwards, unlike in recordPayment, because a follow-up is never
    // kept on the device.
    const std::optional<WriteOutcome> outcome = co_await std::move(running);
    // The page reloaded when the follow-up was sent.
    if (ticket && outcome)
        showFormWrite(this, *outcome);
}

} // namespace kivo
