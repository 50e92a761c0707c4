/*
 * Paints an arc whose start angle follows a looping animation, which showEvent starts and
 * hideEvent stops, so a hidden spinner asks for no repaints.
 */
#include "ui/BusySpinner.h"

#include "ui/Theme.h"

#include <QPainter>
#include <QVariantAnimation>

namespace kivo {

BusySpinner::BusySpinner(int size, QWidget *parent) : QWidget(parent), m_size(size)
{
    setObjectName(QStringLiteral("busySpinner"));
    setFixedSize(size, size);
    m_animation = new QVariantAnimation(this);
    m_animation->setStartValue(0);
    m_animation->setEndValue(360);
    m_animation->setDuration(1000);
    m_animation->setLoopCount(-1);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_angle = value.toInt();
        update();
    });
}

QSize BusySpinner::sizeHint() const { return {m_size, m_size}; }

void BusySpinner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal width = qMax(3.0, m_size / 10.0);
    QPen pen(theme::seed, width, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(pen);
    const QRectF box = QRectF(rect()).adjusted(width, width, -width, -width);
    // Qt takes angles in sixteenths of a degree, counter-clockwise from three o'clock: m_angle 0
    // starts at the top and 90 at the right, so the arc turns clockwise, and the span of -270
    // leaves a quarter open.
    painter.drawArc(box, (90 - m_angle) * 16, -270 * 16);
}

void BusySpinner::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_animation->start();
}

void BusySpinner::hideEvent(QHideEvent *event)
{
    m_animation->stop();
    QWidget::hideEvent(event);
}

} // namespace kivo
