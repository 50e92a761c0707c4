/*
 * Builds the scrolling board once, in the constructor, and refills it on each show() call from the
 * two lists the caller hands in. show() has collectionsFigures turn the entries and open loans
 * into figures, paints the three chips from them and fills two list models. A model row is a
 * single QJsonObject, so a borrower's loans travel as an array under the key "loans", and the tile
 * presenter and the click handlers unpack that same key. Clicks leave the board as signals, and
 * the owner of the board does the collecting and opens the history.
 */
#include "features/finance/CollectionsBoard.h"

#include "core/DateText.h"
#include "core/AppState.h"
#include "core/Json.h"
#include "core/LoanArithmetic.h"
#include "core/Money.h"
#include "core/TextLookup.h"
#include "ui/Icons.h"
#include "ui/RecordList.h"
#include "ui/Theme.h"
#include "ui/ThemeAccents.h"
#include "features/finance/FinanceRules.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QVBoxLayout>

namespace kivo {

namespace {

// One stat chip: icon, value and label in the chip's colour.
QFrame *statChip(const QString &label, const QString &iconName, const QString &valueName, QLabel **value, QWidget *parent)
{
    auto *chip = new QFrame(parent);
    chip->setFrameShape(QFrame::StyledPanel);
    auto *column = new QVBoxLayout(chip);
    column->setContentsMargins(12, 12, 12, 12);
    column->addWidget(new IconLabel(iconName, 18, theme::accent, chip));
    *value = roleLabel(QString(), TextRole::Money, chip);
    (*value)->setObjectName(valueName);
    // The value label starts empty and goes back through the out pointer, so that show() can fill
    // it later; icon and caption stay as built here.
    column->addWidget(*value);
    QLabel *caption = roleLabel(label, TextRole::Caption, chip);
    caption->setWordWrap(true);
    column->addWidget(caption);
    return chip;
}

// The colour is stored twice: its name in the "accent" property, where it can be read back, and in
// the palette. palette() gives a read-only reference, so a copy is changed and set on the label
// again; without that last step the text would keep its old colour.
void paintValue(QLabel *value, const QString &text, const QColor &color)
{
    value->setText(text);
    value->setProperty("accent", color.name());
    QPalette palette = value->palette();
    palette.setColor(QPalette::WindowText, color);
    value->setPalette(palette);
}

// The lists take the height of their rows: the board scrolls as a whole.
void fitToRows(RecordTileView *view)
{
    // Each row counts with its spacing above and below, plus 4 pixels at the end: two rows of 60
    // with a spacing of 4 give 2 × (60 + 8) + 4 = 140. The height is fixed, so this has to run
    // again after each change of rows. An empty model gives 4, and show() hides the view then.
    int height = 0;
    for (int row = 0; row < view->model()->rowCount(); ++row)
        height += view->sizeHintForRow(row) + view->spacing() * 2;
    view->setFixedHeight(height + 4);
}

} // namespace

CollectionsBoard::CollectionsBoard(AppState &state, QWidget *parent) : QScrollArea(parent), m_state(state)
{
    setObjectName(QStringLiteral("collectionsBoard"));
    // Lets the inner widget follow the viewport's width, which the word-wrapped labels need to
    // break their lines at the right place.
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    auto *inner = new QWidget(this);
    auto *column = new QVBoxLayout(inner);
    column->setContentsMargins(12, 12, 12, 100);
    const auto t = [&state](const char *key) { return kivo::tr(state, QString::fromLatin1(key)); };

    column->addWidget(roleLabel(t("collections"), TextRole::Title, inner));
    QLabel *subtitle = roleLabel(t("collections_subtitle"), TextRole::Caption, inner, theme::mutedText);
    subtitle->setWordWrap(true);
    column->addWidget(subtitle);
    column->addSpacing(14);
    auto *chips = new QHBoxLayout;
    chips->setSpacing(8);
    chips->addWidget(statChip(t("collections_collected_today"), QStringLiteral("today"), QStringLiteral("collectedTodayValue"),
                              &m_today, inner), 1);
    chips->addWidget(statChip(t("collections_collected_week"), QStringLiteral("date_range"), QStringLiteral("collectedWeekValue"),
                              &m_week, inner), 1);
    chips->addWidget(statChip(t("collections_due_today"), QStringLiteral("notifications_active"),
                              QStringLiteral("dueTodayValue"), &m_due, inner), 1);
    column->addLayout(chips);

    column->addSpacing(18);
    column->addWidget(roleLabel(t("collections_due_now"), TextRole::Subtitle, inner));
    // The presenters are kept by the models and run long after this constructor, so they carry a
    // copied pointer; the state must outlive both models.
    AppState *statePtr = &state;
    m_borrowerModel = new RecordListModel(
        [statePtr](const QJsonObject &row) {
            QList<QJsonObject> group;
            for (const QJsonValue &loan : row.value(QStringLiteral("loans")).toArray())
                group.append(loan.toObject());
            return borrowerTile(*statePtr, group);
        },
        this);
    m_borrowers = makeRecordTileView(m_borrowerModel, QStringLiteral("collectionsBorrowerList"), inner);
    // fitToRows gives the view its full height, so a scroll bar of its own would only compete with
    // the board's.
    m_borrowers->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column->addWidget(m_borrowers);
    m_noLoans = roleLabel(t("no_active_loans_to_collect"), TextRole::Body, inner, theme::mutedText);
    m_noLoans->setObjectName(QStringLiteral("collectionsNoLoans"));
    m_noLoans->setWordWrap(true);
    m_noLoans->setContentsMargins(16, 16, 16, 16);
    column->addWidget(m_noLoans);

    column->addSpacing(16);
    column->addWidget(roleLabel(t("collections_recent"), TextRole::Subtitle, inner));
    m_recentModel = new RecordListModel([statePtr](const QJsonObject &row) { return recentTile(*statePtr, row); }, this);
    m_recent = makeRecordTileView(m_recentModel, QStringLiteral("collectionsRecentList"), inner);
    m_recent->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column->addWidget(m_recent);
    m_noRecent = roleLabel(t("collections_empty_help"), TextRole::Caption, inner, theme::faintText);
    m_noRecent->setObjectName(QStringLiteral("collectionsRecentEmpty"));
    m_noRecent->setWordWrap(true);
    column->addWidget(m_noRecent);
    column->addStretch(1);
    setWidget(inner);

    // Keeps the order of the loans, because receivers of collectRequested take the first one as
    // the loan to be paid.
    const auto groupOf = [](const QJsonObject &row) {
        QList<QJsonObject> group;
        for (const QJsonValue &loan : row.value(QStringLiteral("loans")).toArray())
            group.append(loan.toObject());
        return group;
    };
    // The row is looked up at the moment of the click, so both handlers work on what the last
    // show() put into the model.
    connect(m_borrowers, &RecordTileView::buttonClicked, this, [this, groupOf](const QModelIndex &index) {
        Q_EMIT collectRequested(groupOf(m_borrowerModel->rowAt(index.row())));
    });
    connect(m_borrowers, &QListView::clicked, this, [this, groupOf](const QModelIndex &index) {
        const QList<QJsonObject> group = groupOf(m_borrowerModel->rowAt(index.row()));
        // The name is taken from the same summary that gives the card its title, so the history is
        // asked for under the name the user sees.
        Q_EMIT historyRequested(jsonText(summarizeBorrowerLoans(group), QStringLiteral("borrower_name")), group);
    });
    connect(m_recent, &QListView::clicked, this, [this](const QModelIndex &index) {
        // An entry carries no loans of its own, so the signal goes out with an empty list and the
        // name alone; the receiver has to cope with that. The name is trimmed, so one made of
        // blanks counts as no person, as in recentTile.
        const QJsonObject entry = m_recentModel->rowAt(index.row());
        const QString person = jsonText(entry, QStringLiteral("person_name")).trimmed();
        // Only a repayment with a person opens a history; other rows do not react.
        if (jsonText(entry, QStringLiteral("entry_type")) == QLatin1String("loan_repayment") && !person.isEmpty())
            Q_EMIT historyRequested(person, {});
    });
}

void CollectionsBoard::show(const QList<QJsonObject> &entries, const QList<QJsonObject> &activeLoans, const QDate &today)
{
    // Stored first, and everything below reads from it, so the chips, the cards and figures()
    // agree. A further call replaces the figures; nothing adds up across calls.
    m_figures = collectionsFigures(entries, activeLoans, today);
    const QString currency = m_state.currencyProvider.code();
    paintValue(m_today, formatMoney(currency, m_figures.collectedToday), theme::success);
    paintValue(m_week, formatMoney(currency, m_figures.collectedThisWeek), theme::accentTeal);
    paintValue(m_due, QString::number(m_figures.dueCount), m_figures.dueCount >= 1 ? theme::warning : theme::neutral);

    // Wraps each group in a row object. Three loans in groups of two and one become two rows, the
    // first holding an array of two loans and the second an array of one.
    QList<QJsonObject> groups;
    for (const QList<QJsonObject> &group : m_figures.borrowerGroups) {
        QJsonArray loans;
        for (const QJsonObject &loan : group)
            loans.append(loan);
        groups.append(QJsonObject{{QStringLiteral("loans"), loans}});
    }
    // The rows go in before fitToRows measures them: it reads the model's row count and the view's
    // hints, and in the other order the list would keep the height of the previous rows. List and
    // empty text are switched as a pair, so one of the two is shown.
    m_borrowerModel->setRows(groups);
    m_noLoans->setVisible(groups.isEmpty());
    m_borrowers->setVisible(!groups.isEmpty());
    fitToRows(m_borrowers);
    m_recentModel->setRows(m_figures.recent);
    m_noRecent->setVisible(m_figures.recent.isEmpty());
    m_recent->setVisible(!m_figures.recent.isEmpty());
    fitToRows(m_recent);
}

RecordTile CollectionsBoard::borrowerTile(const AppState &state, const QList<QJsonObject> &group)
{
    // One card stands for the borrower's whole group, so due date, balance, instalment and status
    // all come from the summary and not from a single loan.
    const QJsonObject summary = summarizeBorrowerLoans(group);
    const QString currency = state.currencyProvider.code();
    const bool overdue = jsonText(summary, QStringLiteral("status")) == QLatin1String("overdue");
    RecordTile tile;
    tile.title = jsonText(summary, QStringLiteral("borrower_name"));
    tile.subtitle = kivo::tr(state, QStringLiteral("due_on_date"),
                             {{QStringLiteral("date"), valueText(summary.value(QStringLiteral("due_date")))}});
    QString balance = kivo::tr(state, QStringLiteral("remaining_balance")) + QStringLiteral(": ")
        + formatMoney(currency, summary.value(QStringLiteral("balance")));
    // The part about this payment is added only above zero: with an instalment of 250 the line
    // reads balance · amount due, with 0 it is the balance alone.
    const double instalment = parseAmount(summary.value(QStringLiteral("installment_total")));
    if (instalment > 0)
        balance += QStringLiteral(" · ")
            + kivo::tr(state, QStringLiteral("loan_amount_due_this_payment"),
                       {{QStringLiteral("amount"), formatMoney(currency, instalment)}});
    tile.addLine(balance);
    tile.iconName = overdue ? QStringLiteral("warning") : QStringLiteral("person");
    tile.accent = overdue ? theme::danger : theme::accentTeal;
    if (overdue)
        tile.tint = theme::danger;
    tile.button.label = kivo::tr(state, QStringLiteral("collect_now"));
    tile.button.look = TileButton::Look::Tonal;
    tile.wrap = true;
    return tile;
}

RecordTile CollectionsBoard::recentTile(const AppState &state, const QJsonObject &entry)
{
    // Decides the title and the icon. A repayment that names a person is titled with that name; a
    // repayment without one, like each other kind of entry, shows its category in the screen's
    // language. The plus sign and the colour do not depend on the kind.
    const bool repayment = jsonText(entry, QStringLiteral("entry_type")) == QLatin1String("loan_repayment");
    const QString person = jsonText(entry, QStringLiteral("person_name")).trimmed();
    RecordTile tile;
    tile.title = repayment && !person.isEmpty()
                     ? person
                     : shownFinanceCategory(screenLanguage(state), jsonText(entry, QStringLiteral("category")));
    tile.subtitle = jsonText(entry, QStringLiteral("entry_date")) + QStringLiteral(" · ")
        + jsonText(entry, QStringLiteral("description"));
    tile.iconName = repayment ? QStringLiteral("payments") : QStringLiteral("receipt");
    tile.accent = theme::success;
    tile.trailing = QStringLiteral("+ ") + formatMoney(state.currencyProvider.code(), entry.value(QStringLiteral("amount")));
    tile.trailingColor = theme::success;
    tile.pending = jsonBool(entry, QStringLiteral("pending_offline"));
    return tile;
}

} // namespace kivo
