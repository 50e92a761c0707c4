// Where the parts of a record tile lie, and how it is painted.

#include "ui/RecordList.h"

#include "core/BidiText.h"
#include "core/Json.h"
#include "ui/Icons.h"
#include "ui/KeptPicture.h"
#include "ui/TileText.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionViewItem>

#include <algorithm>
#include <cmath>

namespace kivo {

namespace {

constexpr qreal kInsetX = 12; // the row's edge to the card
constexpr qreal kInsetY = 4;
constexpr qreal kPadX = 12; // the card's edge to what it shows
constexpr qreal kPadY = 10;
constexpr qreal kBadge = 40;
constexpr qreal kGap = 12;
constexpr qreal kIcon = 22;
// Height of a button with a label; one with an icon alone is a kIconButton square instead, as
// placeEndParts chooses.
constexpr qreal kButtonHeight = 32;
constexpr qreal kIconButton = 36;
constexpr qreal kFieldWidth = 150;
constexpr qreal kFieldHeight = 44;
constexpr qreal kChipHeight = 20;
constexpr qreal kChipGap = 6;
constexpr qreal kCheck = 18;
constexpr qreal kRuleSpace = 12; // a rule and the space around it
// The 18 px sync mark plus the 4 px before it. layoutRecordTile takes this off the text width and
// then puts the mark in the room freed, so the three numbers change together.
constexpr qreal kPendingRoom = 22;
constexpr qreal kRing = 24;

// The view's font at a text role's size and weight (digits of Money without kerning, so amounts line up).
QFont textRoleFont(TextRole role, const QFont &base)
{
    const TextRoleStyle style = textRoleStyle(role);
    QFont font = base;
    font.setPixelSize(style.pixelSize);
    font.setWeight(static_cast<QFont::Weight>(style.weight));
    if (role == TextRole::Money)
        font.setKerning(false);
    return font;
}

// The fonts of a tile, from the view's font in the theme's text roles.
struct TileFonts {
    explicit TileFonts(const QFont &base)
        : title(textRoleFont(TextRole::Body, base)), caption(textRoleFont(TextRole::Caption, base)),
          chip(textRoleFont(TextRole::Caption, base)), money(textRoleFont(TextRole::Money, base)),
          button(textRoleFont(TextRole::Body, base)), badge(textRoleFont(TextRole::Body, base)), m_base(base)
    {
        title.setWeight(QFont::DemiBold);
        chip.setWeight(QFont::DemiBold);
        button.setWeight(QFont::DemiBold);
        badge.setPixelSize(16);
        badge.setWeight(QFont::Bold);
    }
    // Layout measures with this font and TilePaint::texts draws with it, so a change here moves
    // both and the measured height keeps fitting the text.
    QFont line(const TileLine &line) const
    {
        QFont font = textRoleFont(line.role, m_base);
        if (line.strong)
            font.setWeight(QFont::DemiBold);
        return font;
    }

    QFont title;
    QFont caption;
    QFont chip;
    QFont money;
    QFont button;
    QFont badge;

private:
    // Kept so that line() can build a font for whatever role a line has. It is declared last and
    // so is initialised last: the constructor must build the other fonts from its parameter, not
    // from this member.
    QFont m_base;
};

using tiletext::lineHeight;
using tiletext::textHeight;

// Empty text gives exactly 0, which placeEndParts takes to mean that there is no figure to place.
qreal advance(const QFont &font, const QString &text)
{
    return text.isEmpty() ? 0 : QFontMetricsF(font).horizontalAdvance(text);
}

qreal buttonWidth(const TileFonts &fonts, const TileButton &button)
{
    if (button.label.isEmpty())
        return kIconButton;
    // 28 is the 14 px that drawButton leaves free at either side, 24 its 18 px icon and a 6 px
    // gap. A 60 px label with an icon gives 60 + 28 + 24 = 112, and drawButton arrives back at 60
    // px for the label.
    return advance(fonts.button, button.label) + 28 + (button.iconName.isEmpty() ? 0 : 24);
}

QRectF mirrored(const QRectF &rect, const QRectF &item)
{
    // A null rectangle marks a part the tile does not have. Moving it would give it a position for
    // nothing, so it is passed through as it is.
    if (rect.isNull())
        return rect;
    QRectF flipped = rect;
    // The distance to the item's right edge becomes the distance to its left edge. In an item from
    // 0 to 400, a part from 300 to 340 gets the left edge 0 + 400 - 340 = 60 and so ends at 100.
    flipped.moveLeft(2 * item.left() + item.width() - rect.right());
    return flipped;
}

// Wrapping counts as multi-line even when the title would fit on one row, so such a tile is laid
// out from the top and may grow.
bool isMultiLine(const RecordTile &tile) { return !tile.lines.isEmpty() || tile.wrap; }

void drawIcon(QPainter *painter, const QString &name, const QRectF &box, int size, const QColor &color)
{
    // The size is in logical pixels and the device's ratio goes along with it, so the icon is
    // rendered for the screen it lands on. The box serves only for its centre and does not scale
    // the icon.
    const QPixmap icon = materialIconPixmap(name, size, color, painter->device()->devicePixelRatioF());
    painter->drawPixmap(QPointF(box.center().x() - size / 2.0, box.center().y() - size / 2.0), icon);
}

// A photo wins over an icon, and an icon over letters. With neither, the badge text is drawn, or
// the title's first letter in upper case if there is no badge text.
void drawBadge(QPainter *painter, const RecordTile &tile, const QRectF &badge, const QColor &accent, const TileFonts &fonts)
{
    if (!tile.photo.isNull()) {
        const qreal ratio = painter->device()->devicePixelRatioF();
        QPainterPath circle;
        circle.addEllipse(badge);
        // The round clip must not outlast the photo, or the title and the other parts drawn later
        // would be cut to the badge.
        painter->save();
        painter->setClipPath(circle);
        // Scaled in device pixels so that the shorter side fills the badge, then cut from the
        // middle. A 200 x 100 photo for a 40 px badge at ratio 2 becomes 160 x 80, and the cut is
        // the 80 x 80 square starting at x = 40.
        const QPixmap scaled = tile.photo.scaled((badge.size() * ratio).toSize(), Qt::KeepAspectRatioByExpanding,
                                                 Qt::SmoothTransformation);
        const QSizeF cut = badge.size() * ratio;
        const QRectF source(QPointF((scaled.width() - cut.width()) / 2, (scaled.height() - cut.height()) / 2), cut);
        painter->drawPixmap(badge, scaled, source);
        painter->restore();
        return;
    }
    // Every tile of an accent shows the same disc: rasterised once (a disc
    // this tall is split across threads by the painter, whose waking costs
    // more than the disc).
    const QColor disc = withOpacity(accent, 0.14);
    // The key carries the disc's whole colour, opacity included, so tiles of different accents do
    // not share a picture.
    drawKeptPicture(painter, QStringLiteral("kivo-tile-disc:") + QString::number(disc.rgba64(), 16), badge,
                    [&disc](QPainter &into, const QRectF &box) {
                        into.setRenderHint(QPainter::Antialiasing);
                        into.setPen(Qt::NoPen);
                        into.setBrush(disc);
                        into.drawEllipse(box);
                    });
    if (!tile.iconName.isEmpty()) {
        drawIcon(painter, tile.iconName, badge, 22, accent);
        return;
    }
    painter->setFont(fonts.badge);
    painter->setPen(accent);
    painter->drawText(badge, Qt::AlignCenter, tile.badgeText.isEmpty() ? tile.title.left(1).toUpper() : tile.badgeText);
}

void drawButton(QPainter *painter, const TileButton &button, const QRectF &rect, const TileFonts &fonts, bool rtl)
{
    const ColorScheme &scheme = colorScheme();
    painter->save();
    if (!button.enabled)
        painter->setOpacity(painter->opacity() * 0.45);
    const qreal radius = rect.height() / 2;
    QColor ink = button.ink.isValid() ? button.ink : scheme.primary;
    QPainterPath pill;
    pill.addRoundedRect(rect, radius, radius);
    // A button without a label is its icon, centred; of the looks, only Tonal puts a pill behind
    // it. The early return needs its own restore to match the save above.
    if (button.label.isEmpty()) {
        if (button.look == TileButton::Look::Tonal)
            painter->fillPath(pill, withOpacity(scheme.primary, 0.14));
        drawIcon(painter, button.iconName, rect, 22, ink);
        painter->restore();
        return;
    }
    switch (button.look) {
    case TileButton::Look::Filled:
        painter->fillPath(pill, scheme.primary);
        // On the filled pill the button's own ink is set aside, for it is chosen to stand on the
        // card and not on the primary colour.
        ink = scheme.onPrimary;
        break;
    case TileButton::Look::Tonal:
        painter->fillPath(pill, withOpacity(scheme.primary, 0.14));
        break;
    case TileButton::Look::Outlined:
        painter->setPen(QPen(button.ink.isValid() ? withOpacity(button.ink, 0.6) : scheme.resolvedOutline(), 1));
        painter->setBrush(Qt::NoBrush);
        painter->drawPath(pill);
        break;
    }
    QRectF label = rect.adjusted(14, 0, -14, 0);
    if (!button.iconName.isEmpty()) {
        // The icon takes the side where reading starts, and the label gives up 24 px there: 18 for
        // the icon and 6 for the gap, as buttonWidth counted.
        const QRectF iconBox(rtl ? label.right() - 18 : label.left(), rect.center().y() - 9, 18, 18);
        drawIcon(painter, button.iconName, iconBox, 18, ink);
        label = rtl ? label.adjusted(0, 0, -24, 0) : label.adjusted(24, 0, 0, 0);
    }
    painter->setFont(fonts.button);
    painter->setPen(ink);
    painter->drawText(label, Qt::AlignCenter, QFontMetricsF(fonts.button).elidedText(button.label, Qt::ElideRight, label.width()));
    painter->restore();
}

// A ring filled clockwise from the top (counter-clockwise right to left) to
// the share, over a faint full track.
void drawRing(QPainter *painter, const QRectF &box, qreal share, const QColor &color, const QColor &track, bool rtl)
{
    const qreal width = 3;
    // A pen straddles its path, so the circle is drawn in by half the pen's width to keep the
    // whole stroke inside the box.
    const QRectF circle = box.adjusted(width / 2, width / 2, -width / 2, -width / 2);
    QColor faint = track;
    faint.setAlphaF(0.25);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(faint, width));
    painter->drawEllipse(circle);
    // Qt counts arcs in sixteenths of a degree: a share of 0.25 gives 0.25 * 360 * 16 = 1440. The
    // clamp turns a share above 1 into one full round of 5760.
    const int span = int(std::lround(std::clamp<qreal>(share, 0, 1) * 360 * 16));
    if (span > 0) {
        painter->setPen(QPen(color, width, Qt::SolidLine, Qt::FlatCap));
        // The arc starts at 90 degrees, the top. Positive spans run counter-clockwise in Qt, hence
        // the minus for left to right. The flat cap keeps the pen from reaching past the share's
        // end.
        painter->drawArc(circle, 90 * 16, rtl ? span : -span);
    }
    painter->restore();
}

void drawField(QPainter *painter, const TileField &field, const QRectF &rect, const TileFonts &fonts, Qt::Alignment start)
{
    const ColorScheme &scheme = colorScheme();
    QPainterPath box;
    box.addRoundedRect(rect, theme::fieldRadius / 2.0, theme::fieldRadius / 2.0);
    painter->fillPath(box, field.editable ? theme::fieldFill : withOpacity(theme::disabledFill, 0.15));
    painter->setPen(QPen(theme::fieldBorder, 1));
    painter->drawPath(box);
    painter->setFont(fonts.caption);
    painter->setPen(theme::fieldLabel);
    // The adjustments fit a field kFieldHeight tall: of its 44 px the label is centred in the band
    // from 2 to 20, the text below in the band from 18 to 42. A change of that height needs new
    // numbers in both.
    painter->drawText(rect.adjusted(10, 2, -10, -24), start | Qt::AlignVCenter, field.label);
    painter->setFont(fonts.title);
    painter->setPen(field.text.isEmpty() ? theme::faintText : scheme.onSurface);
    painter->drawText(rect.adjusted(10, 18, -10, -2), start | Qt::AlignVCenter, field.text.isEmpty() ? field.hint : field.text);
}

} // namespace

// The reference lets the caller set the line's further parts, such as its caption or check. It
// points into the list, and a later append may move the elements, so finish with it before adding
// the next line.
TileLine &RecordTile::addLine(const QString &text, TextRole role, const QColor &color)
{
    TileLine line;
    line.text = text;
    line.role = role;
    line.color = color;
    lines.append(line);
    return lines.last();
}

namespace {

// Places the parts at the tile's end, from the edge inward, moving end
// past each; gives the height of the tallest (their line is set later).
qreal placeEndParts(const RecordTile &tile, const TileFonts &fonts, TileGeometry &g, qreal &end)
{
    // The order of the blocks below is the order on screen from the edge inward, since each takes
    // its room off end before the next is placed. With end at 376, a trailing icon lies from 354
    // to 376 and leaves 346; an icon button then lies from 310 to 346 and leaves 300. The tops
    // stay 0 until layoutRecordTile knows the line's centre.
    qreal headHeight = 0;
    if (!tile.trailingIcon.isEmpty()) {
        g.trailingIcon = QRectF(end - kIcon, 0, kIcon, kIcon);
        end -= kIcon + 8;
        headHeight = kIcon;
    }
    if (tile.button.shown()) {
        const qreal width = buttonWidth(fonts, tile.button);
        const qreal height = tile.button.label.isEmpty() ? kIconButton : kButtonHeight;
        g.button = QRectF(end - width, 0, width, height);
        end -= width + 10;
        headHeight = std::max(headHeight, height);
    }
    if (tile.secondButton.shown()) {
        const qreal width = buttonWidth(fonts, tile.secondButton);
        const qreal height = tile.secondButton.label.isEmpty() ? kIconButton : kButtonHeight;
        g.secondButton = QRectF(end - width, 0, width, height);
        end -= width + 8;
        headHeight = std::max(headHeight, height);
    }
    // A negative progress means no ring; 0 is a real value and shows the empty track.
    if (tile.progress >= 0) {
        g.ring = QRectF(end - kRing, 0, kRing, kRing);
        end -= kRing + 10;
        headHeight = std::max(headHeight, kRing);
    }
    if (tile.field.shown()) {
        g.field = QRectF(end - kFieldWidth, 0, kFieldWidth, kFieldHeight);
        end -= kFieldWidth + 10;
        headHeight = std::max(headHeight, kFieldHeight);
    }
    // Figure and caption share one rectangle as wide as the wider of them, so a caption without a
    // figure still gets its place.
    const qreal trailingWidth = std::max(advance(fonts.money, tile.trailing), advance(fonts.caption, tile.trailingCaption));
    if (trailingWidth > 0) {
        const qreal height = lineHeight(fonts.money) + (tile.trailingCaption.isEmpty() ? 0 : lineHeight(fonts.caption));
        g.trailing = QRectF(end - trailingWidth, 0, trailingWidth, height);
        end -= trailingWidth + kGap;
        headHeight = std::max(headHeight, height);
    }
    return headHeight;
}

// Mirrors every placed part within the item for a right-to-left view.
void mirrorTile(TileGeometry &g, const QRectF &item)
{
    // A new part of the geometry must be added here, or it stays on the left-to-right side. The
    // card is left out because its insets are equal on both sides and it mirrors onto itself.
    for (QRectF *part :
         {&g.badge, &g.title, &g.subtitle, &g.pending, &g.trailing, &g.trailingIcon, &g.button, &g.secondButton,
          &g.ring, &g.field})
        *part = mirrored(*part, item);
    for (QRectF &chip : g.chips)
        chip = mirrored(chip, item);
    for (QRectF &line : g.lines)
        line = mirrored(line, item);
}

// A chip's width: its text and its padding.
qreal chipWidth(const TileFonts &fonts, const TileChip &chip)
{
    // Used for both the room reserved and the rectangles placed, so that the chips end where the
    // reserved room does.
    return advance(fonts.chip, chip.text) + 16;
}

// The room the chips after a title take, with their gaps.
qreal chipsRoom(const TileFonts &fonts, const QList<TileChip> &chips)
{
    qreal room = 0;
    for (const TileChip &chip : chips)
        room += chipWidth(fonts, chip) + kChipGap;
    return room;
}

} // namespace

// Widths come first, because wrapped text has no height until its width is known: the end parts
// and the badge take their room, and the text column gets what remains. Then the heights are
// summed, the parts are set on their lines and, last, all is mirrored if need be. The height given
// back depends on the item's width but not on its height, so a tile can be measured before its row
// has its final height.
TileGeometry layoutRecordTile(const RecordTile &tile, const QRect &itemRect, const QFont &font, bool rightToLeft)
{
    const TileFonts fonts(font);
    const QRectF item(itemRect);
    TileGeometry g;
    g.card = item.adjusted(kInsetX, kInsetY, -kInsetX, -kInsetY);
    qreal start = g.card.left() + kPadX;
    qreal end = g.card.right() - kPadX - tile.endSpace;

    // The parts at the end, from the edge inward (placed on their line below).
    qreal headHeight = placeEndParts(tile, fonts, g, end);
    if (tile.badge) {
        g.badge = QRectF(start, 0, kBadge, kBadge);
        start += kBadge + kGap;
        headHeight = std::max(headHeight, kBadge);
    }
    // End parts and badge together may be wider than a narrow card; the text then gets no width
    // instead of a negative one.
    qreal textWidth = std::max<qreal>(0, end - start);
    const bool marked = tile.pending || !tile.refusal.isEmpty();
    if (marked)
        textWidth = std::max<qreal>(0, textWidth - kPendingRoom);

    // The text column: title (with its chips), subtitle, lines.
    const qreal chipsWidth = chipsRoom(fonts, tile.chips);
    // The 2 px and the last chip's unused gap of 6 make up the 8 px between title and first chip.
    // With 200 px of text and two chips of 50, the title gets 200 - 112 - 2 = 86; the chips then
    // lie from 94 to 144 and from 150 to 200, right at the column's end.
    const qreal titleRoom = chipsWidth > 0 ? std::max<qreal>(0, textWidth - chipsWidth - 2) : textWidth;
    const qreal titleLine = std::max<qreal>(22, lineHeight(fonts.title));
    const qreal titleHeight = std::max(titleLine, textHeight(fonts.title, tile.title, titleRoom, tile.wrap));
    const qreal subtitleHeight =
        tile.subtitle.isEmpty() ? 0 : textHeight(fonts.caption, tile.subtitle, textWidth, tile.wrap);
    QList<qreal> lineHeights;
    qreal contentHeight = titleHeight + subtitleHeight;
    for (const TileLine &line : tile.lines) {
        // The check box and its gap narrow the line's text and its caption alike. texts() takes
        // off the same 24 px, and a difference between the two would wrap the text at another
        // width than the one measured.
        const qreal room = textWidth - (line.check == TileCheck::None ? 0 : kCheck + 6);
        qreal height = textHeight(fonts.line(line), line.text, room, tile.wrap);
        if (!line.caption.isEmpty())
            height += textHeight(fonts.caption, line.caption, room, tile.wrap);
        lineHeights.append(height);
        // The rule's space counts towards the tile but is not part of the line's own height; the
        // loop that places the lines adds it again before each such line.
        contentHeight += height + (line.ruleAbove ? kRuleSpace : 0);
    }
    // Padding and inset count at top and bottom, 28 px in all. Rounding up keeps a fraction of a
    // pixel from cutting the last line: 61.5 px of content gives 89.5 and so 90.
    g.height = int(std::ceil(std::max(contentHeight, headHeight) + 2 * (kPadY + kInsetY)));
    g.height = std::max(g.height, RecordTileDelegate::kTileHeight);
    const bool multi = isMultiLine(tile);
    if (!multi && !tile.field.shown())
        g.height = RecordTileDelegate::kTileHeight; // one block of text: the list's one height

    // One block of text sits in the middle of its card; a taller tile starts
    // at the top with its end parts beside the title.
    const qreal top = g.card.top() + kPadY;
    const qreal textTop = multi ? top : g.card.center().y() - contentHeight / 2;
    // In a multi-line tile the end parts are centred on the title's first line or, if it is
    // taller, on the badge beside it.
    const qreal headCenter =
        multi ? top + (tile.badge ? std::max(titleLine, kBadge) : titleLine) / 2 : g.card.center().y();
    for (QRectF *part : {&g.trailingIcon, &g.button, &g.secondButton, &g.ring, &g.field, &g.trailing, &g.badge}) {
        if (!part->isNull())
            part->moveTop(std::max(g.card.top() + 4, headCenter - part->height() / 2));
    }
    if (multi && !g.badge.isNull())
        g.badge.moveTop(top);

    g.title = QRectF(start, textTop, titleRoom, titleHeight);
    // The chips follow the end of a short title, or the end of its room when it is cut off. A
    // wrapped title has no single width to follow, so there they start after the whole room.
    qreal chipX = start + std::min(titleRoom, tile.wrap ? titleRoom : advance(fonts.title, tile.title)) + 8;
    for (const TileChip &chip : tile.chips) {
        const qreal width = chipWidth(fonts, chip);
        // Centred on titleLine and not on titleHeight, so the chips stay beside the first row of a
        // wrapped title.
        g.chips.append(QRectF(chipX, textTop + (titleLine - kChipHeight) / 2, width, kChipHeight));
        chipX += width + kChipGap;
    }
    // A null rectangle tells texts() that there is no subtitle to draw.
    g.subtitle = tile.subtitle.isEmpty() ? QRectF() : QRectF(start, textTop + titleHeight, textWidth, subtitleHeight);
    qreal y = textTop + titleHeight + subtitleHeight;
    for (int i = 0; i < tile.lines.size(); ++i) {
        if (tile.lines.at(i).ruleAbove)
            y += kRuleSpace;
        g.lines.append(QRectF(start, y, textWidth, lineHeights.at(i)));
        y += lineHeights.at(i);
    }
    if (marked)
        g.pending = QRectF(start + textWidth + 4, textTop + (titleLine - 18) / 2, 18, 18);

    // Mirroring comes last, so everything above can reckon from left to right alone.
    if (rightToLeft)
        mirrorTile(g, item);
    return g;
}

namespace {

// Where a tile's texts go and how they are drawn: the sides as they are
// meant (the parts are already placed for the direction; a painter begun on
// a right-to-left view would mirror a plain left or right once more).
struct TilePaint {
    // The references point at the arguments and locals of paintRecordTile, so the struct must not
    // outlive that call.
    QPainter *painter;
    const RecordTile &tile;
    const TileGeometry &g;
    const TileFonts &fonts;
    bool rtl;
    QColor accent;
    QColor muted;
    Qt::Alignment startAlign;
    Qt::Alignment endAlign;

    void card(const QStyleOptionViewItem &option) const;
    void texts() const;
    void end(bool running) const;
};

// The card behind the tile: tinted when chosen, hovered or overdue.
void TilePaint::card(const QStyleOptionViewItem &option) const
{
    const ColorScheme &scheme = colorScheme();
    QPainterPath path;
    path.addRoundedRect(g.card, theme::listTileRadius, theme::listTileRadius);
    const bool selected = option.state & QStyle::State_Selected;
    const bool hovered = (option.state & QStyle::State_MouseOver) && !tile.disabled;
    // The first match decides: highlighted or selected, then the tile's tint, then hovering.
    // Hovering deepens a tint but leaves a selected tile as it is, and a disabled tile does not
    // react to it.
    QColor fill = scheme.surface;
    if (tile.highlighted || selected)
        fill = withOpacity(scheme.primary, 0.10);
    else if (tile.tint.isValid())
        fill = withOpacity(tile.tint, hovered ? 0.12 : 0.08);
    else if (hovered)
        fill = withOpacity(scheme.primary, 0.04);
    painter->fillPath(path, fill);
    // The border one pixel wide, centred on the card's edge as a pen of
    // width 1 draws it, filled as a ring: the pixels a stroke gives (its
    // smoothed edge a few shades apart at most) for a small part of what
    // stroking the whole edge pixel by pixel costs.
    QPainterPath ring;
    // With the odd-even rule the area inside both rounded rectangles counts as outside, leaving
    // just the band between them. The radii differ by the same half pixels as the edges, which
    // keeps the band even around the corners.
    ring.setFillRule(Qt::OddEvenFill);
    const qreal radius = theme::listTileRadius;
    ring.addRoundedRect(g.card.adjusted(-0.5, -0.5, 0.5, 0.5), radius + 0.5, radius + 0.5);
    ring.addRoundedRect(g.card.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
    painter->fillPath(ring, theme::cardBorder);
    // The keyboard's row of a list that has the keyboard (the one Enter
    // acts on) is ringed.
    if (option.state & QStyle::State_HasFocus) {
        painter->setPen(QPen(scheme.primary, 2));
        painter->setBrush(Qt::NoBrush);
        painter->drawPath(path);
    }
    painter->setPen(QPen(theme::cardBorder, 1)); // the pen the parts after the card find set
    if (tile.disabled || tile.dimmed)
        painter->setOpacity(0.45);

}

// The title with its chips, the subtitle, the lines and the sync mark.
void TilePaint::texts() const
{
    const ColorScheme &scheme = colorScheme();
    // The title and its chips.
    painter->setFont(fonts.title);
    painter->setPen(scheme.onSurface);
    if (tile.wrap)
        painter->drawText(g.title, startAlign | Qt::AlignTop | Qt::TextWordWrap, tile.title);
    else
        painter->drawText(g.title, startAlign | Qt::AlignVCenter,
                          QFontMetricsF(fonts.title).elidedText(tile.title, Qt::ElideRight, g.title.width()));
    for (int i = 0; i < tile.chips.size(); ++i) {
        // Chips and lines are matched to their rectangles by index, so the geometry must have been
        // laid out from this very tile.
        const TileChip &chip = tile.chips.at(i);
        const QColor tone = chip.tone.isValid() ? chip.tone : accent;
        QPainterPath pill;
        pill.addRoundedRect(g.chips.at(i), kChipHeight / 2, kChipHeight / 2);
        painter->fillPath(pill, withOpacity(tone, 0.14));
        painter->setFont(fonts.chip);
        painter->setPen(tone);
        painter->drawText(g.chips.at(i), Qt::AlignCenter, chip.text);
    }

    // The subtitle and the lines.
    const int wrapFlag = tile.wrap ? int(Qt::TextWordWrap) : 0;
    const auto drawText = [&](const QRectF &rect, const QFont &font, const QColor &color, const QString &given) {
        // Right to left, a line of digits and signs (a phone number, a
        // date) keeps its own order.
        const QString text = rtl ? ownDirection(given) : given;
        painter->setFont(font);
        painter->setPen(color);
        if (tile.wrap)
            painter->drawText(rect, int(startAlign | Qt::AlignTop) | wrapFlag, text);
        else
            painter->drawText(rect, startAlign | Qt::AlignVCenter,
                              QFontMetricsF(font).elidedText(text, Qt::ElideRight, rect.width()));
    };
    if (!g.subtitle.isNull())
        drawText(g.subtitle, fonts.caption, muted, tile.subtitle);
    for (int i = 0; i < tile.lines.size(); ++i) {
        const TileLine &line = tile.lines.at(i);
        // A copy, because a check box narrows it below.
        QRectF rect = g.lines.at(i);
        if (line.ruleAbove) {
            painter->setPen(QPen(theme::divider, 1));
            // The line's rectangle starts below the rule's 12 px, so half of that upward is the
            // middle of the space.
            const qreal ruleY = rect.top() - kRuleSpace / 2;
            painter->drawLine(QPointF(rect.left(), ruleY), QPointF(rect.right(), ruleY));
        }
        const QFont font = fonts.line(line);
        const qreal first = lineHeight(font);
        if (line.check != TileCheck::None) {
            // Centred on the first row of text, so the box does not slide down when the line
            // wraps.
            const QRectF box(rtl ? rect.right() - kCheck : rect.left(), rect.top() + (first - kCheck) / 2, kCheck, kCheck);
            drawIcon(painter, line.check == TileCheck::Checked ? QStringLiteral("check_box") : QStringLiteral("check_box_outline_blank"),
                     box, int(kCheck), line.check == TileCheck::Checked ? scheme.primary : muted);
            rect = rtl ? rect.adjusted(0, 0, -(kCheck + 6), 0) : rect.adjusted(kCheck + 6, 0, 0, 0);
        }
        const QColor color = line.color.isValid() ? line.color : textRoleStyle(line.role).color;
        // Measured again with the same font, width and wrapping as in layoutRecordTile, so what
        // remains of the rectangle is the height counted there for the caption.
        const qreal textPart = line.caption.isEmpty() ? rect.height()
                                                      : textHeight(font, line.text, rect.width(), tile.wrap);
        drawText(QRectF(rect.left(), rect.top(), rect.width(), textPart), font, color, line.text);
        if (!line.caption.isEmpty())
            drawText(QRectF(rect.left(), rect.top() + textPart, rect.width(), rect.height() - textPart), fonts.caption,
                     muted, line.caption);
    }
    // Both marks share one place, and a refusal hides the pending mark.
    if (!tile.refusal.isEmpty())
        drawIcon(painter, QStringLiteral("sync_problem"), g.pending, 18, scheme.error);
    else if (tile.pending)
        drawIcon(painter, QStringLiteral("cloud_upload"), g.pending, 18, muted);

}

// The end of the tile: figure, ring, field, buttons and icon.
void TilePaint::end(bool running) const
{
    const ColorScheme &scheme = colorScheme();
    // The end: figure, field, button, icon.
    if (!g.trailing.isNull()) {
        painter->setFont(fonts.money);
        painter->setPen(tile.trailingColor.isValid() ? tile.trailingColor : scheme.onSurface);
        // With a caption, the figure goes to the top and the caption to the bottom of a rectangle
        // as tall as both lines, so they do not overlap.
        painter->drawText(g.trailing, endAlign | (tile.trailingCaption.isEmpty() ? Qt::AlignVCenter : Qt::AlignTop),
                          tile.trailing);
        if (!tile.trailingCaption.isEmpty()) {
            painter->setFont(fonts.caption);
            painter->setPen(muted);
            painter->drawText(g.trailing, endAlign | Qt::AlignBottom, tile.trailingCaption);
        }
    }
    if (!g.ring.isNull())
        drawRing(painter, g.ring, tile.progress, accent, muted, rtl);
    if (tile.field.shown())
        drawField(painter, tile.field, g.field, fonts, startAlign);
    if (tile.button.shown() || tile.secondButton.shown()) {
        // The button is taken by value, so the running state changes a copy and the tile stays as
        // it was.
        const auto draw = [&](TileButton button, const QRectF &rect) {
            if (!button.shown())
                return;
            if (running) {
                button.enabled = false;
                // The icon is swapped only where there was one. Adding one would take 24 px that
                // the layout did not reserve and so shorten the label.
                if (!button.iconName.isEmpty())
                    button.iconName = QStringLiteral("hourglass_top");
            }
            drawButton(painter, button, rect, fonts, rtl);
        };
        draw(tile.button, g.button);
        draw(tile.secondButton, g.secondButton);
    }
    if (!tile.trailingIcon.isEmpty()) {
        const QColor iconColor = tile.trailingColor.isValid() ? tile.trailingColor : tile.highlighted ? accent : muted;
        drawIcon(painter, tile.trailingIcon, g.trailingIcon, int(kIcon), iconColor);
    }
}

} // namespace

// Lays the tile out afresh for each paint, from the option's rectangle, font and direction, and
// hands that one geometry to every step, so nothing is kept between paints. The card must come
// first: it lies under the rest and sets the pen and the opacity that the later parts start from.
void paintRecordTile(QPainter *painter, const RecordTile &tile, const QStyleOptionViewItem &option, bool running)
{
    const ColorScheme &scheme = colorScheme();
    const bool rtl = option.direction == Qt::RightToLeft;
    const TileGeometry g = layoutRecordTile(tile, option.rect, option.font, rtl);
    const TileFonts fonts(option.font);
    const TilePaint parts{painter,
                          tile,
                          g,
                          fonts,
                          rtl,
                          tile.accent.isValid() ? tile.accent : scheme.primary,
                          scheme.resolvedOnSurfaceVariant(),
                          Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft),
                          Qt::AlignAbsolute | (rtl ? Qt::AlignLeft : Qt::AlignRight)};

    // Encloses the opacity, pens, fonts and render hint the steps leave behind, so the next tile
    // starts from the painter as this one found it.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    parts.card(option);
    if (tile.badge)
        drawBadge(painter, tile, g.badge, parts.accent, fonts);
    parts.texts();
    parts.end(running);
    painter->restore();
}

} // namespace kivo
