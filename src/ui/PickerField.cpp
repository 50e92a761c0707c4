/*
 * Builds a form field out of a real push button with labels laid out inside it, so focus, keyboard
 * and click handling come from QPushButton and are passed on as clicked(). The labels let mouse
 * events through to the button. The value is drawn by EllipsisLabel, which shortens the text only
 * while painting, so valueText() returns it whole. The setters change only what is shown and emit
 * nothing themselves.
 */
#include "ui/PickerField.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace kivo {

EllipsisLabel::EllipsisLabel(QWidget *parent) : QLabel(parent)
{
    // Ignored makes the layout disregard the text's width; otherwise a long value would widen the
    // whole form instead of being cut.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

QSize EllipsisLabel::minimumSizeHint() const
{
    // QLabel would ask for room for its text. A minimum width of 0 lets the label shrink freely,
    // while the height still follows the font.
    return {0, QLabel::minimumSizeHint().height()};
}

void EllipsisLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect area = contentsRect();
    painter.setPen(palette().color(foregroundRole()));
    painter.setFont(font());
    // Cut anew at each paint for the current width, so widening the field brings back more of the
    // text without setting it again.
    painter.drawText(area, Qt::AlignVCenter | Qt::AlignLeft,
                     fontMetrics().elidedText(text(), Qt::ElideRight, area.width()));
}

namespace {

QLabel *glyphLabel(const QString &glyph, QWidget *parent)
{
    auto *label = new QLabel(glyph, parent);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 1.3);
    label->setFont(font);
    // Without this the label would receive the press in place of the button beneath it.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

} // namespace

PickerField::PickerField(const QString &buttonName, const QString &leadingGlyph, QWidget *parent)
    : QWidget(parent)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(4);

    m_button = new QPushButton(this);
    m_button->setObjectName(buttonName);
    m_button->setCursor(Qt::PointingHandCursor);
    // A push button's own size hint counts its text and icon, not a layout placed inside it, so
    // the room for caption and value has to be given here.
    m_button->setMinimumHeight(58);
    m_button->setStyleSheet(QStringLiteral(
        "QPushButton { border: 1px solid palette(mid); border-radius: 8px; background: palette(base); }"
        "QPushButton:focus { border: 2px solid palette(highlight); }"));

    auto *row = new QHBoxLayout(m_button);
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(10);
    row->addWidget(glyphLabel(leadingGlyph, m_button));

    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    m_caption = new QLabel(m_button);
    m_caption->setObjectName(QStringLiteral("pickerFieldCaption"));
    m_caption->setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont captionFont = m_caption->font();
    captionFont.setPointSizeF(captionFont.pointSizeF() * 0.85);
    m_caption->setFont(captionFont);
    m_caption->setForegroundRole(QPalette::PlaceholderText);
    m_value = new EllipsisLabel(m_button);
    m_value->setObjectName(QStringLiteral("pickerFieldValue"));
    m_value->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(m_caption);
    texts->addWidget(m_value);
    // The stretch of 1 gives the texts all the spare width and keeps the arrow at the far edge.
    row->addLayout(texts, 1);
    row->addWidget(glyphLabel(QStringLiteral("▾"), m_button));

    m_helper = new QLabel(this);
    m_helper->setObjectName(QStringLiteral("pickerFieldHelper"));
    m_helper->setWordWrap(true);
    m_helper->setForegroundRole(QPalette::PlaceholderText);
    QFont helperFont = m_helper->font();
    helperFont.setPointSizeF(helperFont.pointSizeF() * 0.85);
    m_helper->setFont(helperFont);
    m_helper->setContentsMargins(12, 0, 12, 0);
    // Hidden until setHelperText() brings a text, so an unused helper takes no space under the
    // box.
    m_helper->hide();

    outer->addWidget(m_button);
    outer->addWidget(m_helper);
    connect(m_button, &QPushButton::clicked, this, &PickerField::clicked);
}

void PickerField::setCaption(const QString &caption)
{
    m_caption->setText(caption);
    // An empty caption is hidden rather than left blank, which leaves the height to the value
    // alone.
    m_caption->setVisible(!caption.isEmpty());
}

QString PickerField::caption() const
{
    return m_caption->text();
}

void PickerField::setValueText(const QString &text, bool bold)
{
    QFont font = m_value->font();
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    m_value->setFont(font);
    m_value->setText(text);
    // The tooltip carries the whole value, for when the label shows it cut.
    m_value->setToolTip(text);
    m_value->update();
}

QString PickerField::valueText() const
{
    return m_value->text();
}

void PickerField::setHelperText(const QString &text)
{
    m_helper->setText(text);
    m_helper->setVisible(!text.isEmpty());
}

QString PickerField::helperText() const
{
    return m_helper->text();
}

} // namespace kivo
