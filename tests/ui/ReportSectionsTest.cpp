// Report sections described as data: a card of label and figure lines (with
// dividers and a note), and a card of server rows as one table or, without
// rows, its note.

#include "UiTestSupport.h"

#include "ui/ReportTable.h"
#include "ui/ReportWidgets.h"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

using namespace kivo;
using namespace kivo::test;

namespace {

// The section's lines as "label=value" (bold ones starred), a divider as "--".
QStringList linesOf(const QWidget *card)
{
    QStringList lines;
    // Only direct children are walked, in the order they were parented to the card, so the list
    // mirrors the order in which the section added its lines. The card's layout is a child too,
    // but no widget, so the cast drops it.
    for (const QObject *child : card->children()) {
        const auto *widget = qobject_cast<const QWidget *>(child);
        if (!widget)
            continue;
        // QLabel derives from QFrame, so the cast alone would also match labels; the HLine shape
        // is what marks a divider.
        if (const auto *rule = qobject_cast<const QFrame *>(widget); rule && rule->frameShape() == QFrame::HLine) {
            lines << "--";
            continue;
        }
        // Keeps the title and the note out of the list; the test looks those up by their own
        // names.
        if (widget->objectName() != "reportLine")
            continue;
        const auto *label = widget->findChild<QLabel *>("reportLineLabel");
        const auto *value = widget->findChild<QLabel *>("reportLineValue");
        // A bold line's label is in the subtitle role, a plain one's in the body role.
        const TextRoleStyle subtitle = textRoleStyle(TextRole::Subtitle);
        const bool bold = label->font().pixelSize() == subtitle.pixelSize && label->font().weight() == subtitle.weight;
        // The conditional needs its parentheses because + binds tighter than ?:. A bold "Net" of
        // "TZS 2" comes out as "*Net=TZS 2".
        lines << (bold ? "*" : "") + label->text() + "=" + value->text();
    }
    return lines;
}

} // namespace

TEST(ReportSections, ALinesSectionShowsItsLinesInOrderWithItsDividersAndNote)
{
    struct Case {
        QList<ReportLineData> lines;
        QString note;
        QStringList shown;
    };
    // In the line data the third value asks for bold and the fourth for a divider, whose label and
    // value stay null. The first case, with neither lines nor note, must still yield a card with
    // its title.
    const Case cases[] = {
        {{}, {}, {}},
        {{{"Income", "TZS 5"}, {QString(), QString(), false, true}, {"Net", "TZS 2", true}},
         "Counted on the payment date",
         {"Income=TZS 5", "--", "*Net=TZS 2"}},
        {{{"Rent", "TZS 1"}, {"Advance", "TZS 0"}}, {}, {"Rent=TZS 1", "Advance=TZS 0"}},
    };
    for (const Case &c : cases) {
        TestWindow w;
        auto *layout = new QVBoxLayout(&w.window);
        QVBoxLayout *body = addReportSection(layout, ReportLinesSection{"timing", "Rent timing", c.lines, c.note, "timingNote"},
                                             &w.window);
        processEvents();
        ASSERT_NE(body, nullptr);
        const auto *card = w.window.findChild<QWidget *>("timing");
        ASSERT_NE(card, nullptr);
        EXPECT_EQ(card->findChild<QLabel *>("timingTitle")->text(), "Rent timing");
        EXPECT_EQ(linesOf(card), c.shown) << c.shown.join('|').toStdString();
        const auto *note = card->findChild<QLabel *>("timingNote");
        // With an empty note the label must be missing altogether, not merely blank.
        EXPECT_EQ(note != nullptr, !c.note.isEmpty());
        if (note) {
            EXPECT_EQ(note->text(), c.note);
        }
    }
}

TEST(ReportSections, ARowsSectionIsOneTableOfItsRowsOrItsNoteWhenThereAreNone)
{
    struct Case {
        QList<QStringList> rows;
        bool table;
    };
    const Case cases[] = {{{}, false}, {{{"Block A", "TZS 10"}}, true}, {{{"A", "TZS 1"}, {"B", "TZS 2"}, {"C", "TZS 3"}}, true}};
    for (const Case &c : cases) {
        TestWindow w;
        auto *layout = new QVBoxLayout(&w.window);
        addReportSection(layout, ReportRowsSection{"properties", "Property performance", c.rows, "Nothing yet"}, &w.window);
        processEvents();
        const auto *table = w.window.findChild<ReportTableView *>("propertiesTable");
        const auto *empty = w.window.findChild<QLabel *>("propertiesEmpty");
        // The two expectations take opposite sides of one flag, so a section shows either its
        // table or its note, never both or neither.
        EXPECT_EQ(table != nullptr, c.table) << c.rows.size();
        EXPECT_EQ(empty != nullptr, !c.table) << c.rows.size();
        if (empty) {
            EXPECT_EQ(empty->text(), "Nothing yet");
        }
        if (!table)
            continue;
        // A wrong row count ends the test here, before the loop asks the table for rows it may not
        // have.
        ASSERT_EQ(table->model()->rowCount(), c.rows.size());
        // Each case row has exactly two texts, label and figure, hence two columns; the last case
        // compares six cells.
        for (int r = 0; r < c.rows.size(); ++r)
            for (int col = 0; col < 2; ++col)
                EXPECT_EQ(table->tableModel()->text(r, col), c.rows[r][col]);
    }
}
