#include "ui/MyActivityPerformance.h"
#include "core/PluralText.h"

#include "core/AppState.h"
#include "core/Clock.h"
#include "core/Json.h"
#include "core/Logging.h"
#include "core/Money.h"
#include "core/PendingRead.h"
#include "core/Periods.h"
#include "core/ServerText.h"
#include "core/TextLookup.h"
#include "net/HttpClient.h"
#include "sync/OfflineValueRead.h"
#include "sync/WriteNews.h"
#include "sync/WriteRoad.h"
#include "ui/Chip.h"
#include "ui/DialogService.h"
#include "ui/Icons.h"
#include "ui/LateAnswerReload.h"
#include "ui/Surface.h"
#include "ui/Theme.h"
#include "ui/ThemeAccents.h"
#include "ui/UserAction.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QStyle>
#include <QLabel>
#include <QProgressBar>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kivo {

namespace {

// How long a load waits for the server before the card shows what the
// device has.
constexpr qint64 kActivityPatienceMs = 1'800;

} // namespace

std::optional<MyActivityKind> myActivityKind(const QString &kind)
{
    static const std::vector<MyActivityKind> kinds{
        {QStringLiteral("debts"), QStringLiteral("my_activity_debts_title"), QStringLiteral("my_activity_debts_count"),
         QStringLiteral("handshake"), theme::accentDeepOrange, false, {kDebtsPath}},
        {QStringLiteral("rezor"), QStringLiteral("my_activity_rezor_title"), QStringLiteral("my_activity_rezor_count"),
         QStringLiteral("warehouse"), theme::accentBlue, true,
         // A purchase receives its items into stock as well.
         {kRezorInPath, kRezorAdjustPath, kRezorCountsPath, kPurchasesPath}},
        {QStringLiteral("purchases"), QStringLiteral("my_activity_purchases_title"),
         QStringLiteral("my_activity_purchases_count"), QStringLiteral("shopping_cart_checkout"), theme::accentIndigo, false,
         {kPurchasesPath}},
        {QStringLiteral("expenses"), QStringLiteral("my_activity_expenses_title"),
         QStringLiteral("my_activity_expenses_count"), QStringLiteral("payments"), theme::accentOrange, false, {kExpensesPath}},
    };
    for (const MyActivityKind &k : kinds) {
        if (k.kind == kind)
            return k;
    }
    return std::nullopt;
}

QueryParams myActivityQuery(const QString &kind, const QString &period, int utcOffsetMinutes, const QDate &customStart,
                            const QDate &customEnd)
{
    QueryParams query{{QStringLiteral("kind"), kind},
                      {QStringLiteral("period"), period},
                      {QStringLiteral("utc_offset_minutes"), QString::number(utcOffsetMinutes)}};
    if (period == QLatin1String("custom")) {
        query.emplace_back(QStringLiteral("start_date"), periodDateText(customStart));
        query.emplace_back(QStringLiteral("end_date"), periodDateText(customEnd));
    }
    return query;
}

QString myActivityHeadline(const AppState &state, const MyActivityKind &kind, const QJsonObject &summary)
{
    if (kind.showsUnits)
        return trCount(state, QStringLiteral("my_activity_units"), figureText(summary.value(QStringLiteral("units"))),
                       {{QStringLiteral("units"), figureText(summary.value(QStringLiteral("units")))}});
    return formatMoney(state.currencyProvider.code(), summary.value(QStringLiteral("total")));
}

namespace {

// The period chips: the period's key and the text key of its label.
const std::vector<std::pair<QString, QString>> &periodChips()
{
    static const std::vector<std::pair<QString, QString>> chips{{QStringLiteral("day"), QStringLiteral("today")},
                                                                 {QStringLiteral("week"), QStringLiteral("week")},
                                                                 {QStringLiteral("month"), QStringLiteral("month")},
                                                                 {QStringLiteral("year"), QStringLiteral("year")}};
    return chips;
}

} // namespace

MyActivityPerformance::MyActivityPerformance(AppState &state, QString kind, QWidget *parent)
    : QWidget(parent), m_state(state), m_guard(this, state)
{
    setObjectName(QStringLiteral("myActivityPerformance"));
    const QDateTime now = state.clock().now();
    m_customStart = now.addDays(-6);
    m_customEnd = now;
    const std::optional<MyActivityKind> row = myActivityKind(kind);
    m_kind = row.value_or(MyActivityKind{kind, {}, {}, {}, QColor(), false, {}});

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(12, 0, 12, 0);
    m_card = new Surface(this);
    m_card->setObjectName(QStringLiteral("myActivityCard"));
    m_card->setRadius(theme::cardRadius);
    m_card->setFill(withOpacity(m_kind.color.isValid() ? m_kind.color : theme::accent, 0.06));
    m_card->setBorder(theme::cardBorder);
    outer->addWidget(m_card);
    auto *cardLayout = new QVBoxLayout(m_card);
    cardLayout->setContentsMargins(14, 12, 14, 12);
    cardLayout->setSpacing(6);

    buildProgress(cardLayout);

    // The tile: a header that folds the figures away, and the figures.
    m_tile = new QWidget(m_card);
    auto *tileLayout = new QVBoxLayout(m_tile);
    tileLayout->setContentsMargins(0, 0, 0, 0);
    tileLayout->setSpacing(8);
    tileLayout->addWidget(buildHeader());
    tileLayout->addWidget(buildBody());
    cardLayout->addWidget(m_tile);

    refreshChips();
    showProgress(false);
    if (!row) {
        qCWarning(lcUi, "no activity card for the kind %s", qPrintable(kind));
        setVisible(false);
    }
    // The user's own stock-in, purchase, expense or payment shows at once.
    connect(&WriteNews::of(state.writes()), &WriteNews::saved, this, [this](const QString &path) {
        if (!m_started)
            return; // the first show loads anyway
        if (pathIsWithinAny(path, m_kind.writePaths))
            runInBackground(this, load(), "activity card reload after a write");
    });
    // The server's answer that came after the card stopped waiting for it.
    m_lateAnswers = new LateAnswerReload(this, state, [this] {
        if (m_started)
            runInBackground(this, load(), "activity card reload after a late answer");
    });
}

// The thin bar while there is no answer, and the line of a failed load.
void MyActivityPerformance::buildProgress(QVBoxLayout *cardLayout)
{
    m_progress = new QProgressBar(m_card);
    m_progress->setObjectName(QStringLiteral("myActivityProgress"));
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(4);
    cardLayout->addWidget(m_progress);
    m_failure = roleLabel(kivo::tr(m_state, QStringLiteral("my_activity_could_not_be_shown")), TextRole::Caption, m_card);
    m_failure->setObjectName(QStringLiteral("myActivityFailure"));
    m_failure->setWordWrap(true);
    m_failure->setVisible(false);
    cardLayout->addWidget(m_failure);
}

// The header: the kind's icon in its colour, the title and subtitle, and the
// mark that folds the figures away (a tap on the header folds them).
QWidget *MyActivityPerformance::buildHeader()
{
    auto *header = new Surface(m_tile);
    header->setObjectName(QStringLiteral("myActivityHeader"));
    auto *headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    headerLayout->setSpacing(12);
    auto *circle = new Surface(header);
    circle->setFixedSize(40, 40);
    circle->setRadius(20);
    circle->setFill(m_kind.color.isValid() ? m_kind.color : theme::accent);
    auto *circleLayout = new QVBoxLayout(circle);
    circleLayout->setContentsMargins(0, 0, 0, 0);
    circleLayout->addWidget(new IconLabel(m_kind.iconName, 22, Qt::white, circle), 0, Qt::AlignCenter);
    headerLayout->addWidget(circle);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = roleLabel(m_kind.titleKey.isEmpty() ? QString() : kivo::tr(m_state, m_kind.titleKey), TextRole::Subtitle, header);
    m_title->setObjectName(QStringLiteral("myActivityTitle"));
    QFont heavy = m_title->font();
    heavy.setWeight(QFont::Black);
    m_title->setFont(heavy);
    texts->addWidget(m_title);
    m_subtitle = roleLabel(QString(), TextRole::Caption, header);
    m_subtitle->setObjectName(QStringLiteral("myActivitySubtitle"));
    m_subtitle->setWordWrap(true);
    texts->addWidget(m_subtitle);
    headerLayout->addLayout(texts, 1);
    auto *fold = new IconLabel(QStringLiteral("expand_less"), 22, theme::mutedText, header);
    headerLayout->addWidget(fold);

    header->setOnTap([this, fold] {
        m_body->setVisible(!m_body->isVisibleTo(m_tile));
        fold->setIcon(m_body->isVisibleTo(m_tile) ? QStringLiteral("expand_less") : QStringLiteral("expand_more"), 22,
                      theme::mutedText);
    });
    return header;
}

// The figures: the headline, the record count and the period chips.
QWidget *MyActivityPerformance::buildBody()
{
    m_body = new QWidget(m_tile);
    auto *bodyLayout = new QVBoxLayout(m_body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->setSpacing(4);
    m_headline = new QLabel(m_body);
    m_headline->setObjectName(QStringLiteral("myActivityHeadline"));
    QFont big = m_headline->font();
    big.setPixelSize(28);
    big.setWeight(QFont::Black);
    m_headline->setFont(big);
    QPalette palette = m_headline->palette();
    palette.setColor(QPalette::WindowText, m_kind.color.isValid() ? m_kind.color : theme::accent);
    m_headline->setPalette(palette);
    // The large figure keeps its whole line height in a squeezed card.
    m_headline->setMinimumHeight(QFontMetrics(big).height());
    bodyLayout->addWidget(m_headline);
    m_count = roleLabel(QString(), TextRole::Body, m_body);
    m_count->setObjectName(QStringLiteral("myActivityCount"));
    bodyLayout->addWidget(m_count);
    bodyLayout->addSpacing(6);
    bodyLayout->addWidget(buildPeriodChips());
    return m_body;
}

// The period chips and the custom-range chip, in a row that scrolls
// sideways in a narrow card.
QWidget *MyActivityPerformance::buildPeriodChips()
{
    auto *scroll = new QScrollArea(m_body);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->viewport()->setAutoFillBackground(false);
    auto *chipRow = new QWidget;
    chipRow->setAutoFillBackground(false);
    auto *chips = new QHBoxLayout(chipRow);
    chips->setContentsMargins(0, 4, 0, 4);
    chips->setSpacing(8);
    for (const auto &[key, label] : periodChips()) {
        auto *chip = new Chip(Chip::Kind::Choice, kivo::tr(m_state, label), chipRow);
        chip->setObjectName(QStringLiteral("activityChip_") + key);
        const QString periodKey = key;
        connect(chip, &Chip::clicked, this, [this, periodKey] { choose(periodKey); });
        chips->addWidget(chip);
        m_chips.emplace_back(key, chip);
    }
    m_customChip = new Chip(Chip::Kind::Action, kivo::tr(m_state, QStringLiteral("custom_period")), chipRow);
    m_customChip->setObjectName(QStringLiteral("activityChipCustom"));
    m_customChip->setIconName(QStringLiteral("date_range"), 17);
    connect(m_customChip, &Chip::clicked, this, [this] { runAction(this, chooseDates()); });
    chips->addWidget(m_customChip);
    chips->addStretch(1);
    scroll->setWidget(chipRow);
    // The chips' own height and room for the scroll bar a narrow card shows
    // under them: the bar never cuts the chips.
    scroll->setFixedHeight(chipRow->sizeHint().height() + scroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroll));
    return scroll;
}

MyActivityPerformance::~MyActivityPerformance() = default;

bool MyActivityPerformance::isExpanded() const
{
    return m_body->isVisibleTo(m_tile);
}

void MyActivityPerformance::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_started || !myActivityKind(m_kind.kind))
        return;
    m_started = true;
    runInBackground(this, load(), "activity card load");
}

void MyActivityPerformance::choose(const QString &periodKey)
{
    m_period = periodKey;
    refreshChips();
    runInBackground(this, load(), "activity card load");
}

QCoro::Task<void> MyActivityPerformance::chooseDates()
{
    const ScreenGuard::Ticket ticket = m_guard.ticket();
    const QDateTime now = m_state.clock().now();
    DateRangePickRequest request;
    request.title = kivo::tr(m_state, QStringLiteral("custom_period"));
    request.firstDate = now.date().addDays(-1095);
    request.lastDate = now.date();
    request.initial = DateRange{m_customStart.date(), m_customEnd.date()};
    const std::optional<DateRange> picked = co_await DialogService::of(this).pickDateRange(this, request);
    if (!ticket || !picked)
        co_return;
    m_customStart = QDateTime(picked->first, QTime(0, 0));
    m_customEnd = QDateTime(picked->last, QTime(0, 0));
    choose(QStringLiteral("custom"));
}

QCoro::Task<void> MyActivityPerformance::load()
{
    // A newer load makes this one's ticket invalid: only the latest answer is shown.
    const ScreenGuard::Ticket ticket = m_guard.renew();
    m_lateAnswers->loadStarted();
    // The bar, where it shows, is busy while the load runs.
    m_progress->setRange(0, 0);
    const QueryParams query = myActivityQuery(m_kind.kind, m_period, m_state.clock().utcOffsetMinutes(),
                                              m_customStart.date(), m_customEnd.date());
    // On a silent server the report the device kept of this very request
    // comes after a moment. With none kept the card says so where its
    // figures go, and shows the answer if it comes later.
    auto read = startPendingRead(loadOfflineValueTold(m_state, kMyActivityPath, query));
    if (!co_await awaitPendingRead(m_state.clock(), read, kActivityPatienceMs)) {
        if (!ticket)
            co_return;
        if (!m_report)
            showNotRead();
        co_await awaitPendingRead(m_state.clock(), read, 0);
    }
    if (!ticket)
        co_return;
    QJsonValue body;
    bool failed = false;
    if (read->failure()) {
        failed = true;
        qCInfo(lcUi).noquote() << "activity report not loaded:" << actionErrorText(read->failure());
    } else if (!read->value()->value) {
        // The server did not answer and the device keeps no such report.
        m_report.reset();
        showNotRead();
        Q_EMIT loadFinished();
        co_return;
    } else {
        body = *read->value()->value;
    }
    if (failed || !body.isObject()) {
        m_report.reset();
        showProgress(false);
    } else if (!body.toObject().value(QStringLiteral("summary")).isObject()) {
        m_report.reset();
        showProgress(true);
    } else {
        m_report = body.toObject();
        showReport(*m_report);
    }
    Q_EMIT loadFinished();
}

void MyActivityPerformance::showNotRead()
{
    m_subtitle->setText(kivo::tr(m_state, QStringLiteral("my_activity_not_read_server_silent")));
    m_subtitle->setToolTip(QString());
    m_headline->setVisible(false);
    m_count->setVisible(false);
    m_progress->setVisible(false);
    m_failure->setVisible(false);
    m_tile->setVisible(true);
}

void MyActivityPerformance::showProgress(bool malformed)
{
    // The load has ended: the bar stays, standing still (a busy bar would
    // animate for as long as the page is open, with nothing under way).
    m_progress->setRange(0, 1);
    m_progress->setValue(0);
    m_progress->setVisible(true);
    m_failure->setVisible(malformed);
    m_tile->setVisible(false);
}

void MyActivityPerformance::showReport(const QJsonObject &report)
{
    const QJsonObject summary = report.value(QStringLiteral("summary")).toObject();
    // Texts of the answer are cut before layout: a name of any length shows at once.
    const QString name = valueText(report.value(QStringLiteral("user_name")));
    m_subtitle->setText(kivo::tr(m_state, QStringLiteral("my_activity_subtitle"),
                                 {{QStringLiteral("name"), shortServerText(name)},
                                  {QStringLiteral("start"), shortServerText(valueText(report.value(QStringLiteral("start_date"))), 40)},
                                  {QStringLiteral("end"), shortServerText(valueText(report.value(QStringLiteral("end_date"))), 40)}}));
    m_subtitle->setToolTip(name.size() > kServerTextMaxChars ? shortServerText(name, 2000) : QString());
    m_headline->setText(myActivityHeadline(m_state, m_kind, summary));
    m_count->setText(trCount(m_state, m_kind.countKey, figureText(summary.value(QStringLiteral("count")))));
    m_headline->setVisible(true);
    m_count->setVisible(true);
    m_progress->setVisible(false);
    m_failure->setVisible(false);
    m_tile->setVisible(true);
}

void MyActivityPerformance::refreshChips()
{
    for (const auto &[key, chip] : m_chips)
        chip->setSelected(key == m_period);
}

} // namespace kivo
