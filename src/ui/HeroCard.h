#pragma once

#include "ui/Surface.h"
#include "ui/Theme.h"

class QHBoxLayout;
class QVBoxLayout;

namespace kivo {

class IconLabel;

// A hero card: a card of the brand's deep colours (a gradient or one fill)
// whose texts and icons read in the scheme's on-primary colour, each text in
// a role. Lines stack from the top; an icon may stand at either end of the
// card, at its top.
class HeroCard : public Surface {
    Q_OBJECT
public:
    // How strongly a line stands out: a full line, or a quiet one (dates,
    // counts, help) in the on-primary colour at a lower opacity.
    enum class Tone { Full, Quiet };

    explicit HeroCard(const QString &name, QWidget *parent = nullptr);

    // A line of plain text in a role, named for tests.
    QLabel *addLine(const QString &name, const QString &text, TextRole role, Tone tone = Tone::Full);
    // An icon in the on-primary colour at the start or at the end of the card.
    IconLabel *addIcon(const QString &icon, int size, Qt::Edge edge = Qt::RightEdge);
    // The column of lines, for a row of one's own among them.
    QVBoxLayout *lines() const { return m_lines; }

    // The colour of a hero card's texts and icons in a tone.
    static QColor textColor(Tone tone = Tone::Full);

private:
    QHBoxLayout *m_row = nullptr;
    QVBoxLayout *m_lines = nullptr;
};

} // namespace kivo
