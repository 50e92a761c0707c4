#pragma once

#include "ui/Theme.h"

#include <QColor>
#include <QLabel>
#include <QWidget>
#include <functional>

class QPainter;

namespace kivo {

// A rounded box that paints its own fill (a colour or a diagonal gradient),
// outline and optional shadow, and optionally reacts to taps. The building
// block of cards, tiles, pills and badges.
class Surface : public QWidget {
    Q_OBJECT
public:
    explicit Surface(QWidget *parent = nullptr);

    void setRadius(qreal radius);
    void setFill(const QColor &fill);
    // A linear gradient from the top-left to the bottom-right corner.
    void setGradient(const QColor &from, const QColor &to);
    void setBorder(const QColor &color, qreal width = 1.0);
    void setShadow(const QColor &color, qreal blur, qreal offsetY);
    // For boxes shown many alike (a list's placeholder cards): the box is
    // painted once into a picture kept for every box that looks the same,
    // and drawn from it.
    void setPaintedAlike(bool alike);

    // Makes the whole box tappable (mouse, or Space/Enter when focused); an
    // empty function makes it inert again.
    void setOnTap(std::function<void()> onTap);
    bool isTappable() const { return static_cast<bool>(m_onTap); }

    qreal radius() const { return m_radius; }
    QColor fill() const { return m_fill; }
    QColor borderColor() const { return m_borderColor; }
    qreal borderWidth() const { return m_borderWidth; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void tap();
    // The fill and outline over the whole widget.
    void paintBox(QPainter &painter) const;

    qreal m_radius = 0;
    QColor m_fill;
    QColor m_gradientFrom;
    QColor m_gradientTo;
    QColor m_borderColor;
    qreal m_borderWidth = 0;
    std::function<void()> m_onTap;
    bool m_pressed = false;
    bool m_paintedAlike = false;
};

// A label that keeps its whole text (text() is never shortened) but draws at
// most maxLines lines, ending the last with "…" when the text does not fit.
// maxLines 0 wraps without limit. lineHeight is a multiple of the font's pixel
// size (0 uses the font's own line spacing).
//
// The label for a name from the server or the user in a title, a heading or
// a row: a name of any length neither widens its page nor costs more than a
// long line to measure (only the start a line can show is measured and laid
// out), and while it is cut short its whole text is the label's tool tip
// (unless the label has a tool tip of its own).
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(const QString &text = {}, int maxLines = 1, QWidget *parent = nullptr);

    // QLabel::setText, and the tool tip follows the new text.
    void setText(const QString &text);

    void setMaxLines(int maxLines);
    int maxLines() const { return m_maxLines; }
    void setLineHeight(qreal factor);

    // The lines drawn at the given width (the last one elided when needed).
    QStringList visibleLines(int width) const;
    // True when the text does not fit at the current width.
    bool isElided() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QStringList layoutLines(int width, bool *elided) const;
    // The start of the text that the lines can show; `cut` tells whether
    // anything was left off.
    QString measuredText(bool *cut) const;
    int lineStep() const;
    void followToolTip(bool elided);

    int m_maxLines = 1;
    qreal m_lineHeight = 0;
    bool m_ownToolTip = false; // the tool tip is the whole text, set by the label
};

// A one-line label in a text role for a name from the server or the user (a
// page's title, a card's heading, a borrower's or a house's name): roleLabel
// as an ElidedLabel, cut to its place with the whole name in its tool tip.
ElidedLabel *nameLabel(const QString &text, TextRole role, QWidget *parent = nullptr, const QColor &color = {});

// A box of the given size and corner radius, filled with one colour, holding
// one icon in its centre (its IconLabel is named "badgeIcon").
Surface *makeIconBadge(const QString &iconName, int iconSize, const QColor &iconColor, QSize size, qreal radius,
                       const QColor &fill, QWidget *parent);

} // namespace kivo
