#include "ui/ModuleTipBanner.h"

#include "core/ModuleTips.h"
#include "core/TextLookup.h"
#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QLabel>

namespace kivo {

ModuleTipBanner::ModuleTipBanner(const QString &label, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("moduleTipBanner"));
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("#moduleTipBanner { background-color: %1; }").arg(cssColor(theme::tipSurface)));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 6, 12, 6);
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("moduleTipText"));
    m_text->setWordWrap(true);
    QFont font = m_text->font();
    font.setPointSize(12);
    m_text->setFont(font);
    setTextColor(m_text, theme::tipText);
    layout->addWidget(m_text);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setLabel(label);
}

void ModuleTipBanner::setBusinessType(const QString &businessType)
{
    m_businessType = businessType;
    setLabel(m_label);
}

void ModuleTipBanner::setLabel(const QString &label)
{
    m_label = label;
    const auto key = moduleTipKeyFor(label, m_businessType);
    const std::optional<QString> tip = key ? std::optional<QString>(trContext(this, *key)) : std::nullopt;
    m_text->setText(tip.value_or(QString()));
    // A label aligns by its text's own direction; the tip follows the
    // layout's instead, so that a right-to-left screen reads from the right.
    m_text->setAlignment(Qt::AlignAbsolute | Qt::AlignVCenter | (isRightToLeft() ? Qt::AlignRight : Qt::AlignLeft));
    // Without a tip the banner is an empty box of no size.
    m_text->setVisible(tip.has_value());
    if (tip) {
        layout()->setContentsMargins(12, 6, 12, 6);
        setMaximumHeight(QWIDGETSIZE_MAX);
    } else {
        layout()->setContentsMargins(0, 0, 0, 0);
        setMaximumHeight(0);
    }
}

QString ModuleTipBanner::tipText() const
{
    return m_text->text();
}

} // namespace kivo
