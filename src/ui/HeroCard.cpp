/*
 * The card is one row: a column of text lines that takes the spare width, with icons before or
 * after it. addLine fills the column and addIcon the row, and both get their colour from
 * textColor, so a tone looks the same wherever it is used.
 */
#include "ui/HeroCard.h"

#include "ui/Icons.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace kivo {

namespace {

// The opacity of a quiet line over the card's deep colours: still well
// readable, visibly second to the full lines.
constexpr double kQuietOpacity = 0.88;

} // namespace

HeroCard::HeroCard(const QString &name, QWidget *parent) : Surface(parent)
{
    setObjectName(name);
    setRadius(theme::cardRadius);
    setGradient(theme::heroStart, theme::heroEnd);
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(16, 14, 16, 14);
    m_row->setSpacing(12);
    m_lines = new QVBoxLayout;
    m_lines->setSpacing(4);
    m_row->addLayout(m_lines, 1);
}

QLabel *HeroCard::addLine(const QString &name, const QString &text, TextRole role, Tone tone)
{
    QLabel *label = roleLabel(text, role, this, textColor(tone));
    label->setObjectName(name);
    m_lines->addWidget(label);
    return label;
}

IconLabel *HeroCard::addIcon(const QString &icon, int size, Qt::Edge edge)
{
    auto *mark = new IconLabel(icon, size, textColor(), this);
    // Index 0 puts a later left icon before an earlier one; an edge other than LeftEdge appends
    // after the lines.
    if (edge == Qt::LeftEdge)
        m_row->insertWidget(0, mark, 0, Qt::AlignTop);
    else
        m_row->addWidget(mark, 0, Qt::AlignTop);
    return mark;
}

QColor HeroCard::textColor(Tone tone)
{
    const QColor on = colorScheme().onPrimary;
    return tone == Tone::Quiet ? withOpacity(on, kQuietOpacity) : on;
}

} // namespace kivo
