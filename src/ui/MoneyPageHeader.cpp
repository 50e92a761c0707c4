/*
 * Lays out a coloured header card: an icon beside the title, then subtitle, amount and caption in
 * white. The texts are fixed at construction, and the expense flag picks the gradient's two
 * colours each time the card is painted.
 */
#include "ui/MoneyPageHeader.h"

#include "ui/Icons.h"
#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace kivo {

namespace {

constexpr qreal kCornerRadius = 24;
constexpr int kPadding = 20;

// The alpha runs from 0 to 255: 255 is solid white, and 179 gives about 70 percent. The
// transparent background lets the painted gradient show behind the text. Wrapping is on by
// default, and a caller that needs one line turns it off.
QLabel *whiteLabel(const QString &text, const QString &name, int pixelSize, int weight, int alpha, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Weight(weight));
    label->setFont(font);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, %1); background: transparent;").arg(alpha));
    return label;
}

} // namespace

MoneyPageHeader::MoneyPageHeader(const QString &title, const QString &subtitle, const QString &amountText,
                                 const QString &caption, const QString &iconName, bool expense, QWidget *parent)
    : QWidget(parent), m_expense(expense)
{
    setObjectName(QStringLiteral("moneyPageHeader"));
    // Keeps Qt from filling the widget's rectangle, so what lies behind shows through outside the
    // rounded corners.
    setAttribute(Qt::WA_TranslucentBackground);
    constexpr int kSoftWhite = 179; // translucent white of the secondary lines

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    column->setSpacing(4);

    auto *titleRow = new QHBoxLayout();
    titleRow->setSpacing(10);
    // A glyph drawn from the icon's name: never the name itself as text.
    auto *icon = new IconLabel(iconName, 30, QColor(Qt::white), this);
    icon->setObjectName(QStringLiteral("moneyPageHeaderIcon"));
    titleRow->addWidget(icon);
    // The stretch of 1 gives the title all the width the icon leaves, so a long title wraps within
    // it.
    titleRow->addWidget(whiteLabel(title, QStringLiteral("moneyPageHeaderTitle"), 23, QFont::ExtraBold, 255, this), 1);
    column->addLayout(titleRow);

    column->addWidget(whiteLabel(subtitle, QStringLiteral("moneyPageHeaderSubtitle"), 14, QFont::Normal, kSoftWhite, this));
    column->addSpacing(18);
    // A figure is one line: wrapped, "TZS 4,500" would break after the code
    // and a header short of the second line would show half of each.
    QLabel *amount = whiteLabel(amountText, QStringLiteral("moneyPageHeaderAmount"), 25, QFont::Black, 255, this);
    amount->setWordWrap(false);
    column->addWidget(amount);
    column->addWidget(whiteLabel(caption, QStringLiteral("moneyPageHeaderCaption"), 14, QFont::Normal, kSoftWhite, this));
}

QColor MoneyPageHeader::gradientStart() const
{
    return m_expense ? theme::expenseHeaderStart : theme::incomeHeaderStart;
}

QColor MoneyPageHeader::gradientEnd() const
{
    return m_expense ? theme::expenseHeaderEnd : theme::incomeHeaderEnd;
}

// Paints only the background; the labels are child widgets and draw themselves on top afterwards.
void MoneyPageHeader::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Both ends lie on the top edge, so the colour changes from left to right only, whatever the
    // card's height.
    QLinearGradient gradient(rect().topLeft(), rect().topRight());
    gradient.setColorAt(0, gradientStart());
    gradient.setColorAt(1, gradientEnd());
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    painter.fillPath(path, gradient);
}

} // namespace kivo
