/*
 * Collects the texts that a widget tree or a painted tile shows, and picks out those still in
 * English. The widget walk gathers trimmed, non-empty texts; each is then matched by value against
 * the English table and compared with the chosen language's text for the same key. A tile is
 * painted rather than built of widgets, so its texts come from the tile's own fields, and that
 * list can go through the same language check.
 */
#include "support/VisibleTexts.h"

#include "core/TextLookup.h"
#include "ui/ButtonText.h"
#include "ui/RecordList.h"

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
        // Visibility is judged relative to root, so the walk also works on a screen that was never
        // shown. The root's own text is not gathered.
        if (!w->isVisibleTo(root))
            continue;
        if (const auto *label = qobject_cast<const QLabel *>(w))
            add(label->text());
        else if (const auto *button = qobject_cast<const QAbstractButton *>(w))
            add(shownButtonText(button->text()));
        else if (const auto *field = qobject_cast<const QLineEdit *>(w))
            add(field->placeholderText());
        add(w->toolTip());
    }
    return out;
}

QStringList untranslatedTexts(const QWidget *root, const QString &language)
{
    return untranslatedAmong(visibleTexts(root), language);
}

QStringList untranslatedAmong(const QStringList &texts, const QString &language)
{
    const auto &english = textTable(QStringLiteral("en"));
    const auto &local = textTable(language);
    QStringList out;
    for (const QString &text : texts) {
        for (auto it = english.begin(); it != english.end(); ++it) {
            // Compared as a person reads it: case aside (a caption may be shown in capitals).
            if (it.value().compare(text, Qt::CaseInsensitive) == 0
                && local.value(it.key()).compare(text, Qt::CaseInsensitive) != 0) {
                // A key that the language's table lacks gives an empty text there, so it is listed
                // too.
                out << text + " (" + it.key() + ")";
                break;
            }
        }
    }
    return out;
}

QStringList tileTexts(const RecordTile &tile)
{
    QStringList whole{tile.title, tile.subtitle, tile.trailing, tile.trailingCaption, tile.button.label};
    for (const TileLine &line : tile.lines)
        whole << line.text;
    for (const TileChip &chip : tile.chips)
        whole << chip.text;
    QStringList parts;
    for (const QString &text : whole) {
        for (const QString &part : text.split(QChar(0x00B7))) {
            if (!part.trimmed().isEmpty())
                parts << part.trimmed();
        }
    }
    return parts;
}

} // namespace kivo::test
