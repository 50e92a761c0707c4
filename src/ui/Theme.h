#pragma once

#include <QColor>
#include <QString>

class QAbstractButton;
class QFont;
class QLabel;
class QPushButton;
class QWidget;

namespace kivo {

// The named colours and sizes that give the application its look. Screens use
// these names (or the scheme below) instead of colour values of their own.
namespace theme {
inline const QColor seed{0x17, 0x6B, 0x5B};
inline const QColor pageBackground{0xF4, 0xF7, 0xF6};
inline const QColor bodyText{0x14, 0x28, 0x24};
inline const QColor displayText{0x0B, 0x3D, 0x36};
inline const QColor fieldFill{0xFB, 0xFD, 0xFC};
inline const QColor fieldBorder{0x9F, 0xC3, 0xBA};
inline const QColor fieldFocusedBorder{0x08, 0x77, 0x65};
inline const QColor errorColor{0xC6, 0x28, 0x28};
inline const QColor fieldLabel{0x4A, 0x63, 0x5C};
inline const QColor dialogBackground{0xF8, 0xFA, 0xFA};
inline const QColor cardBorder{0xCB, 0xDE, 0xD8};
inline const QColor divider{0xE8, 0xEF, 0xEC};
inline const QColor searchBorder{0xB7, 0xCF, 0xC8};
// The grey surface behind the error screen.
inline const QColor errorSurface{0xF5, 0xF5, 0xF5};
// The fill of a filled button that cannot be pressed.
inline const QColor disabledFill{0x8F, 0xAA, 0xA3};

// Status colours: something waits for attention (approval requests), a figure
// went up, a figure went down or needs care, and the deeper text tone of an alert.
inline const QColor warning{0xEF, 0x6C, 0x00};
inline const QColor warningSurface{0xFF, 0xF3, 0xE0};
inline const QColor warningSurfaceEnd{0xFF, 0xF8, 0xE1};
inline const QColor success{0x38, 0x8E, 0x3C};
inline const QColor danger{0xD3, 0x2F, 0x2F};
inline const QColor dangerText{0xB7, 0x1C, 0x1C};

// Secondary text in grey on white cards, and explanatory text in the brand's teal.
inline const QColor mutedText{0x75, 0x75, 0x75};
inline const QColor accentText{0x00, 0x79, 0x6B};

// The deep teal that marks highlighted parts (the dashboard hero, the
// navigation, the business switcher), its darker shade, and a blue-grey for
// neutral marks with its pale surface and a low page surface.
inline const QColor accent{0x0F, 0x76, 0x6E};
inline const QColor accentDark{0x11, 0x5E, 0x59};
inline const QColor neutral{0x60, 0x7D, 0x8B};
inline const QColor neutralSurface{0xEC, 0xEF, 0xF1};
inline const QColor lowSurface{0xF4, 0xF6, 0xF5};

// The sign-in and registration screens: grey secondary and faint lines, the
// brand greens of the logo and welcome card, and a pale blue note surface.
inline const QColor secondaryText{0x66, 0x70, 0x85};
inline const QColor faintText{0x98, 0xA2, 0xB3};
inline const QColor brandDark{0x1B, 0x5E, 0x20};
inline const QColor brandLight{0x43, 0xA0, 0x47};
inline const QColor infoSurface{0xE3, 0xF2, 0xFD};

// A blue for marks of something under way or merely informative (an
// appointment that is booked or in progress).
inline const QColor info{0x19, 0x76, 0xD2};

// The dashboard hero card: a gradient from the accent teal to blue.
inline const QColor heroStart = accent;
inline const QColor heroEnd{0x1D, 0x4E, 0xD8};
// The money page header: income pages run teal to blue, expense pages rust to plum.
inline const QColor incomeHeaderStart{0x08, 0x7F, 0x6D};
inline const QColor incomeHeaderEnd{0x12, 0x5C, 0x8A};
inline const QColor expenseHeaderStart{0xA9, 0x4F, 0x18};
inline const QColor expenseHeaderEnd{0x7B, 0x29, 0x48};

// Charts and the financial overview: near-black text, grid lines, the tint of a chart card.
inline const QColor chartText{0, 0, 0, 222};
inline const QColor chartGrid{0x9E, 0x9E, 0x9E};
inline const QColor chartSurface{0xE1, 0xE3, 0xE1};

// The snack bar: a dark bar with light text and an action in the light brand tone.
inline const QColor snackBackground{0x2E, 0x3B, 0x38};
inline const QColor snackText{0xF2, 0xF5, 0xF4};
inline const QColor snackAction{0xA7, 0xF2, 0xDD};

// The module tip line: blue-grey at 6 % behind dark blue-grey text.
inline const QColor tipSurface{0x60, 0x7D, 0x8B, 15};
inline const QColor tipText{0x37, 0x47, 0x4F};

// Shadows under raised surfaces and the scrim behind a modal sheet.
inline const QColor shadow{0, 0, 0, 20};
inline const QColor scrim{0, 0, 0, 82};

// The camera scanner: a black page and bar with white text over the preview,
// a dark translucent box behind its caption and the bright teal of the guide frame.
inline const QColor cameraBackground{0x00, 0x00, 0x00};
inline const QColor onCamera{0xFF, 0xFF, 0xFF};
inline const QColor cameraCaptionSurface{0x00, 0x00, 0x00, 0x8A};
inline const QColor scanGuide{0x1D, 0xE9, 0xB6};
// A QR code on screen: black modules on a white card, so that any phone reads it.
inline const QColor qrInk{0x00, 0x00, 0x00};
inline const QColor qrCard{0xFF, 0xFF, 0xFF};

// Payment states of a table (service tab): text colour in lists, chip fill at
// 15 % opacity on the detail; the fill of its "Locked" chip.
inline const QColor tabPaid{0x1B, 0x7F, 0x4A};
inline const QColor tabPartiallyPaid{0xB8, 0x6E, 0x00};
inline const QColor tabCleared{0x5B, 0x64, 0x70};
inline const QColor tabUnpaid{0xA3, 0x3B, 0x3B};

// The team page: the owner's mark on their member card, and the tint of the
// card listing password reset requests.
inline const QColor ownerMark{0xFF, 0xA0, 0x00};
inline const QColor passwordResetTint{0x6A, 0x1B, 0x9A};
inline const QColor tabLockedChip{0xE8, 0xF5, 0xF0};

// The room between two bars stacked at a page's foot (a page's own action
// bar over a sub-page's Back bar), and a bar's inset from the page's sides.
inline constexpr int barGap = 8;
inline constexpr int barInset = 12;

inline constexpr int fieldRadius = 14;
inline constexpr int dialogRadius = 22;
inline constexpr int cardRadius = 18;
inline constexpr int listTileRadius = 16;
} // namespace theme

// The colours the shared screen components draw with. A colour left invalid
// (QColor()) counts as "not defined by the scheme" and is replaced by its
// fall-back when read through the accessors below.
struct ColorScheme {
    QColor primary;
    QColor onPrimary;
    QColor primaryContainer;
    QColor secondary;
    QColor surface;
    QColor onSurface;
    QColor onSurfaceVariant;
    QColor surfaceContainerHighest;
    QColor outline;
    QColor outlineVariant;
    QColor background;
    QColor onBackground;
    QColor error;

    // With fall-backs: primary container -> primary, on-surface-variant ->
    // on-surface, outline -> on-background, surface-container-highest -> surface,
    // outline variant -> outline.
    QColor resolvedPrimaryContainer() const;
    QColor resolvedOnSurfaceVariant() const;
    QColor resolvedOutline() const;
    QColor resolvedOutlineVariant() const;
    QColor resolvedSurfaceContainerHighest() const;

    // The light scheme of the application (seed colour #176B5B).
    static ColorScheme light();
};

// The scheme the components read; the light scheme until another is set.
const ColorScheme &colorScheme();
void setColorScheme(const ColorScheme &scheme);

// The colour with its alpha replaced by the given opacity (0..1).
QColor withOpacity(const QColor &color, double opacity);
// "rgba(r, g, b, a)" for style sheets.
QString cssColor(const QColor &color);

// The rule a push button's own style sheet ends with: its icon and text drawn
// as one centred pair. Without it a sheet-styled button aligns its text in the
// application's direction as well as its own, so right to left the text of a
// wide button lands at the far end, away from its icon.
QString buttonSheet(const QString &rules);

// A text's pixel size and weight (100..900).
struct TextSize {
    int pixelSize = 14;
    int weight = 400;
};

// The sizes of the texts that none of the roles below describes, each named by
// what it is for so that it changes in one place. Screens use these names (or a
// role) instead of numbers of their own.
namespace theme::text {
// The navigation: a tab's name and the swipe hint under the tabs, the selected
// tab's name, the count on a tab's icon.
inline constexpr TextSize navLabel{11, 600};
inline constexpr TextSize navLabelSelected{12, 800};
inline constexpr TextSize navBadge{10, 700};
// The heading of the main-menu picker and the title of the business switcher.
inline constexpr TextSize menuPickerHeading{18, 800};
inline constexpr TextSize switcherTitle{22, 800};
// A short stressed line in small print: the connection light's state, a guide's tip.
inline constexpr TextSize statusLine{12, 600};
// The word in a status chip, and a count beside a row of tabs.
inline constexpr TextSize chipText{12, 700};
// The count in the badge of a card or tile.
inline constexpr TextSize countBadge{11, 700};
// A hero banner: the line over its title and the name under one of its figures.
inline constexpr TextSize heroOverline{13, 500};
inline constexpr TextSize heroStatLabel{11, 500};
// The figure of a metric tile.
inline constexpr TextSize metricFigure{22, 800};
// A value beside its label in a detail sheet, plain and stressed, and the
// heading over a list inside a sheet.
inline constexpr TextSize detailValue{14, 600};
inline constexpr TextSize detailValueStrong{14, 800};
inline constexpr TextSize listHeading{15, 800};
// A page that hands something over (an invitation's code): its headline and
// the name of the person it is for.
inline constexpr TextSize handoverHeadline{24, 900};
inline constexpr TextSize handoverName{16, 700};
// The sign-in screen's tag line, in the size and weight of the buttons' words
// (so that the page needs one font fewer to start).
inline constexpr TextSize tagline{15, 700};
// The names under a chart's bars.
inline constexpr TextSize chartLabel{13, 400};
// The stamp of a document's miniature: the business's name, the document's
// number, its small lines, and the smallest size a line is shrunk to to fit.
inline constexpr TextSize stampTitle{11, 700};
inline constexpr TextSize stampNumber{10, 700};
inline constexpr TextSize stampLine{7, 400};
inline constexpr int stampSmallestPixelSize = 4;
// The smallest size of a list's second line, which reads a size under the first.
inline constexpr int secondLineSmallestPixelSize = 10;
} // namespace theme::text

// The font with a size and weight, the rest (family, kerning) from base.
QFont sizedFont(const QFont &base, TextSize size);
// Sets a widget's font to a size and weight and, when valid, its text colour.
void setTextStyle(QWidget *widget, TextSize size, const QColor &color = QColor());
void setTextStyle(QWidget *widget, int pixelSize, int weight, const QColor &color = QColor());
// A label in that style.
QLabel *styledLabel(const QString &text, TextSize size, const QColor &color, QWidget *parent = nullptr);
QLabel *styledLabel(const QString &text, int pixelSize, int weight, const QColor &color, QWidget *parent = nullptr);
// Sets only a widget's text colour (window text, text and button text).
void setTextColor(QWidget *widget, const QColor &color);

// The named kinds of text on a screen. Use a role instead of a size and weight
// wherever the text is one of these:
//   Title     the heading of a page, dialog or sheet (20 px, extra bold)
//   Subtitle  the line under a title or a card heading (13 px, regular, muted)
//   Body      running text, messages and row labels (14 px, regular)
//   Caption   help lines, notes and secondary figures (12 px, regular, muted)
//   Money     an amount or other figure shown as a value (14 px, extra bold);
//             its digits all have the same width, so amounts line up in columns
//   Display   the one large figure or name of a hero card or a code page
//             (26 px, extra bold, digits of one width as Money)
//   Heading   the heading of a card or section inside a page (16 px, extra bold)
//   Label     a row's name that stands out, a chip's or a band's text (14 px, bold)
enum class TextRole { Title, Subtitle, Body, Caption, Money, Display, Heading, Label };

struct TextRoleStyle : TextSize {
    QColor color; // the role's colour in the current scheme
};
// The size, weight and colour of a role.
TextRoleStyle textRoleStyle(TextRole role);
// Gives a widget the font of a role and its colour, or the given colour when valid.
void applyTextRole(QWidget *widget, TextRole role, const QColor &color = {});
// A label in a role.
QLabel *roleLabel(const QString &text, TextRole role, QWidget *parent = nullptr, const QColor &color = {});

// The three button looks of the application: a filled button in the primary
// colour, an outlined button and a flat text button. An icon name (Material
// icon ligature) is optional.
QPushButton *makeFilledButton(const QString &text, QWidget *parent = nullptr, const QString &iconName = {});
QPushButton *makeOutlinedButton(const QString &text, QWidget *parent = nullptr, const QString &iconName = {});
QPushButton *makeTextButton(const QString &text, QWidget *parent = nullptr, const QString &iconName = {});
// A round-ended button of the given height with an icon before its text:
// filled with the primary colour, or outlined.
QPushButton *makePillButton(const QString &text, const QString &iconName, bool filled, int height, int iconSize,
                            QWidget *parent = nullptr);

} // namespace kivo
