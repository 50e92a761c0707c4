#pragma once

#include "core/ShellPages.h"

#include <QWidget>
#include <functional>

class QLabel;

namespace kivo {

class AppState;

// Stands in for a menu page that is not built yet: the menu's name and
// "not built yet". Keeps what the shell handed the page.
class ShellPlaceholderPage : public QWidget {
    Q_OBJECT
public:
    ShellPlaceholderPage(const QString &title, ShellPageSpec spec, std::function<void(const QString &)> openMenu,
                         QWidget *parent = nullptr);

    QString title() const;
    // The line under the title (the application gives it in the current language).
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

// Builds the page of a canonical menu label for the shell's page area; a
// label without a page in the business gives an empty box of zero size.
QWidget *buildShellPage(AppState &state, const QString &label, const QString &businessType,
                        const BusinessNavFlags &flags, std::function<void(const QString &)> openMenu);

} // namespace kivo
