/*
 * Draws two building blocks: a rounded box that can be tapped, and a label that cuts its text to a
 * number of lines. The box's setters store its look and ask for a repaint, which draws the box
 * directly or, for boxes marked as alike, through a kept picture. Mouse and keyboard input both
 * end in one tap callback. The label sends measuring, height and painting through the same line
 * layout, so the space it asks for matches what it draws, and its tool tip follows whether that
 * layout cut anything. Two helpers at the end build a ready name label and an icon badge.
 */
#include "ui/Surface.h"

#include "ui/Icons.h"
#include "ui/KeptPicture.h"
#include "ui/Theme.h"

#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTextLayout>
#include <QVBoxLayout>

namespace kivo {

Surface::Surface(QWidget *parent) : QWidget(parent) {}

void Surface::setRadius(qreal radius)
{
    m_radius = radius;
    update();
}

void Surface::setFill(const QColor &fill)
{
    m_fill = fill;
    // paintBox prefers a gradient whenever both its colours are valid, so they are made invalid
    // here or the new fill would not show.
    m_gradientFrom = m_gradientTo = QColor();
    update();
}

void Surface::setGradient(const QColor &from, const QColor &to)
{
    m_gradientFrom = from;
    m_gradientTo = to;
    // fill() then reports the gradient's first colour, and paintBox falls back to it if the second
    // colour is invalid.
    m_fill = from;
    update();
}

void Surface::setBorder(const QColor &color, qreal width)
{
    m_borderColor = color;
    m_borderWidth = width;
    update();
}

void Surface::setShadow(const QColor &color, qreal blur, qreal offsetY)
{
    auto *effect = new QGraphicsDropShadowEffect(this);
    effect->setColor(color);
    effect->setBlurRadius(blur);
    effect->setOffset(0, offsetY);
    // QWidget deletes the effect it had when a new one is set, so repeated calls do not pile up
    // shadows.
    setGraphicsEffect(effect);
}

void Surface::setPaintedAlike(bool alike)
{
    m_paintedAlike = alike;
    update();
}

void Surface::setOnTap(std::function<void()> onTap)
{
    m_onTap = std::move(onTap);
    // Cursor and focus follow the callback: an inert box shows the plain arrow and is skipped by
    // the Tab key.
    setCursor(m_onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFocusPolicy(m_onTap ? Qt::TabFocus : Qt::NoFocus);
}

namespace {

// Boxes painted from a kept picture are at most this many device pixels
// (a card across a wide window; a whole page's box is painted directly).
constexpr qint64 kKeptBoxPixels = qint64(1) << 19;

} // namespace

void Surface::paintBox(QPainter &painter) const
{
    painter.setRenderHint(QPainter::Antialiasing);
    // A pen is centred on its path, so the path moves in by half the outline's width to keep the
    // outline inside the widget. A width of 2 insets each side by 1.
    const qreal inset = m_borderWidth > 0 ? m_borderWidth / 2 : 0;
    const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    QPainterPath path;
    path.addRoundedRect(box, m_radius, m_radius);

    if (m_gradientFrom.isValid() && m_gradientTo.isValid()) {
        QLinearGradient gradient(box.topLeft(), box.bottomRight());
        gradient.setColorAt(0, m_gradientFrom);
        gradient.setColorAt(1, m_gradientTo);
        painter.fillPath(path, gradient);
    } else if (m_fill.isValid()) {
        painter.fillPath(path, m_fill);
    }
    if (m_pressed && m_onTap)
        painter.fillPath(path, theme::shadow);
    if (m_borderWidth > 0 && m_borderColor.isValid()) {
        painter.setPen(QPen(m_borderColor, m_borderWidth));
        painter.drawPath(path);
    }
}

void Surface::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // An outline in a colour that lets the fill through costs the painter
    // far more than the fill (most of a millisecond for a card across the
    // window): boxes shown many alike are painted once into a picture kept
    // for every box that looks the same, and drawn from it. Laying a
    // picture over the background blends as painting the box there does.
    // Other boxes are painted directly (a picture of a box painted once
    // costs more than the box).
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    // The limit counts device pixels, 524,288 at most. A box of 800 by 300 has 240,000 at ratio 1
    // and may be kept; at ratio 2 it has 960,000 and is painted directly. The product is taken in
    // 64 bits so that large sizes cannot overflow.
    if (!m_paintedAlike || pixels.isEmpty() || qint64(pixels.width()) * pixels.height() > kKeptBoxPixels) {
        paintBox(painter);
        return;
    }
    // An invalid colour gives an empty string, while a valid, fully transparent black gives "0",
    // so the two do not share a key.
    const auto rgba = [](const QColor &color) { return color.isValid() ? QString::number(color.rgba64(), 16) : QString(); };
    // The key holds each setting paintBox reads apart from the size, which goes along as the
    // rectangle. A new setting that changes the painting must be added here, or boxes that look
    // different would share one picture.
    const QString key = QStringLiteral("kivo-surface:%1:%2:%3:%4:%5:%6:%7")
                            .arg(m_radius)
                            .arg(rgba(m_fill), rgba(m_gradientFrom), rgba(m_gradientTo), rgba(m_borderColor))
                            .arg(m_borderWidth)
                            .arg(m_pressed && m_onTap ? 1 : 0);
    drawKeptPicture(&painter, key, QRectF(rect()), [this](QPainter &into, const QRectF &) { paintBox(into); });
}

void Surface::mousePressEvent(QMouseEvent *event)
{
    if (!m_onTap || event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_pressed = true;
    update();
    event->accept();
}

void Surface::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_onTap || !m_pressed) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // The press is cleared and the event accepted before tap(), because the callback may delete
    // this box; no member may be touched after it.
    m_pressed = false;
    update();
    event->accept();
    // Letting go outside the box cancels the tap.
    if (rect().contains(event->position().toPoint()))
        tap();
}

void Surface::keyPressEvent(QKeyEvent *event)
{
    if (m_onTap && (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        event->accept();
        tap();
        return;
    }
    QWidget::keyPressEvent(event);
}

void Surface::leaveEvent(QEvent *event)
{
    // Once the press is forgotten, a later release goes to QWidget and does not tap.
    if (m_pressed) {
        m_pressed = false;
        update();
    }
    QWidget::leaveEvent(event);
}

void Surface::tap()
{
    // The callback may delete this box (a list rebuilt on tap): call a copy.
    auto onTap = m_onTap;
    // Callers check m_onTap first; calling an empty std::function would throw.
    onTap();
}

// The text goes straight to QLabel here, so the tool tip is first settled by a later resize or
// paint.
ElidedLabel::ElidedLabel(const QString &text, int maxLines, QWidget *parent) : QLabel(text, parent), m_maxLines(maxLines)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ElidedLabel::setMaxLines(int maxLines)
{
    m_maxLines = maxLines;
    updateGeometry();
    update();
}

void ElidedLabel::setLineHeight(qreal factor)
{
    m_lineHeight = factor;
    updateGeometry();
    update();
}

int ElidedLabel::lineStep() const
{
    const QFontMetrics metrics(font());
    if (m_lineHeight > 0) {
        // A font sized in points reports a pixel size of -1, so the font's height stands in. With
        // 14 pixels and a factor of 1.5 the step is 21, unless the font itself is taller; lines
        // therefore do not overlap.
        const int pixelSize = font().pixelSize() > 0 ? font().pixelSize() : metrics.height();
        return std::max(metrics.height(), static_cast<int>(std::ceil(pixelSize * m_lineHeight)));
    }
    return metrics.lineSpacing();
}

namespace {

// The most characters of one line an elided label measures: more than any
// screen shows on one line, so a name of any length (a server may send
// 200,000 characters) costs no more than a long line.
constexpr qsizetype kMostMeasuredPerLine = 1000;

} // namespace

void ElidedLabel::setText(const QString &text)
{
    QLabel::setText(text);
    followToolTip(isElided());
}

QString ElidedLabel::measuredText(bool *cut) const
{
    const QString full = text();
    // Two lines measure at most 2,000 characters; without a line limit the whole text is measured.
    // The caller must heed `cut`, since the piece returned may fit although more text follows it.
    const qsizetype most = m_maxLines > 0 ? kMostMeasuredPerLine * m_maxLines : full.size();
    *cut = full.size() > most;
    return *cut ? full.left(most) : full;
}

void ElidedLabel::followToolTip(bool elided)
{
    // A tool tip set by someone else is left alone: the label writes only when there is none or
    // the present one is its own, and removes only its own.
    if (elided && (toolTip().isEmpty() || m_ownToolTip)) {
        // This runs on every paint, so an unchanged tool tip is not set again.
        if (toolTip() != text())
            setToolTip(text());
        m_ownToolTip = true;
    } else if (!elided && m_ownToolTip) {
        setToolTip(QString());
        m_ownToolTip = false;
    }
}

void ElidedLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    followToolTip(isElided());
}

QStringList ElidedLabel::layoutLines(int width, bool *elided) const
{
    *elided = false;
    bool cut = false;
    const QString full = measuredText(&cut);
    // With no room to measure, the text comes back as one unshortened line and counts as elided
    // only if measuredText cut it.
    if (full.isEmpty() || width <= 0) {
        *elided = cut;
        return full.isEmpty() ? QStringList() : QStringList{full};
    }
    const QFontMetrics metrics(font());
    if (m_maxLines == 1) {
        const QString line = metrics.elidedText(full, Qt::ElideRight, width);
        *elided = cut || line != full;
        return {line};
    }
    QStringList lines;
    QTextLayout layout(full, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        if (m_maxLines > 0 && lines.size() == m_maxLines - 1) {
            // The last allowed line takes all the remaining text, not just the piece the layout
            // broke off, so that elidedText can fill the width and end it with an ellipsis. With a
            // limit of 3 this happens once two lines are stored; with 0 it never does.
            const QString rest = full.mid(line.textStart());
            const QString shown = metrics.elidedText(rest.simplified(), Qt::ElideRight, width);
            *elided = cut || line.textStart() + line.textLength() < full.size() || shown != rest.simplified();
            lines.append(shown);
            break;
        }
        lines.append(full.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

QStringList ElidedLabel::visibleLines(int width) const
{
    bool elided = false;
    return layoutLines(width, &elided);
}

bool ElidedLabel::isElided() const
{
    bool elided = false;
    // The width is the one paintEvent lays out with, so both agree on whether the text is cut.
    layoutLines(contentsRect().width(), &elided);
    return elided;
}

QSize ElidedLabel::sizeHint() const
{
    const QFontMetrics metrics(font());
    bool cut = false;
    int width = metrics.horizontalAdvance(measuredText(&cut).left(kMostMeasuredPerLine)) + 1;
    // A line wider than the screen is cut anyway: it asks for no more.
    if (const QScreen *shownOn = screen())
        width = std::min(width, shownOn->availableGeometry().width());
    const QMargins m = contentsMargins();
    // The hint is one line high; the height of wrapped text comes from heightForWidth.
    return QSize(width + m.left() + m.right(), lineStep() + m.top() + m.bottom());
}

QSize ElidedLabel::minimumSizeHint() const
{
    const QFontMetrics metrics(font());
    const QMargins m = contentsMargins();
    bool cut = false;
    const QString start = measuredText(&cut).left(16);
    // The least width is the smaller of the first 16 characters and three ellipses, so a long name
    // can shrink while a very short one asks only for its own width.
    return QSize(std::min(metrics.horizontalAdvance(start) + 1, metrics.horizontalAdvance(QStringLiteral("…")) * 3)
                     + m.left() + m.right(),
                 lineStep() + m.top() + m.bottom());
}

int ElidedLabel::heightForWidth(int width) const
{
    const QMargins m = contentsMargins();
    // An empty text still counts as one line, so the label keeps its height. Two lines with a step
    // of 20 and margins of 4 above and below give 48.
    const int lines = std::max<qsizetype>(1, visibleLines(width - m.left() - m.right()).size());
    return lines * lineStep() + m.top() + m.bottom();
}

void ElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    const QRect area = contentsRect();
    const int step = lineStep();
    bool elided = false;
    const QStringList lines = layoutLines(area.width(), &elided);
    // Painting also catches changes that do not pass through setText, such as a new line limit.
    followToolTip(elided);
    const int total = static_cast<int>(lines.size()) * step;
    // Lines start at the top unless aligned otherwise. In an area 60 high, 40 of centred text
    // starts 10 down; text taller than the area starts at the top, so its first line stays in
    // view.
    int y = area.top();
    if (alignment() & Qt::AlignVCenter)
        y += std::max(0, (area.height() - total) / 2);
    else if (alignment() & Qt::AlignBottom)
        y += std::max(0, area.height() - total);
    // Vertical alignment is already in y, so only the horizontal part is passed on and each line
    // is centred within its own step.
    const Qt::Alignment horizontal = alignment() & Qt::AlignHorizontal_Mask;
    for (const QString &line : lines) {
        painter.drawText(QRect(area.left(), y, area.width(), step), int(horizontal | Qt::AlignVCenter), line);
        y += step;
    }
}

ElidedLabel *nameLabel(const QString &text, TextRole role, QWidget *parent, const QColor &color)
{
    auto *label = new ElidedLabel(QString(), 1, parent);
    label->setTextFormat(Qt::PlainText);
    applyTextRole(label, role, color);
    // The text comes after the role, so setText measures it with the role's style already applied.
    label->setText(text);
    return label;
}

Surface *makeIconBadge(const QString &iconName, int iconSize, const QColor &iconColor, QSize size, qreal radius,
                       const QColor &fill, QWidget *parent)
{
    auto *badge = new Surface(parent);
    badge->setFixedSize(size);
    badge->setRadius(radius);
    badge->setFill(fill);
    // The layout and icon belong to the badge and are deleted with it.
    auto *layout = new QVBoxLayout(badge);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *icon = new IconLabel(iconName, iconSize, iconColor, badge);
    icon->setObjectName(QStringLiteral("badgeIcon"));
    layout->addWidget(icon, 0, Qt::AlignCenter);
    return badge;
}

} // namespace kivo
