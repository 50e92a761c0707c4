/*
 * Ties a page to the news of the write road, so that a matching signal ends in the page's own
 * reload.
 */
#include "ui/PageWrites.h"

#include "core/AppState.h"
#include "sync/WriteNews.h"
#include "sync/WriteRoad.h"
#include "ui/ShellPage.h"

namespace kivo {

void reloadAfterWritesTo(ShellPage *page, const QStringList &areas)
{
    if (!page)
        return;
    // With the page as context object, Qt drops the connection when the page is destroyed, before
    // the captured pointer could dangle.
    QObject::connect(&WriteNews::of(page->appState().writes()), &WriteNews::saved, page,
                     [page, areas](const QString &path) {
                         if (pathIsWithinAny(path, areas))
                             page->reload();
                     });
}

void reloadAfterLostAnswers(ShellPage *page)
{
    if (!page)
        return;
    QObject::connect(&WriteNews::of(page->appState().writes()), &WriteNews::serverAnsweredAfterLoss, page,
                     &ShellPage::reload);
}

} // namespace kivo
