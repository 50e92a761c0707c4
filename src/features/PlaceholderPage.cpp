/*
 * Shows a translated title and a short note, centred in an otherwise empty page.
 */
#include "features/PlaceholderPage.h"

#include "app/AppTheme.h"
#include "core/TextLookup.h"
#include "ui/Theme.h"

#include <QLabel>
#include <QVBoxLayout>

namespace kivo {

PlaceholderPage::PlaceholderPage(AppState &state, const QString &title, QWidget *parent)
    : QWidget(parent), m_state(state)
{
    auto *layout = new QVBoxLayout(this);
    // This stretch and the equal one at the end share the free height, which keeps the two labels
    // in the middle.
    layout->addStretch(1);
    m_title = new QLabel(kivo::tr(state, title), this);
    m_title->setObjectName(QStringLiteral("placeholderTitle"));
    m_title->setAlignment(Qt::AlignCenter);
    setTextStyle(m_title, 22, QFont::Bold, theme::displayText);
    layout->addWidget(m_title);
    auto *note = new QLabel(kivo::tr(state, QStringLiteral("not built yet")), this);
    note->setObjectName(QStringLiteral("placeholderNote"));
    note->setAlignment(Qt::AlignCenter);
    layout->addWidget(note);
    layout->addStretch(1);
}

// Gives the text as shown, already translated, not the key the page was made with.
QString PlaceholderPage::title() const { return m_title->text(); }

} // namespace kivo
