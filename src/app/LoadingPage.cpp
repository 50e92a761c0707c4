/*
 * Builds the waiting page and holds the helper that takes a gate's old page away.
 */
#include "app/LoadingPage.h"

#include "ui/BusySpinner.h"

#include <QVBoxLayout>

namespace kivo {

void retireGatePage(QLayout *layout, QWidget *&page)
{
    if (!page)
        return;
    layout->removeWidget(page);
    // Deletion comes later, so without hiding, the old page could stay visible beside its
    // successor.
    page->hide();
    page->deleteLater();
    page = nullptr;
}

LoadingPage::LoadingPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("loadingPage"));
    auto *layout = new QVBoxLayout(this);
    layout->addStretch(1);
    layout->addWidget(new BusySpinner(40, this), 0, Qt::AlignCenter);
    layout->addStretch(1);
}

} // namespace kivo
