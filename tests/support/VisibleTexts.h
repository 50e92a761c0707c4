#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace kivo {
struct RecordTile;
}

namespace kivo::test {

// The texts a person sees under the widget: labels, button texts, field
// hints and tool tips of every widget shown, in order.
QStringList visibleTexts(const QWidget *root);

// The visible texts that are English texts of the tables whose own text in
// the language differs: texts that should have been looked up by their key.
QStringList untranslatedTexts(const QWidget *root, const QString &language);

// The same for any texts: each one that is an English text of the tables which
// the language writes otherwise, with its key.
QStringList untranslatedAmong(const QStringList &texts, const QString &language);

// The texts a person reads on a painted tile: title, lines, amount, chips and
// its button, each cut at its " · " separators.
QStringList tileTexts(const RecordTile &tile);

} // namespace kivo::test
