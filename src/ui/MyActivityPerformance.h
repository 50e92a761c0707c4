#pragma once

#include "net/ApiPaths.h"
#include "net/ApiTypes.h"
#include "ui/ScreenGuard.h"

#include <QColor>
#include <QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>
#include <vector>

class QLabel;
class QProgressBar;
class QToolButton;
class QVBoxLayout;

namespace kivo {

class AppState;
class Chip;
class LateAnswerReload;
class Surface;
class IconLabel;

// One kind of activity the card can show: its title, the phrase after the
// record count, its icon and its colour.
struct MyActivityKind {
    QString kind;
    QString titleKey;
    QString countKey; // "{count} …"
    QString iconName;
    QColor color;
    // Stock shows the units moved instead of a money total.
    bool showsUnits = false;
    // Request paths whose writes change the figures: a write of the user's
    // own sent or kept under one of them reloads the card.
    QStringList writePaths;
};

// The four kinds ("debts", "rezor", "purchases", "expenses"); nothing for any other.
std::optional<MyActivityKind> myActivityKind(const QString &kind);

// The query of the card's request, in the order it is sent: kind, period,
// utc_offset_minutes, and for "custom" start_date and end_date ("yyyy-MM-dd").
QueryParams myActivityQuery(const QString &kind, const QString &period, int utcOffsetMinutes,
                            const QDate &customStart = QDate(), const QDate &customEnd = QDate());

// The headline figure of a report: "<units> units" for stock, else the
// money text of the total; the values in the text form the server sent.
QString myActivityHeadline(const AppState &state, const MyActivityKind &kind, const QJsonObject &summary);

// The signed-in user's own work of one kind over a chosen period, as the
// server computes it: a card with the kind's colour, the headline figure,
// the number of records, and period chips ("Today", "Week", "Month", "Year")
// with a custom-range chip. Embedded by the stock, purchases, expenses and
// debts screens:
//
//   column->addWidget(new MyActivityPerformance(state, QStringLiteral("purchases")));
//
// The first load starts when the card is first shown; each chip tap, each
// confirmed range and each write of the kind's own (sent or kept on the
// write road) starts another, and only the latest answer is shown (an
// earlier one that arrives late is dropped). While there is no answer, or
// after a failed load, the card holds a thin progress bar; an answer without
// a "summary" object adds a short line that the figures could not be shown.
// A server that does not answer is given a moment; then the card shows the
// report the device kept of the same request, or keeps its title and says
// in place of the figures that they could not be read.
//
// Object names: "myActivityCard", "myActivityProgress", "myActivityFailure",
// "myActivityHeader" (tap to fold), "myActivityTitle", "myActivitySubtitle",
// "myActivityHeadline", "myActivityCount", the chips "activityChip_day",
// "activityChip_week", "activityChip_month", "activityChip_year" and
// "activityChipCustom".
class MyActivityPerformance : public QWidget {
    Q_OBJECT
public:
    MyActivityPerformance(AppState &state, QString kind, QWidget *parent = nullptr);
    ~MyActivityPerformance() override;

    const QString &kind() const { return m_kind.kind; }
    const QString &periodKey() const { return m_period; }
    QDateTime customStart() const { return m_customStart; }
    QDateTime customEnd() const { return m_customEnd; }
    // The report shown now (none while loading the first time or after a failure).
    const std::optional<QJsonObject> &report() const { return m_report; }
    bool isExpanded() const;

    // Sets the period and loads it.
    void choose(const QString &periodKey);
    // Asks for a date range; a confirmed one becomes the "custom" period and is loaded.
    QCoro::Task<void> chooseDates();
    // Loads the report of the current period (a newer load wins).
    QCoro::Task<void> load();

Q_SIGNALS:
    // After each load that was not superseded, whatever its outcome.
    void loadFinished();

protected:
    void showEvent(QShowEvent *event) override;

private:
    // The parts of the card, top to bottom.
    void buildProgress(QVBoxLayout *cardLayout);
    QWidget *buildHeader();
    QWidget *buildBody();
    QWidget *buildPeriodChips();
    void showProgress(bool malformed);
    void showReport(const QJsonObject &report);
    // The card's title with, in place of the figures, that they could not
    // be read because the server is not answering.
    void showNotRead();
    void refreshChips();

    AppState &m_state;
    MyActivityKind m_kind;
    QString m_period = QStringLiteral("day");
    QDateTime m_customStart;
    QDateTime m_customEnd;
    std::optional<QJsonObject> m_report;
    ScreenGuard m_guard;
    bool m_started = false;
    LateAnswerReload *m_lateAnswers = nullptr;

    Surface *m_card = nullptr;
    QProgressBar *m_progress = nullptr;
    QLabel *m_failure = nullptr;
    QWidget *m_tile = nullptr;
    QWidget *m_body = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_subtitle = nullptr;
    QLabel *m_headline = nullptr;
    QLabel *m_count = nullptr;
    std::vector<std::pair<QString, Chip *>> m_chips;
    Chip *m_customChip = nullptr;
};

} // namespace kivo
