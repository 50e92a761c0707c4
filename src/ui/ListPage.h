#pragma once

#include "core/TextFinder.h"
#include "ui/RecordList.h"
#include "ui/ShellPage.h"

#include <QJsonObject>
#include <QList>

#include <optional>

class QLabel;
class QLineEdit;
class QVBoxLayout;
class QListView;

namespace kivo {

class ModuleApprovalAlerts;

// A page that shows a list that can grow to thousands of rows: an optional
// filter bar, a search field, the owner's approval banner of the page's
// module, and a list view whose rows are painted record tiles (never one
// widget per row). The subclass says how rows are loaded and shown:
//
//   class SuppliersPage : public ListPage {
//       QCoro::Task<QList<QJsonObject>> loadRows() override
//       { co_return co_await loadOfflineList(appState(), "/api/v1/suppliers"); }
//       RecordTile present(const QJsonObject &row) const override
//       { return {jsonText(row, "name"), jsonText(row, "phone")}; }
//   };
//
// A reload keeps the search text and the filter bar's choices; an answer that
// arrives for an earlier load or another business is dropped.
class ListPage : public ShellPage {
    Q_OBJECT
public:
    explicit ListPage(AppState &state, QWidget *parent = nullptr);

    QLineEdit *searchField() const { return m_search; }
    RecordTileView *listView() const { return m_view; }
    RecordListModel *model() const { return m_model; }
    RecordFilterModel *filterModel() const { return m_filter; }
    // The rows shown now (after the search and the subclass's filter).
    int shownRowCount() const;
    // The record and tile shown at a place of the list (empty past its end).
    QJsonObject shownRowAt(int row) const;
    RecordTile shownTileAt(int row) const;
    // The rows of the last load, whatever model() shows now.
    const JsonRows &loadedRows() const { return m_loadedRows; }
    // The line shown when the search or filter leaves nothing.
    QLabel *noMatchesLabel() const { return m_noMatches; }

Q_SIGNALS:
    // A row was clicked or activated with the keyboard.
    void rowActivated(const QJsonObject &row);

protected:
    // The rows of the list, newest answer wins. Throwing shows the failure.
    virtual QCoro::Task<QList<QJsonObject>> loadRows();
    // The same for a page whose rows may be read in place from an answer's
    // bytes (a long list): by default the rows of loadRows().
    virtual QCoro::Task<JsonRows> loadRowSet();
    // How one row looks.
    virtual RecordTile present(const QJsonObject &row) const = 0;
    // Whether a row is shown for the filter bar's choices (every row by
    // default). A keystroke does not ask again: call refilter() when what
    // it reads changed. The search is the list page's own: a row is shown
    // when its searchText contains the search text, ignoring case and
    // surrounding spaces; an empty search shows every row.
    virtual bool accepts(const QJsonObject &row) const;
    // accepts() asked with the row's place among the model's rows, for a page
    // that worked out what it compares once per load, by place in
    // loadedRows(); by default accepts(row).
    virtual bool acceptsAt(int sourceRow, const QJsonObject &row) const;
    // The same asked by place alone, for a page that answers without the
    // row's record (a row read in place is then not decoded): by default
    // acceptsAt with the row's record.
    virtual bool acceptsRow(int sourceRow) const;
    // The text a search is compared with for one row (ignoring case): by
    // default the tile's title and subtitle.
    virtual QString searchText(const QJsonObject &row) const;
    // The same asked by place among the model's rows, for a page that reads
    // it without the row's record (a row read in place is then not
    // decoded): by default searchText of the row's record.
    virtual QString searchTextAt(int sourceRow) const;
    // The text shown when the search or filter leaves nothing: by default the
    // one given to setEmptyTexts (or the shared "no matches").
    virtual QString noMatchesText() const;
    // Rows the page shows for its present choices instead of the loaded ones,
    // for a view of another kind (the rooms of a house, each with its open
    // record or as vacant). None (the default): the loaded rows, narrowed by
    // accepts() and the search, so a keystroke only hides and shows rows.
    // Rows given here are shown as they are. Asked after each load, at
    // refilter() and at each keystroke; while it gives rows, model() holds
    // them.
    virtual std::optional<QList<QJsonObject>> rowsForChoices() const;

    // Places a filter bar (chips, period bar, …) above the search field.
    void setFilterBar(QWidget *bar);
    // Shows the owner's approval banner of a module at the top of the
    // content, above the list, scrolling with it; an approval made in it
    // reloads the list.
    void setApprovalModule(const QString &moduleKey);
    // The texts shown when the list is empty, and when the search or filter
    // leaves nothing.
    void setEmptyTexts(const QString &noRows, const QString &noMatches = {});
    // Applies the search and filter again (call after a filter choice changed).
    void refilter();
    // Shows or hides the search field (shown by default).
    void setSearchVisible(bool visible);
    // A view shown instead of the plain no-matches line whenever the list
    // shows no row (an empty state card); the page takes it.
    void setNoMatchesView(QWidget *view);
    // Whether the no-matches text also shows when the list has no rows at all
    // (off by default): for a page that keeps its filter bar usable then and
    // decides its own empty state in rowsLoaded.
    void setNoMatchesWithoutRows(bool shown) { m_noMatchesWithoutRows = shown; }
    // From inside loadRowSet, while its load is current: the first rows of
    // a long list, shown (searched and filtered as the load's rows are, in
    // loadedRows() meanwhile) and painted before the rest is read. No empty
    // state, no rowsLoaded, no kept-copy notice for them: the load's rows
    // replace them when it ends, and a load that fails takes them away.
    void showFirstRows(JsonRows rows);
    // Whether showFirstRows shows rows now: not outside a load, nor while
    // the page shows its content already (a reload keeps it meanwhile).
    bool firstRowsWanted() const;
    // Called after each load's rows are in the model. By default a load
    // without rows shows the page's empty state (setEmptyTexts); a page
    // whose filter bar must stay usable then overrides it.
    virtual void rowsLoaded();

private:
    QCoro::Task<void> load() final;
    void updateNoMatches();
    // Whether the approval banner shows requests now.
    bool approvalsWaiting() const;
    bool rowShown(int sourceRow) const;
    // Puts the page's own rows (rowsForChoices) or the loaded rows in the
    // model; true when the model was reset (and filtered with it).
    bool takeRowSet(bool afterLoad);
    // Puts the rows of the load before back, when the load that failed had
    // shown its first rows.
    void dropFirstRows();

    QWidget *m_listHeader = nullptr;
    QWidget *m_filterSlot = nullptr;
    QLineEdit *m_search = nullptr;
    RecordTileView *m_view = nullptr;
    QLabel *m_noMatches = nullptr;
    QWidget *m_noMatchesView = nullptr;
    QWidget *m_searchRow = nullptr;
    RecordListModel *m_model = nullptr;
    RecordFilterModel *m_filter = nullptr;
    ModuleApprovalAlerts *m_approvals = nullptr;
    QString m_noRowsText;
    QString m_noMatchesText;
    JsonRows m_loadedRows;
    // While a load shows its first rows: the rows of the load before.
    std::optional<JsonRows> m_rowsBeforeFirst;
    bool m_ownRows = false; // the model holds rowsForChoices()
    bool m_noMatchesWithoutRows = false;
    // The kept-copy notice shows because the server was known not to answer.
    bool m_keptForSilence = false;
    // The search, trimmed and case-folded, ready to be found in each row's text.
    TextFinder m_needle;
    // Each row's searchText, case-folded, made at the first search after
    // the rows (or their texts) changed, or a batch at a time before it
    // from the moment the search field takes the focus.
    mutable QStringList m_searchTexts;
    bool m_preparingSearch = false;
    void makeSearchTexts(qsizetype end) const;
    void prepareSearchTexts();
    // The search field, its row in the layout, and what a keystroke does.
    void buildSearchRow(QVBoxLayout *layout);
    // Rows shown while the server is known not to answer are told as the
    // device's kept copy, and no longer once it answers.
    void followServerReachability();
    // Whether rows shown now are what the device kept: there are some, and
    // the server is known not to answer.
    bool keptForSilence(const JsonRows &rows) const;
    // Each row's last accepts() answer (-1: not asked yet), reused while
    // only the search changed (m_searchOnly).
    mutable QList<qint8> m_accepted;
    bool m_searchOnly = false;
    // Each row's last search answer (-1: not compared yet), for the search
    // m_needle held at that pass. While a keystroke only narrows the search
    // (m_narrowing), a row that did not match is not compared again.
    mutable QList<qint8> m_searchHits;
    bool m_narrowing = false;
};

} // namespace kivo
