/*
 * Turns a failure into a widget that can stand where a screen should have been.
 * buildScreenSafely() runs a factory and, on an exception or a null result, hands back an
 * ErrorScreen, so its callers get a widget in each case. Exceptions become text in
 * errorScreenFor(), and errorScreenText() shortens or replaces that text before it is shown. The
 * message label does its own wrapping and painting, because a failure text may hold words longer
 * than a line.
 */
#include "ui/ErrorScreen.h"

#include "core/Logging.h"
#include "core/TextLookup.h"
#include "ui/Icons.h"
#include "ui/Theme.h"

#include <QLabel>
#include <QPainter>
#include <QTextLayout>
#include <QtMath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kivo {

namespace {
constexpr int kMaxFailureLength = 280;
const QChar kEllipsis(0x2026);

// A centred label that wraps at word boundaries and, for words longer than a
// line (paths, tokens), anywhere inside them.
class WrapAnywhereLabel : public QLabel {
public:
    using QLabel::QLabel;

    bool hasHeightForWidth() const override { return true; }
    // Measures with the same layOut() that paints, so the height given to the layout matches the
    // drawn lines; rounding up keeps the last line from being cut.
    int heightForWidth(int width) const override { return qCeil(layOut(nullptr, width).height()); }
    QSize sizeHint() const override
    {
        // A text 300 pixels wide asks for 302, while one of 900 asks for 560 and gets its height
        // from the wrapped lines.
        const int width = qMin(560, fontMetrics().horizontalAdvance(text()) + 2);
        return {width, heightForWidth(width)};
    }
    // Kept to about eight characters so that a long path cannot force the screen wider; layOut()
    // can break inside words at such widths.
    QSize minimumSizeHint() const override { return {fontMetrics().averageCharWidth() * 8, fontMetrics().height()}; }

protected:
    // Replaces QLabel's painting entirely; the text, the font and the palette's WindowText colour
    // are what it uses.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::WindowText));
        layOut(&painter, width());
    }

private:
    // Lays the text out at a width; paints it when a painter is given.
    QSizeF layOut(QPainter *painter, int width) const
    {
        QTextLayout layout(text(), font());
        QTextOption option(Qt::AlignHCenter);
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        // The direction follows the text itself, not the application's layout direction.
        option.setTextDirection(text().isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
        layout.setTextOption(option);
        const qreal leading = fontMetrics().leading();
        qreal height = 0;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(qMax(1, width));
            height += leading;
            line.setPosition(QPointF(0, height));
            height += line.height();
        }
        layout.endLayout();
        if (painter)
            layout.draw(painter, QPointF(0, 0));
        return {qreal(width), qMax(height, qreal(fontMetrics().height()))};
    }
};
} // namespace

QString errorScreenText(const QString &failure)
{
    // Tested before the length, so a long type mismatch is replaced by the sentence and not cut.
    if (failure.contains(QStringLiteral("is not a subtype"), Qt::CaseSensitive))
        return QString::fromUtf8(kEmptyDataSentence);
    // A text of exactly 280 characters stays whole; one of 300 becomes 280 plus the ellipsis, or
    // 279 plus the ellipsis when the cut would split a pair.
    if (failure.size() > kMaxFailureLength) {
        // Never leave half of a surrogate pair at the cut.
        int cut = kMaxFailureLength;
        if (failure.at(cut - 1).isHighSurrogate())
            --cut;
        return failure.left(cut) + kEllipsis;
    }
    return failure;
}

ErrorScreen::ErrorScreen(const QString &failure, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("errorScreen"));
    setAutoFillBackground(true);
    QPalette surface = palette();
    surface.setColor(QPalette::Window, theme::errorSurface);
    setPalette(surface);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    // The content takes the width of the viewport, so the message wraps and only vertical
    // scrolling is ever needed.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    outer->addWidget(scroll);

    auto *content = new QWidget(scroll);
    content->setAutoFillBackground(true);
    // The scrolled widget fills its own background and needs the same palette, or its colour would
    // differ from the screen around it.
    content->setPalette(surface);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);
    // Together with the stretch after the message this centres the content while it fits; both
    // shrink to nothing when it must scroll.
    column->addStretch(1);

    auto *icon = new IconLabel(QStringLiteral("error"), 48, theme::errorColor, content);
    icon->setObjectName(QStringLiteral("errorScreenIcon"));
    column->addWidget(icon, 0, Qt::AlignHCenter);

    m_title = new QLabel(trContext(parent, QStringLiteral("screen_failed_to_open")), content);
    m_title->setObjectName(QStringLiteral("errorScreenTitle"));
    m_title->setAlignment(Qt::AlignCenter);
    setTextStyle(m_title, 18, QFont::Bold);
    column->addWidget(m_title);

    m_message = new WrapAnywhereLabel(errorScreenText(failure), content);
    m_message->setObjectName(QStringLiteral("errorScreenMessage"));
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    m_message->setTextFormat(Qt::PlainText);
    setTextStyle(m_message, 13, QFont::Normal);
    column->addWidget(m_message);
    column->addStretch(1);

    scroll->setWidget(content);
}

QString ErrorScreen::title() const { return m_title->text(); }
QString ErrorScreen::message() const { return m_message->text(); }

ErrorScreen *errorScreenFor(const std::exception_ptr &error, QWidget *parent)
{
    return new ErrorScreen(failureText(error), parent);
}

// A widget returned with a parent belongs to that parent; without one, the caller owns it.
QWidget *buildScreenSafely(const std::function<QWidget *()> &factory, QWidget *parent)
{
    QWidget *screen = nullptr;
    try {
        // An empty factory counts as one that returned nothing, instead of throwing when called.
        screen = factory ? factory() : nullptr;
    } catch (...) {
        qCWarning(lcApp).noquote() << "screen failed to open:" << failureText(std::current_exception());
        return errorScreenFor(std::current_exception(), parent);
    }
    if (!screen)
        return new ErrorScreen(trContext(parent, QStringLiteral("the_screen_could_not_be_built")), parent);
    // setParent() hides a widget and resets its window flags, so it is called only when the parent
    // really differs. The caller still has to show the result.
    if (parent && screen->parentWidget() != parent)
        screen->setParent(parent);
    return screen;
}

} // namespace kivo
