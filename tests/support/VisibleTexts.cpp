#include "support/VisibleTexts.h"

#include "core/TextLookup.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>

namespace kivo::test {

QStringList visibleTexts(const QWidget *root)
{
    QStringList out;
    const auto add = [&out](const QString &text) {
        const QString t = text.trimmed();
        if (!t.isEmpty())
            out << t;
    };
    for (const QWidget *w : root->findChildren<QWidget *>()) {
        if (!w->isVisibleTo(root))
            continue;
        if (const auto *label = qobject_cast<const QLabel *>(w))
            add(label->text());
        else if (const auto *button = qobject_cast<const QAbstractButton *>(w))
            add(button->text());
        else if (const auto *field = qobject_cast<const QLineEdit *>(w))
            add(field->placeholderText());
        add(w->toolTip());
    }
    return out;
}

QStringList untranslatedTexts(const QWidget *root, const QString &language)
{
    const auto &english = textTable(QStringLiteral("en"));
    const auto &local = textTable(language);
    QStringList out;
    for (const QString &text : visibleTexts(root)) {
        for (auto it = english.begin(); it != english.end(); ++it) {
            // Compared as a person reads it: case aside (a caption may be shown in capitals).
            if (it.value().compare(text, Qt::CaseInsensitive) == 0
                && local.value(it.key()).compare(text, Qt::CaseInsensitive) != 0) {
                out << text + " (" + it.key() + ")";
                break;
            }
        }
    }
    return out;
}

} // namespace kivo::test
