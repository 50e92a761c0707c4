// Every page the menus open fits a small laptop's window (1024 wide, the
// height left under the shell's bars), left to right and right to left: no
// page needs more width than the window has, no list or scrolling area shows
// a horizontal scroll bar, no control reaches past the window's sides and no
// button is squeezed below the width of its text.

#include "core/BusinessMenus.h"
#include "core/BusinessTypes.h"
#include "core/ShellMenus.h"
#include "core/ShellPages.h"
#include "core/TextLookup.h"
#include "features/shell/PageRegistry.h"
#include "support/ScreenFixture.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QLabel>
#include <QLineEdit>
#include <QJsonArray>
#include <QScrollBar>

using namespace kivo;
using namespace kivo::test;

namespace {

struct MenuPage {
    QString type;
    QString label;
};

std::vector<MenuPage> menuPages()
{
    std::vector<MenuPage> pages;
    QList<ShellPageSpec> seen;
    for (const BusinessType &type : businessTypes()) {
        const BusinessNavFlags flags = businessNavFlagsFor(type.key, {});
        std::vector<NavDestination> menus = buildDefaultNavDestinations(flags, type.key);
        for (const NavDestination &extra : optionalShopToolDestinations())
            menus.push_back(extra);
        for (const NavDestination &menu : menus) {
            const ShellPageSpec spec = shellPageFor(menu.label, type.key, flags);
            if (spec.isEmpty() || seen.contains(spec))
                continue;
            seen.append(spec);
            pages.push_back({type.key, menu.label});
        }
    }
    return pages;
}

FakeAnswer nothing(const QString &path)
{
    static const QHash<QString, QJsonObject> objects{
        {QStringLiteral("/api/v1/debts"), QJsonObject{{"summary", QJsonObject()}, {"debts", QJsonArray()}}},
        {QStringLiteral("/api/v1/services/dashboard"), QJsonObject{{"schedule", QJsonArray()}}},
        {QStringLiteral("/api/v1/reports/dashboard"), QJsonObject()},
        {QStringLiteral("/api/v1/reports/performance"), QJsonObject()},
        {QStringLiteral("/api/v1/accommodation/reports/performance"), QJsonObject{{"summary", QJsonObject()}}},
        {QStringLiteral("/api/v1/business/profile"), QJsonObject{{"id", "b1"}, {"role", "owner"}}},
    };
    const auto object = objects.constFind(path);
    if (object != objects.constEnd())
        return FakeAnswer::json(200, *object);
    return FakeAnswer::json(200, QJsonArray());
}

// What does not fit: the page's own least width beyond the window's, and
// every shown horizontal scroll bar (by the object name of its area).
QStringList misfits(QWidget *window, QWidget *page)
{
    QStringList found;
    if (page->minimumSizeHint().width() > window->width())
        found << QStringLiteral("needs %1 px").arg(page->minimumSizeHint().width());
    for (QAbstractScrollArea *area : page->findChildren<QAbstractScrollArea *>()) {
        if (area->isVisibleTo(window) && area->horizontalScrollBar()->isVisibleTo(window))
            found << QStringLiteral("scrolls sideways: ") + area->objectName();
    }
    // A control that reaches past the window's sides, or a button squeezed
    // below the width its text needs.
    for (QWidget *widget : page->findChildren<QWidget *>()) {
        if (!widget->isVisibleTo(window) || !(qobject_cast<QAbstractButton *>(widget) || qobject_cast<QLabel *>(widget)
                                              || qobject_cast<QLineEdit *>(widget)))
            continue;
        const QRect shown(widget->mapTo(window, QPoint(0, 0)), widget->size());
        const QString name = widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className())
                                                             : widget->objectName();
        if (shown.left() < 0 || shown.right() > window->width())
            found << QStringLiteral("off the side: %1 at %2..%3").arg(name).arg(shown.left()).arg(shown.right());
        else if (qobject_cast<QAbstractButton *>(widget) && widget->width() < widget->minimumSizeHint().width()
                 && !widget->inherits("QLineEditIconButton")) // a line edit's own clear button
            found << QStringLiteral("squeezed: %1 %2 < %3").arg(name).arg(widget->width()).arg(widget->minimumSizeHint().width());
    }
    return found;
}

} // namespace

TEST(PageFit, EveryMenuPageFitsASmallWindowInBothDirections)
{
    for (const QString &language : {QStringLiteral("en"), QStringLiteral("ar")}) {
        for (const MenuPage &menu : menuPages()) {
            ScreenFixture f;
            f.state().languageProvider().set(language);
            f.window.setLayoutDirection(localeFor(language).textDirection());
            f.window.resize(1024, 560);
            f.http().otherwise(QStringLiteral("GET"), nothing);
            QWidget *page = f.show(PageRegistry::standard().build(f.state(), menu.label, menu.type,
                                                                  businessNavFlagsFor(menu.type, {}),
                                                                  [](const QString &) {}));
            f.settle();
            const QStringList wrong = misfits(&f.window, page);
            EXPECT_TRUE(wrong.isEmpty()) << language.toStdString() << " " << menu.type.toStdString() << " / "
                                         << menu.label.toStdString() << ": " << wrong.join(", ").toStdString();
        }
    }
}
