#include "features/shell/ShellContext.h"

#include <QWidget>

namespace kivo {

ShellContext::ShellContext(QObject *shell) : QObject(shell)
{
    setObjectName(QStringLiteral("shellContext"));
}

ShellContext *ShellContext::of(const QObject *object)
{
    for (const QObject *at = object; at; at = at->parent()) {
        if (auto *found = at->findChild<ShellContext *>(QString(), Qt::FindDirectChildrenOnly))
            return found;
        // A window opened over the shell (a dialog, a sheet) has the shell's
        // widgets as its parent, so the walk goes on through it.
    }
    return nullptr;
}

void navigateToMenu(const QObject *context, const QString &label)
{
    if (ShellContext *shell = ShellContext::of(context))
        shell->destinationRequest.set(label);
}

} // namespace kivo
