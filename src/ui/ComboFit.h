#pragma once

#include <QString>

class QComboBox;

namespace kivo {

// Keeps a drop-down of names from the server or the user in its place: its
// width no longer follows its longest item (a name of any length neither
// widens the page nor costs the measuring of every item), its items show
// elided in the list that opens, the chosen item is cut short with "…" in
// the box when it does not fit, and the whole text of the chosen item and of
// each item is in their tool tips.
void keepComboInPlace(QComboBox *box);

// The chosen item's text as a box kept in place shows it: whole when it fits
// the box, else its start cut short with "…".
QString chosenTextAsShown(const QComboBox *box);

} // namespace kivo
