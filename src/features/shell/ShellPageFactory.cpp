#include "features/shell/ShellPageFactory.h"

#include "core/ShellMenus.h"

#include <QLabel>
#include <QVBoxLayout>

namespace kivo {

ShellPlaceholderPage::ShellPlaceholderPage(const QString &title, ShellPageSpec spec,
                                           std::function<void(const QString &)> openMenu, QWidget *parent)
    : QWidget(parent), m_spec(std::move(spec)), m_openMenu(std::move(openMenu))
{
    setObjectName(m_spec.page);
    auto *layout = new QVBoxLayout(this);
    layout->addStretch();
    m_title = new QLabel(title, this);
    QFont f = m_title->font();
    f.setPixelSize(20);
    f.setBold(true);
    m_title->setFont(f);
    m_title->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_title);
    auto *note = new QLabel(QStringLiteral("not built yet"), this);
    note->setAlignment(Qt::AlignCenter);
    layout->addWidget(note);
    layout->addStretch();
}

QString ShellPlaceholderPage::title() const
{
    return m_title->text();
}

QWidget *buildShellPage(AppState &state, const QString &label, const QString &businessType,
                        const BusinessNavFlags &flags, std::function<void(const QString &)> openMenu)
{
    ShellPageSpec spec = shellPageFor(label, businessType, flags);
    if (spec.isEmpty()) {
        auto *box = new QWidget;
        box->setObjectName(QStringLiteral("emptyMenuPage"));
        box->setFixedSize(0, 0);
        return box;
    }
    if (!spec.opensMenus)
        openMenu = nullptr;
    return new ShellPlaceholderPage(businessNavLabel(state, label), std::move(spec), std::move(openMenu));
}

} // namespace kivo
