#pragma once

#include "core/PeriodRows.h"
#include "ui/DialogService.h"
#include "ui/ListPage.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>

#include <functional>
#include <limits>
#include <vector>

class QLabel;
class QMenu;
class QPushButton;

namespace kivo {

class MoneyPageHeader;
class MyActivityPerformance;
class PeriodChooser;

// A list of money records of a chosen period (purchases, expenses, and the
// reports built like them): a money header with the period's total and
// "<n> records", the period bar with its custom-range picker (both stay shown
// while the list loads or fails), the owner's approval banner and the user's
// own activity of the module, the painted list, and an empty card when the
// period has no record. The whole list is loaded once; choosing a period only
// filters it on the device by each row's local "created_at" date.
//
//   class ExpensesScreen : public PeriodListPage {
//       ExpensesScreen(AppState &state) : PeriodListPage(state, expensesFields())
//       {
//           rowMenu(QStringLiteral("expenseRowMenu"),
//                   {{QStringLiteral("edit_expense"), QStringLiteral("expenseEditAction"),
//                     [this](QJsonObject row) { return addExpense(row); }}});
//           addBottomButton(QStringLiteral("new_expense"), QStringLiteral("add"),
//                           QStringLiteral("newExpenseButton"), [this] { return addExpense(); });
//       }
//       QCoro::Task<QList<QJsonObject>> loadRows() override;   // every row
//       RecordTile present(const QJsonObject &row) const override;
//       bool allowsRowMenu(const QJsonObject &) const override { return m_canManage; }
//   };
//
// A page whose rows carry a calendar day (a "yyyy-MM-dd" field) rather than
// a "created_at" instant names that field (`dayField`); a page without a
// title key shows no money header (only the period bar). The first period,
// the custom range's days and the days the range dialog offers are the
// page's to choose too.
//
// Object names follow the page's name: "<name>Header" (its amount
// "moneyPageHeaderAmount" and caption "moneyPageHeaderCaption"),
// "<name>PeriodBar" (chips "periodChip_<key>", "periodCustomChip"),
// "<name>List" and "<name>EmptyCard".
class PeriodListPage : public ListPage {
    Q_OBJECT
public:
    struct Fields {
        // The prefix of the object names ("expenses").
        QString name;
        // The header: title and subtitle keys, its Material icon, the
        // expense colours, and the figure of each row summed as the total.
        QString titleKey;
        QString subtitleKey;
        QString iconName;
        bool expense = false;
        QString figure;
        // The module of the approval banner and of the activity card.
        QString module;
        // The card of a period without records: icon, title and text keys.
        QString emptyIcon;
        QString emptyTitleKey;
        QString emptyTextKey;
        // The field whose calendar day ("yyyy-MM-dd", a time after it
        // ignored) places a row in a period; none: its "created_at" instant.
        QString dayField;
        // The period shown first, the days of the custom range it starts
        // with, and the days the range dialog offers (from today).
        QString periodKey = QStringLiteral("day");
        int customDays = 7;
        std::function<DateRange(const QDate &today)> offeredDays;
    };

    // One entry of the row menu: its text key, object name and action.
    struct RowMenuEntry {
        QString key;
        QString objectName;
        std::function<QCoro::Task<void>(QJsonObject row)> action;
    };

    PeriodListPage(AppState &state, Fields fields, QWidget *parent = nullptr);
    ~PeriodListPage() override;

    // Every row of the last load, and those of the period (in their order).
    const JsonRows &loadedRows() const { return model()->rows(); }
    const QList<QJsonObject> &periodRows() const;
    double periodTotal() const;
    const ListPeriod &period() const;
    PeriodChooser *periodChooser() const { return m_chooser; }

    void choosePeriod(const QString &periodKey);
    QCoro::Task<void> chooseCustomDates();
    // Opens the row menu at the position; nullptr when the page allows no
    // menu for the row (or has none).
    QMenu *openRowMenu(const QJsonObject &row, const QPoint &globalPos);

    MyActivityPerformance *activityCard() const { return m_activity; }

protected:
    // The row menu, opened by a click or the context menu on a row.
    void rowMenu(const QString &menuName, std::vector<RowMenuEntry> entries);
    // Whether the row menu is offered for a row (always by default); e.g.
    // only to owners and managers.
    virtual bool allowsRowMenu(const QJsonObject &row) const;
    // A widget placed under the period bar, shown in every state.
    void addUnderPeriodBar(QWidget *widget);
    // A filled button under the page, shown in every state.
    QPushButton *addBottomButton(const QString &textKey, const QString &iconName, const QString &objectName,
                                 std::function<QCoro::Task<void>()> action);

    bool accepts(const QJsonObject &row) const override;
    void rowsLoaded() override;

    // The calendar days (calendarDayKey of the day field, dayKeys[i] for
    // rows[i]) of the rows a load is about to hand over, where the page read
    // them already: the list takes them for those very rows instead of
    // reading every row's day again. Rows that are not these (another load,
    // a changed list) have their days read as usual.
    void knowRowDays(const JsonRows &rows, std::vector<int> dayKeys);
    // Whether the loaded row at a place lies in the period (on its days, on
    // a page with a day field; else between its instants), read by place: a
    // row read in place is not decoded.
    bool onPeriodAt(int sourceRow) const;

private:
    void showPeriod();
    void takePeriod();
    void followChanges();
    void takeChangedTimes(int first, int last);
    void collectPeriodRows() const;
    // The place of a row among the loaded rows (asked by reference into
    // them); -1 for any other row.
    qsizetype loadedPlace(const QJsonObject &row) const;
    // The time of the loaded row at a place as one number: its calendar day
    // (calendarDayKey of the day field) on a page with a day field, else its
    // instant (instantMsOf its "created_at"); kNoTime when it names none.
    qint64 rowTimeAt(qsizetype at) const;

    Fields m_fields;
    // The day field's name as the rows' keys are looked up.
    QByteArray m_dayFieldKey;
    PeriodChooser *m_chooser = nullptr;
    // The chosen period's instants, worked out once per filtering.
    PeriodBounds m_bounds;
    LocalDateRange m_days;
    int m_firstDay = 0;
    int m_lastDay = -1;
    // Each loaded row's time (rowTimeAt), read at the first filtering after
    // the rows changed: a period switch compares numbers.
    static constexpr qint64 kNoTime = std::numeric_limits<qint64>::min();
    mutable std::vector<qint64> m_rowTimes;
    // Days told with the rows they belong to (knowRowDays), until taken.
    mutable JsonRows m_knownDayRows;
    mutable std::vector<int> m_knownDayKeys;
    QWidget *m_top = nullptr;
    // The period's rows and total, collected when asked after the shown rows changed.
    mutable QList<QJsonObject> m_periodRows;
    mutable double m_total = 0;
    mutable bool m_periodRowsStale = true;
    MoneyPageHeader *m_header = nullptr;
    QLabel *m_amount = nullptr;
    QLabel *m_caption = nullptr;
    MyActivityPerformance *m_activity = nullptr;
    QString m_menuName;
    std::vector<RowMenuEntry> m_menuEntries;
};

} // namespace kivo
