#include "features/shell/ConnectionStatusLight.h"

#include "core/AppState.h"
#include "core/Clock.h"
#include "ui/Icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace kivo {

namespace {

constexpr qint64 kTickMs = 30 * 1000;

QString rgba(const QColor &c, double alpha)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(alpha);
}

} // namespace

SpinnerDot::SpinnerDot(QWidget *parent) : QWidget(parent)
{
    setFixedSize(12, 12);
}

void SpinnerDot::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void SpinnerDot::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(m_color, 2);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.drawArc(QRectF(1, 1, 10, 10), 90 * 16, -270 * 16);
}

ConnectionStatusLight::ConnectionStatusLight(AppState &state, QWidget *parent) : QFrame(parent), m_state(state)
{
    setObjectName(QStringLiteral("connectionStatusLight"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 10, 4);
    row->setSpacing(5);
    m_spinner = new SpinnerDot(this);
    m_icon = new IconLabel(QStringLiteral("cloud_done"), 17, QColor(kConnectionGreen), this);
    m_label = new QLabel(this);
    QFont font = m_label->font();
    font.setPixelSize(12);
    font.setWeight(QFont::DemiBold);
    m_label->setFont(font);
    row->addWidget(m_spinner);
    row->addWidget(m_icon);
    row->addWidget(m_label);

    for (ProviderBase *provider : {static_cast<ProviderBase *>(&state.connectivityOnlineProvider),
                                   static_cast<ProviderBase *>(&state.backgroundSyncInProgressProvider),
                                   static_cast<ProviderBase *>(&state.lastSyncedAtProvider)})
        connect(provider, &ProviderBase::changed, this, &ConnectionStatusLight::rebuild);
    rebuild();
}

ConnectionStatusLight::~ConnectionStatusLight() = default;

QString ConnectionStatusLight::labelText() const
{
    return m_label->text();
}

void ConnectionStatusLight::showEvent(QShowEvent *event)
{
    QFrame::showEvent(event);
    if (!m_tick) {
        m_tick = m_state.clock().createTimer(this);
        connect(m_tick, &ClockTimer::timeout, this, [this] {
            if (isVisible())
                rebuild();
        });
        m_tick->start(kTickMs);
    }
    rebuild();
}

void ConnectionStatusLight::rebuild()
{
    m_view = connectionStatusFor(m_state.connectivityOnlineProvider.get(),
                                 m_state.backgroundSyncInProgressProvider.get(),
                                 m_state.lastSyncedAtProvider.get(), m_state.clock().now());
    const QColor color = QColor::fromRgba(m_view.argb);
    m_spinner->setColor(color);
    m_spinner->setVisible(m_view.icon == ConnectionStatusView::Icon::Spinner);
    m_icon->setVisible(m_view.icon != ConnectionStatusView::Icon::Spinner);
    m_icon->setIcon(m_view.icon == ConnectionStatusView::Icon::Offline ? QStringLiteral("cloud_off")
                                                                        : QStringLiteral("cloud_done"),
                    17, color);
    m_label->setText(m_view.label);
    setToolTip(m_view.tooltip);
    const QColor text = palette().color(QPalette::WindowText);
    setStyleSheet(QStringLiteral("#connectionStatusLight { background: %1; border: 1px solid %2; border-radius: 12px; }"
                                 "#connectionStatusLight QLabel { color: %3; background: transparent; }")
                      .arg(rgba(color, 0.09), rgba(color, 0.28), rgba(text, 0.85)));
}

} // namespace kivo
