#pragma once

#include "ui/Theme.h"

#include <QBoxLayout>
#include <QLabel>

namespace kivo {

// A section's title over its caption, added to a column: the title in its
// text role, the caption (in its role and, when given, its colour) wrapping
// under it. Pages use it for an introduction above a list or a card's
// heading with its help line. The caption label is returned.
inline QLabel *addTitleWithCaption(QBoxLayout *column, QWidget *parent, const QString &title, TextRole titleRole,
                                   const QString &caption, TextRole captionRole, const QColor &captionColor = {})
{
    column->addWidget(roleLabel(title, titleRole, parent));
    QLabel *captionLabel = roleLabel(caption, captionRole, parent, captionColor);
    captionLabel->setWordWrap(true);
    column->addWidget(captionLabel);
    return captionLabel;
}

} // namespace kivo
