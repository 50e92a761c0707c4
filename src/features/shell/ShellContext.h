#pragma once

#include "core/Providers.h"

#include <QObject>
#include <QStringList>
#include <optional>

namespace kivo {

// What the shell shares with the pages and sub-pages shown inside it: the
// menu a page asks it to open and the labels of its bar. Each shell owns
// one; a widget inside the shell finds it with of().
class ShellContext : public QObject {
    Q_OBJECT
public:
    explicit ShellContext(QObject *shell);

    // The menu a screen asks the shell to open (a canonical menu label), or
    // nothing. The shell answers and sets it back to nothing at once, so the
    // same label asked twice in a row opens the menu twice.
    StateProvider<std::optional<QString>> destinationRequest{std::nullopt};
    // The canonical labels of the shell's visible bar, in order; empty until
    // the shell has shown a business.
    StateProvider<QStringList> menuLabels{QStringList()};

    // The context of the shell the object is shown in (itself, a parent or a
    // window opened over it), or nullptr outside a shell.
    static ShellContext *of(const QObject *object);
};

// Asks the shell the context is shown in to select the menu with this
// canonical label; nothing happens outside a shell.
void navigateToMenu(const QObject *context, const QString &label);

} // namespace kivo
