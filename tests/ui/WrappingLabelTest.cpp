// A wrapping label keeps the heights it worked out per width: after any
// change that moves its text, each height must again be the one a plain
// label of the same settings gives, never the one kept from before.

#include "ui/WrappingLabel.h"

#include <QFont>
#include <QLabel>
#include <functional>
#include <gtest/gtest.h>

using namespace kivo;

namespace {

const QString kLong = QStringLiteral("Stock, receipts, team users and offline work: one app for shops, bars, spas and more");

// A plain label with the same settings as the wrapping one.
void copySettings(const QLabel &from, QLabel &to)
{
    to.setText(from.text());
    to.setWordWrap(from.wordWrap());
    to.setFont(from.font());
    to.setContentsMargins(from.contentsMargins());
    to.setIndent(from.indent());
    to.setMargin(from.margin());
    to.setAlignment(from.alignment());
    to.setTextFormat(from.textFormat());
}

struct Change {
    const char *what;
    std::function<void(QLabel &)> apply;
};

} // namespace

TEST(WrappingLabel, EveryHeightFollowsAChangeOfWhatTheTextNeeds)
{
    const Change changes[] = {
        {"text", [](QLabel &l) { l.setText(kLong + QStringLiteral(" and a second sentence that wraps again")); }},
        {"shorter text", [](QLabel &l) { l.setText(QStringLiteral("Short")); }},
        {"font", [](QLabel &l) { QFont f = l.font(); f.setPixelSize(26); l.setFont(f); }},
        {"style sheet", [](QLabel &l) { l.setStyleSheet(QStringLiteral("QLabel { font-size: 22px; }")); }},
        {"contents margins", [](QLabel &l) { l.setContentsMargins(40, 12, 40, 12); }},
        {"indent", [](QLabel &l) { l.setIndent(60); }},
        {"margin", [](QLabel &l) { l.setMargin(30); }},
        {"no wrapping", [](QLabel &l) { l.setWordWrap(false); }},
        {"rich text", [](QLabel &l) { l.setTextFormat(Qt::RichText); l.setText(QStringLiteral("<b>") + kLong + QStringLiteral("</b>")); }},
    };
    for (const Change &change : changes) {
        SCOPED_TRACE(change.what);
        WrappingLabel label(kLong);
        QFont font = label.font();
        font.setPixelSize(14);
        label.setFont(font);
        // Heights asked before the change, at the widths asked after it.
        for (int width : {120, 305, 420})
            label.heightForWidth(width);
        change.apply(label);
        QLabel plain;
        copySettings(label, plain);
        plain.setStyleSheet(label.styleSheet());
        for (int width : {120, 305, 420})
            EXPECT_EQ(label.heightForWidth(width), plain.heightForWidth(width)) << "width " << width;
    }
}

TEST(WrappingLabel, AskedAgainGivesTheSameHeightsAsAPlainLabel)
{
    WrappingLabel label(kLong);
    QLabel plain(kLong);
    plain.setWordWrap(true);
    for (int round = 0; round < 2; ++round) {
        for (int width : {1, 80, 200, 311, 420, 2000})
            EXPECT_EQ(label.heightForWidth(width), plain.heightForWidth(width)) << "width " << width << " round " << round;
    }
}
