#include "ui/ListPage.h"

#include "core/AppState.h"
#include "core/ShownError.h"
#include "core/TextLookup.h"
#include "ui/ApprovalAlerts.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>

namespace kivo {

namespace {

// Asks the page about each row by its index, so that the page can compare
// the search with text it made once per row.
class ListPageFilter final : public RecordFilterModel {
public:
    ListPageFilter(std::function<bool(int)> shown, QObject *parent)
        : RecordFilterModel(parent), m_shown(std::move(shown))
    {
    }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &) const override { return m_shown(sourceRow); }

private:
    std::function<bool(int)> m_shown;
};

// Tells when the search field takes the focus: the user is about to type.
class SearchFocusWatch final : public QObject {
public:
    SearchFocusWatch(QLineEdit *field, std::function<void()> focused) : QObject(field), m_focused(std::move(focused))
    {
        field->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::FocusIn)
            m_focused();
        return false;
    }

private:
    std::function<void()> m_focused;
};

// How many rows' search texts are made in one turn of the event loop while
// the user has not typed yet.
constexpr qsizetype kSearchTextBatch = 1000;

} // namespace

ListPage::ListPage(AppState &state, QWidget *parent) : ShellPage(state, parent)
{
    QVBoxLayout *layout = contentLayout();
    layout->setContentsMargins(0, 4, 0, 0);
    layout->setSpacing(6);

    // The filter bar stays above the list in every state, so a filter that
    // left nothing can be changed back.
    m_listHeader = new QWidget(this);
    m_listHeader->setObjectName(QStringLiteral("listHeader"));
    auto *headerLayout = new QVBoxLayout(m_listHeader);
    headerLayout->setContentsMargins(0, 4, 0, 0);
    headerLayout->setSpacing(6);
    m_filterSlot = new QWidget(m_listHeader);
    m_filterSlot->setObjectName(QStringLiteral("listFilterBar"));
    auto *filterLayout = new QVBoxLayout(m_filterSlot);
    filterLayout->setContentsMargins(0, 0, 0, 0);
    m_filterSlot->setVisible(false);
    headerLayout->addWidget(m_filterSlot);
    setHeader(m_listHeader);

    buildSearchRow(layout);

    m_model = new RecordListModel([this](const QJsonObject &row) { return present(row); }, this);
    // New or changed rows get their search texts and filter answers made anew.
    const auto forget = [this] {
        m_searchTexts.clear();
        m_searchHits.clear();
        m_accepted.clear();
    };
    connect(m_model, &QAbstractItemModel::modelReset, this, forget);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, forget);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, forget);
    m_filter = new ListPageFilter([this](int sourceRow) { return rowShown(sourceRow); }, this);
    m_filter->setSourceModel(m_model);

    m_view = makeRecordTileView(m_filter, QStringLiteral("listView"), contentArea(), QAbstractItemView::SingleSelection);
    layout->addWidget(m_view, 1);

    m_noMatches = new QLabel(contentArea());
    m_noMatches->setObjectName(QStringLiteral("listNoMatches"));
    m_noMatches->setAlignment(Qt::AlignCenter);
    m_noMatches->setWordWrap(true);
    m_noMatches->setVisible(false);
    layout->addWidget(m_noMatches);

    const auto activate = [this](const QModelIndex &index) {
        Q_EMIT rowActivated(index.data(RecordListModel::RecordRole).toJsonObject());
    };
    connect(m_view, &QListView::clicked, this, activate);
    connect(m_view, &QListView::activated, this, activate);
    followServerReachability();
    // The content a load shows (the list among it) asks to be painted once
    // the event loop runs: marked now, it is painted with the window's
    // next paint, not again after a paint that came first (the window
    // shown meanwhile).
    connect(this, &ShellPage::loadFinished, this, [] { QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateLater); });
}

void ListPage::buildSearchRow(QVBoxLayout *layout)
{
    m_search = new QLineEdit(contentArea());
    m_search->setObjectName(QStringLiteral("listSearch"));
    m_search->setProperty("search", true);
    m_search->setClearButtonEnabled(true);
    // The field's own clear button, named so that a test can press it.
    if (auto *clear = m_search->findChild<QToolButton *>())
        clear->setObjectName(QStringLiteral("listSearchClear"));
    m_search->setPlaceholderText(trContext(this, QStringLiteral("search")));
    m_searchRow = new QWidget(contentArea());
    auto *searchLayout = new QVBoxLayout(m_searchRow);
    searchLayout->setContentsMargins(12, 0, 12, 0);
    searchLayout->addWidget(m_search);
    layout->addWidget(m_searchRow);

    // The rows' search texts are made, a batch at a time, from the moment
    // the search field takes the focus: the first keystroke finds them made
    // (a list of thousands of rows would otherwise make them all at once
    // then), and a page nobody searches makes none.
    new SearchFocusWatch(m_search, [this] { prepareSearchTexts(); });
    // A keystroke compares with the texts made for the rows already.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        const QString needle = text.trimmed().toCaseFolded();
        // A search that only grew (or kept the last one inside it) shows no
        // row the last one hid: those rows are not compared again.
        m_narrowing = !m_needle.needle().isEmpty() && needle.contains(m_needle.needle());
        m_needle = TextFinder(needle);
        if (!takeRowSet(false)) {
            m_searchOnly = true;
            m_filter->refilter();
            m_searchOnly = false;
        }
        m_narrowing = false;
        updateNoMatches();
        m_view->layOutIfMeasured();
    });
}

void ListPage::followServerReachability()
{
    // Rows shown from what the device keeps (a kept list shows at once while
    // the server is asked in the background) are told as the device's copy
    // while the server is known not to answer, and no longer once it answers.
    connect(&appState().serverReachableProvider, &ProviderBase::changed, this, [this] {
        if (isLoading() || view() != View::Content || m_loadedRows.isEmpty())
            return;
        if (!appState().serverReachableProvider.get()) {
            if (!showsKeptCopy()) {
                m_keptForSilence = true;
                showKeptCopy(true);
            }
        } else if (std::exchange(m_keptForSilence, false)) {
            showKeptCopy(false);
        }
    });
}

bool ListPage::keptForSilence(const JsonRows &rows) const
{
    return !rows.isEmpty() && !appState().serverReachableProvider.get();
}

int ListPage::shownRowCount() const
{
    return m_filter->rowCount();
}

QJsonObject ListPage::shownRowAt(int row) const
{
    return m_filter->index(row, 0).data(RecordListModel::RecordRole).toJsonObject();
}

RecordTile ListPage::shownTileAt(int row) const
{
    return m_filter->index(row, 0).data(RecordListModel::TileRole).value<RecordTile>();
}

bool ListPage::accepts(const QJsonObject &) const { return true; }

bool ListPage::acceptsAt(int, const QJsonObject &row) const { return accepts(row); }

bool ListPage::acceptsRow(int sourceRow) const { return acceptsAt(sourceRow, m_model->rows().at(sourceRow)); }

QCoro::Task<QList<QJsonObject>> ListPage::loadRows() { co_return QList<QJsonObject>(); }

QCoro::Task<JsonRows> ListPage::loadRowSet() { co_return JsonRows(co_await loadRows()); }

QString ListPage::searchText(const QJsonObject &row) const
{
    const RecordTile tile = present(row);
    // A character no one types keeps a search from matching across the two texts.
    return tile.title + QChar(u'\0') + tile.subtitle;
}

QString ListPage::searchTextAt(int sourceRow) const { return searchText(m_model->rows().at(sourceRow)); }

QString ListPage::noMatchesText() const
{
    return m_noMatchesText.isEmpty() ? trContext(this, QStringLiteral("no_matches")) : m_noMatchesText;
}

std::optional<QList<QJsonObject>> ListPage::rowsForChoices() const { return std::nullopt; }

bool ListPage::takeRowSet(bool afterLoad)
{
    std::optional<QList<QJsonObject>> own = rowsForChoices();
    if (own) {
        m_ownRows = true;
        m_model->setRows(std::move(*own));
        return true;
    }
    if (!afterLoad && !m_ownRows)
        return false;
    m_ownRows = false;
    m_model->setRows(m_loadedRows);
    return true;
}

bool ListPage::rowShown(int sourceRow) const
{
    const JsonRows &rows = m_model->rows();
    if (sourceRow < 0 || sourceRow >= rows.size())
        return false;
    // The page's own rows for its choices are shown as they are.
    if (m_ownRows)
        return true;
    // A keystroke reuses the filter's last answer for the row: it only
    // compares the search. Any other pass asks the page again.
    if (m_accepted.size() != rows.size())
        m_accepted = QList<qint8>(rows.size(), -1);
    qint8 &accepted = m_accepted[sourceRow];
    if (accepted < 0 || !m_searchOnly)
        accepted = acceptsRow(sourceRow) ? 1 : 0;
    if (!accepted)
        return false;
    if (m_needle.needle().isEmpty())
        return true;
    if (m_searchTexts.size() != rows.size())
        makeSearchTexts(rows.size());
    if (m_searchHits.size() != rows.size())
        m_searchHits = QList<qint8>(rows.size(), -1);
    qint8 &hit = m_searchHits[sourceRow];
    if (hit == 0 && m_narrowing)
        return false;
    hit = m_needle.foundIn(m_searchTexts.at(sourceRow)) ? 1 : 0;
    return hit == 1;
}

void ListPage::makeSearchTexts(qsizetype end) const
{
    const qsizetype rows = m_model->rows().size();
    if (m_searchTexts.size() > rows)
        m_searchTexts.clear();
    end = std::min(end, rows);
    m_searchTexts.reserve(rows);
    for (qsizetype i = m_searchTexts.size(); i < end; ++i)
        m_searchTexts.append(searchTextAt(int(i)).toCaseFolded());
}

void ListPage::prepareSearchTexts()
{
    if (m_preparingSearch || m_searchTexts.size() == m_model->rows().size())
        return;
    m_preparingSearch = true;
    QTimer::singleShot(0, this, [this] {
        m_preparingSearch = false;
        makeSearchTexts(m_searchTexts.size() + kSearchTextBatch);
        prepareSearchTexts();
    });
}

void ListPage::setFilterBar(QWidget *bar)
{
    m_filterSlot->layout()->addWidget(bar);
    m_filterSlot->setVisible(true);
}

void ListPage::setApprovalModule(const QString &moduleKey)
{
    if (m_approvals)
        return;
    QPointer<ListPage> self(this);
    m_approvals = new ModuleApprovalAlerts(appState(), moduleKey, [self] {
        if (self)
            self->reload();
    }, ApprovalBannerStyle::general, contentArea());
    // The banner heads the content and scrolls with it: a few waiting
    // requests are taller than a small window leaves under the page's fixed
    // parts (its money header, period chips, filter bar), which would be
    // crushed if the banner stood among them.
    contentLayout()->insertWidget(0, m_approvals);
    // Requests that wait keep the page's content (and the banner in it)
    // shown when the list itself has no rows.
    connect(m_approvals, &ModuleApprovalAlerts::loaded, this, [this] {
        if (!isLoading() && m_model->rowCount() == 0 && !m_approvals->requests().isEmpty() && view() == View::Empty)
            rowsLoaded();
    });
}

bool ListPage::approvalsWaiting() const
{
    return m_approvals && !m_approvals->requests().isEmpty();
}

void ListPage::setEmptyTexts(const QString &noRows, const QString &noMatches)
{
    m_noRowsText = noRows;
    m_noMatchesText = noMatches;
}

void ListPage::refilter()
{
    m_needle = TextFinder(m_search->text().trimmed().toCaseFolded());
    // What the filter reads may have changed with the rows' texts (a new
    // currency, a new language): the search texts are made again when needed.
    m_searchTexts.clear();
    m_searchHits.clear();
    if (!takeRowSet(false))
        m_filter->refilter();
    updateNoMatches();
}

void ListPage::setSearchVisible(bool visible)
{
    m_searchRow->setVisible(visible);
}

void ListPage::setNoMatchesView(QWidget *view)
{
    view->setParent(contentArea());
    contentLayout()->insertWidget(contentLayout()->indexOf(m_noMatches), view, 1);
    m_noMatchesView = view;
    m_noMatches->setVisible(false);
    updateNoMatches();
}

void ListPage::updateNoMatches()
{
    // Without any row the page's empty state shows (rowsLoaded), unless the
    // page keeps its list and gave a view of its own for that.
    const bool none =
        m_filter->rowCount() == 0 && (m_model->rowCount() > 0 || m_noMatchesView || m_noMatchesWithoutRows);
    if (m_noMatchesView) {
        m_noMatchesView->setVisible(none);
    } else {
        if (none)
            m_noMatches->setText(noMatchesText());
        m_noMatches->setVisible(none);
    }
    m_view->setVisible(!none);
}

void ListPage::rowsLoaded()
{
    if (m_model->rowCount() != 0)
        return;
    if (!approvalsWaiting()) {
        setEmpty(m_noRowsText);
        return;
    }
    // The banner's requests stay reachable: the empty list says so on its
    // own line under them.
    clearEmpty();
    if (m_noMatchesView) {
        m_noMatchesView->setVisible(true);
    } else {
        m_noMatches->setText(m_noRowsText.isEmpty() ? noMatchesText() : m_noRowsText);
        m_noMatches->setVisible(true);
    }
    m_view->setVisible(false);
}

bool ListPage::firstRowsWanted() const
{
    // A reload keeps the rows it shows until its own come.
    return isLoading() && view() != View::Content;
}

void ListPage::showFirstRows(JsonRows rows)
{
    if (!firstRowsWanted())
        return;
    if (!m_rowsBeforeFirst)
        m_rowsBeforeFirst = m_loadedRows;
    m_loadedRows = std::move(rows);
    takeRowSet(true);
    updateNoMatches();
    showContentWithinLoad(keptForSilence(m_loadedRows));
    // Painted now: the rest of the list may keep the event loop busy a while.
    m_view->layOutIfMeasured();
    if (m_view->isVisible()) {
        // The updates the content's showing left for later are painted in
        // the same pass, not again once the event loop runs.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateLater);
        m_view->viewport()->repaint();
    }
}

void ListPage::dropFirstRows()
{
    if (!m_rowsBeforeFirst)
        return;
    m_loadedRows = std::move(*m_rowsBeforeFirst);
    m_rowsBeforeFirst.reset();
    takeRowSet(true);
    updateNoMatches();
}

QCoro::Task<void> ListPage::load()
{
    const ScreenGuard::Ticket ticket = loadTicket();
    JsonRows rows;
    std::exception_ptr failure;
    try {
        rows = co_await loadRowSet();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!ticket)
        co_return;
    if (failure) {
        dropFirstRows();
        std::rethrow_exception(failure);
    }
    m_keptForSilence = keptForSilence(rows);
    if (m_keptForSilence)
        markKeptCopy();
    // No rows because the server did not answer and the device keeps none
    // is not an empty list: the page says so, with Retry, instead of its
    // "nothing yet" text. A kept empty list is the list as last read.
    if (rows.isEmpty() && serverSilentInLoad() && !keptCopyServedInLoad()) {
        dropFirstRows();
        throw ShownError(QStringLiteral("records_not_read_server_silent"));
    }
    m_rowsBeforeFirst.reset();
    m_loadedRows = std::move(rows);
    takeRowSet(true);
    updateNoMatches();
    rowsLoaded();
    // Laid out before the next paint rather than within it: a layout run by
    // the paint asks for a second one.
    m_view->layOutIfMeasured();
}

} // namespace kivo
