/*
 * Holds the chosen period of a page and keeps an optional bar in step with it. A choice comes in
 * through choose() or, after a dialog answers, through pickCustomRange(); both write m_period and
 * end in showChoice(), which updates the bar and then emits changed(). bar() creates a lasting
 * holder once, while buildBar() replaces only the bar inside it, starting from m_period so that
 * the choice survives a change of language.
 */
#include "ui/PeriodChooser.h"

#include "core/AppState.h"
#include "core/Clock.h"
#include "core/TextLookup.h"
#include "ui/FilterBars.h"
#include "ui/UserAction.h"

#include <QVBoxLayout>
#include <QWidget>

namespace kivo {

PeriodChooser::PeriodChooser(AppState &state, QWidget *page, Fields fields)
    : QObject(page), m_state(state), m_page(page), m_fields(std::move(fields)), m_guard(page, state)
{
    // Calendar days, not multiples of 24 hours.
    const QDate today = state.clock().now().toLocalTime().date();
    m_period.key = m_fields.periodKey;
    // Both ends count, hence the minus one: with customDays 7 and today 10 March the range starts
    // on 4 March. qMax turns zero or a negative number into a single day, today.
    m_period.customStart = today.addDays(-(qMax(1, m_fields.customDays) - 1));
    m_period.customEnd = today;
    // The chips' texts are made when the bar is built: a new language builds it again.
    connect(&state.languageProvider(), &LanguageController::changed, this, [this] {
        // A page that never called bar() has nothing to rebuild.
        if (m_holder)
            buildBar();
    });
}

QWidget *PeriodChooser::bar()
{
    if (!m_holder) {
        m_holder = new QWidget(m_page);
        m_holder->setObjectName(m_fields.barName);
        m_holder->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        auto *layout = new QVBoxLayout(m_holder);
        layout->setContentsMargins(0, 0, 0, 0);
        buildBar();
    }
    return m_holder;
}

void PeriodChooser::buildBar()
{
    PeriodFilterBar::Fields fields;
    fields.periodKey = m_period.key;
    fields.customStart = m_period.customStart;
    fields.customEnd = m_period.customEnd;
    fields.onPeriodChanged = [this](const QString &key) { choose(key); };
    fields.onPickCustomRange = [this] { runAction(m_page, pickCustomRange()); };
    fields.languageCode = m_state.languageProvider().state();
    // The page placed m_holder in its own layout, so only the child is exchanged. On the first
    // build m_bar is null and the delete does nothing.
    auto *rebuilt = new PeriodFilterBar(std::move(fields), m_holder);
    m_holder->layout()->addWidget(rebuilt);
    delete m_bar;
    m_bar = rebuilt;
}

PeriodBounds PeriodChooser::bounds() const
{
    return m_period.bounds(m_state.clock());
}

void PeriodChooser::choose(const QString &periodKey)
{
    if (periodKey == m_period.key && !m_fields.repeatChanges)
        return;
    m_period.key = periodKey;
    showChoice();
}

QCoro::Task<void> PeriodChooser::pickCustomRange()
{
    // Taken before the dialog is awaited, so that it stands for the page as it was when the dialog
    // opened.
    const ScreenGuard::Ticket ticket = m_guard.ticket();
    DateRangePickRequest request;
    request.initial = DateRange{m_period.customStart, m_period.customEnd};
    const DateRange offered = m_fields.offeredDays(m_state.clock().now().toLocalTime().date());
    request.firstDate = offered.first;
    request.lastDate = offered.last;
    const std::optional<DateRange> range = co_await DialogService::of(m_page).pickDateRange(m_page, request);
    // The ticket is tested before any member is touched, because the chooser is a child of the
    // page and may be gone when the dialog answers.
    if (!ticket || !range)
        co_return;
    m_period.key = QStringLiteral("custom");
    m_period.customStart = range->first;
    m_period.customEnd = range->last;
    showChoice();
}

void PeriodChooser::showChoice()
{
    // The bar is updated before the signal, so slots of changed() find the bar and m_period
    // already agreeing.
    if (m_bar)
        m_bar->setPeriod(m_period.key, m_period.customStart, m_period.customEnd);
    Q_EMIT changed();
}

} // namespace kivo
