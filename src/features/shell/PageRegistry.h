#pragma once

#include "core/BusinessMenus.h"
#include "core/ShellPages.h"

#include <QHash>
#include <QString>
#include <QWidget>
#include <functional>

class QLabel;

namespace kivo {

class AppState;

// What the builder of a menu page receives.
struct PageRequest {
    AppState &state;
    // The canonical menu label and the page the business shows for it.
    QString label;
    ShellPageSpec spec;
    // Opens another main menu through the shell; empty unless the page opens menus.
    std::function<void(const QString &)> openMenu;
};

using PageBuilder = std::function<QWidget *(const PageRequest &)>;

// Which widget the shell builds for each page of a menu: the page class a
// menu label gives in a business (shellPageFor) maps to one builder. Every
// area adds its pages in its own registration function; a page class
// without a builder shows the placeholder page.
class PageRegistry {
public:
    void add(const QString &pageClass, PageBuilder builder);
    bool has(const QString &pageClass) const { return m_builders.contains(pageClass); }

    // The page of a canonical menu label in a business of the given type and
    // family. A label without a page in the business (or unknown) gives an
    // empty box of zero size; a builder that throws gives the error screen.
    QWidget *build(AppState &state, const QString &label, const QString &businessType, const BusinessNavFlags &flags,
                   std::function<void(const QString &)> openMenu) const;

    // The page of a page class that is opened over a page rather than from
    // a menu (the support inbox, ...); nullptr when no area builds it.
    QWidget *buildClass(AppState &state, const QString &pageClass) const;

    // Every page the application has built so far.
    static const PageRegistry &standard();

private:
    QHash<QString, PageBuilder> m_builders;
};

// Stands in for a menu page that is not built yet: the menu's name and
// "not built yet". Keeps what the shell handed the page.
class ShellPlaceholderPage : public QWidget {
    Q_OBJECT
public:
    ShellPlaceholderPage(const QString &title, ShellPageSpec spec, std::function<void(const QString &)> openMenu,
                         QWidget *parent = nullptr);

    QString title() const;
    // The line under the title ("not built yet" in the screen's language).
    void setNote(const QString &text);
    const ShellPageSpec &spec() const { return m_spec; }
    // Opens another main menu through the shell (pages that open menus only).
    const std::function<void(const QString &)> &openMenu() const { return m_openMenu; }

private:
    QLabel *m_title = nullptr;
    QLabel *m_note = nullptr;
    ShellPageSpec m_spec;
    std::function<void(const QString &)> m_openMenu;
};

} // namespace kivo
