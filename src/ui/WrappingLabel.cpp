/*
 * Answers a layout's height questions from a small ring of remembered widths. Each question first
 * compares the label's present shape with the one the heights were worked out for and empties the
 * ring on a difference; only an unknown width makes QLabel lay the text out.
 */
#include "ui/WrappingLabel.h"

#include <QEvent>

namespace kivo {

WrappingLabel::WrappingLabel(const QString &text, QWidget *parent) : QLabel(text, parent)
{
    setWordWrap(true);
}

WrappingLabel::Shape WrappingLabel::currentShape() const
{
    return {text(), textFormat(), wordWrap(), contentsMargins(), margin(), indent(), alignment()};
}

void WrappingLabel::forget() const
{
    m_known.fill({});
    m_next = 0;
}

int WrappingLabel::heightForWidth(int width) const
{
    Shape shape = currentShape();
    if (!(shape == m_shape)) {
        m_shape = std::move(shape);
        forget();
    }
    for (const KnownHeight &known : m_known) {
        if (known.width == width)
            return known.height;
    }
    const int height = QLabel::heightForWidth(width);
    // Once the four slots are full the oldest goes: a fifth width replaces slot 0.
    m_known[m_next] = {width, height};
    m_next = (m_next + 1) % m_known.size();
    return height;
}

void WrappingLabel::changeEvent(QEvent *event)
{
    // Font, style, palette, language, direction...: rare, and any may move the text.
    forget();
    QLabel::changeEvent(event);
}

} // namespace kivo
