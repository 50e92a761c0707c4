#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace kivo::test {

// The texts a person sees under the widget: labels, button texts, field
// hints and tool tips of every widget shown, in order.
QStringList visibleTexts(const QWidget *root);

// The visible texts that are English texts of the tables whose own text in
// the language differs: texts that should have been looked up by their key.
QStringList untranslatedTexts(const QWidget *root, const QString &language);

} // namespace kivo::test
