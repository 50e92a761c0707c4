#pragma once

#include "core/PeriodRows.h"
#include "ui/DialogService.h"
#include "ui/ScreenGuard.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;

namespace kivo {

class AppState;
class PeriodFilterBar;

// The period a page shows and how the user changes it: the period bar (one
// chip per preset and the custom chip), the custom-range dialog, and the
// chosen period with its bounds. A tap on a preset chooses it; the
// custom chip opens the range dialog, whose answer chooses "custom" with its
// dates (a dismissed dialog changes nothing). Every change emits changed():
// the page filters what it loaded, or loads again.
//
//   PeriodChooser::Fields fields;
//   fields.barName = QStringLiteral("transportPeriodBar");
//   fields.periodKey = QStringLiteral("month");
//   m_period = new PeriodChooser(state, this, fields);
//   layout->addWidget(m_period->bar());
//   connect(m_period, &PeriodChooser::changed, this, &ShellPage::reload);
//
// A page with a period bar of its own (a hero's period menu) calls choose()
// and pickCustomRange() from it and never asks for bar().
class PeriodChooser : public QObject {
    Q_OBJECT
public:
    struct Fields {
        // The object name of the bar (its chips are "periodChip_<key>" and
        // "periodCustomChip").
        QString barName;
        QString periodKey = QStringLiteral("day");
        // The custom range the page starts with: this many days up to today.
        int customDays = 7;
        // Whether a tap on the preset already chosen is a change again (the
        // page asks again), or changes nothing.
        bool repeatChanges = true;
        // The days the range dialog offers, from the local date of today.
        std::function<DateRange(const QDate &today)> offeredDays = [](const QDate &today) {
            return DateRange{QDate(2020, 1, 1), today};
        };
    };

    // The chooser belongs to the page: its dialog opens over the page, and an
    // answer that arrives after the page closed or the business changed is
    // dropped.
    PeriodChooser(AppState &state, QWidget *page, Fields fields);

    // The period bar, made at the first call for the page to place; its chips
    // follow the chosen period and the language.
    QWidget *bar();

    const ListPeriod &period() const { return m_period; }
    const QString &key() const { return m_period.key; }
    // The first and last instants of the chosen period's local days.
    PeriodBounds bounds() const;

    // Chooses a preset (or "custom" with the custom dates already held);
    // choosing the period already shown is a change only with repeatChanges.
    void choose(const QString &periodKey);
    // Opens the range dialog on the custom dates; an answer chooses "custom".
    QCoro::Task<void> pickCustomRange();

Q_SIGNALS:
    void changed();

private:
    void buildBar();
    void showChoice();

    AppState &m_state;
    QWidget *m_page;
    Fields m_fields;
    ListPeriod m_period;
    ScreenGuard m_guard;
    QPointer<QWidget> m_holder;
    PeriodFilterBar *m_bar = nullptr;
};

} // namespace kivo
