/*
 * Keeps the one colour scheme of the process and turns it into fonts, palettes and style sheets
 * for labels and buttons. Text goes from a role through textRoleStyle to setTextStyle, which sets
 * the widget's font and palette. Buttons fill a style sheet with scheme colours, and buttonSheet
 * closes that sheet with the centring rule. The scheme is read while a widget is being styled:
 * setColorScheme only replaces the stored scheme, and a widget styled earlier keeps its colours
 * until it is styled again.
 */
#include "ui/Theme.h"
#include "ui/ButtonText.h"

#include "ui/Icons.h"

#include <QLabel>
#include <QPushButton>

namespace kivo {

namespace {

// Only an invalid colour counts as undefined; a fully transparent one is valid and is kept.
QColor orFallback(const QColor &color, const QColor &fallback) { return color.isValid() ? color : fallback; }

// A function-local static: the light scheme is built on first use, and later calls return the same
// object with whatever setColorScheme put there.
ColorScheme &current()
{
    static ColorScheme scheme = ColorScheme::light();
    return scheme;
}

QPushButton *makeButton(const QString &text, QWidget *parent, const QString &iconName, const QString &style,
                        const QColor &iconColor)
{
    auto *button = new QPushButton(buttonText(text), parent);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(buttonSheet(style));
    if (!iconName.isEmpty()) {
        // The size is given twice, for drawing the icon and to the button, which would otherwise
        // use its style's default; change both together.
        button->setIcon(materialIcon(iconName, iconColor, 18));
        button->setIconSize(QSize(18, 18));
    }
    return button;
}

} // namespace

QColor ColorScheme::resolvedPrimaryContainer() const { return orFallback(primaryContainer, primary); }
QColor ColorScheme::resolvedOnSurfaceVariant() const { return orFallback(onSurfaceVariant, onSurface); }
QColor ColorScheme::resolvedOutline() const { return orFallback(outline, onBackground); }
// Falls back in two steps: with neither outlineVariant nor outline set, the result is
// onBackground.
QColor ColorScheme::resolvedOutlineVariant() const { return orFallback(outlineVariant, resolvedOutline()); }
QColor ColorScheme::resolvedSurfaceContainerHighest() const { return orFallback(surfaceContainerHighest, surface); }

// Sets every field, so none of the resolved accessors falls back while this scheme is in use.
ColorScheme ColorScheme::light()
{
    ColorScheme s;
    s.primary = theme::seed;
    s.onPrimary = Qt::white;
    s.primaryContainer = QColor(0xA7, 0xF2, 0xDD);
    s.secondary = QColor(0x4B, 0x63, 0x5C);
    s.surface = theme::pageBackground;
    s.onSurface = theme::bodyText;
    s.onSurfaceVariant = QColor(0x3F, 0x49, 0x45);
    s.surfaceContainerHighest = QColor(0xDE, 0xE4, 0xE1);
    s.outline = QColor(0x6F, 0x79, 0x75);
    s.outlineVariant = QColor(0xBF, 0xC9, 0xC4);
    s.background = theme::pageBackground;
    s.onBackground = theme::bodyText;
    s.error = theme::errorColor;
    return s;
}

// The reference is to the live scheme, so copy it first if the old colours are needed after a
// setColorScheme.
const ColorScheme &colorScheme() { return current(); }
void setColorScheme(const ColorScheme &scheme) { current() = scheme; }

// The alpha is replaced, not multiplied: a half-transparent colour at opacity 0.38 ends at 0.38.
// Values outside 0..1 are clamped, so 1.5 gives an opaque colour.
QColor withOpacity(const QColor &color, double opacity)
{
    QColor c = color;
    c.setAlphaF(static_cast<float>(std::clamp(opacity, 0.0, 1.0)));
    return c;
}

// The rules must be whole blocks with their selectors, because another block is appended. It comes
// last so that its text-align wins at equal specificity.
QString buttonSheet(const QString &rules) { return rules + QStringLiteral(" QPushButton { text-align: center; }"); }

QString cssColor(const QColor &color)
{
    // QString::number writes a decimal point whatever the locale; a comma would split the alpha
    // into two arguments. The seed colour at opacity 0.08 becomes rgba(23, 107, 91, 0.080).
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(QString::number(color.alphaF(), 'f', 3));
}

QFont sizedFont(const QFont &base, TextSize size)
{
    QFont font = base;
    font.setPixelSize(size.pixelSize);
    // A weight outside 100..900 is pulled to the nearer end, so 950 becomes 900. The pixel size is
    // passed on as it is and must be above 0.
    font.setWeight(static_cast<QFont::Weight>(std::clamp(size.weight, 100, 900)));
    return font;
}

void setTextStyle(QWidget *widget, TextSize size, const QColor &color)
{
    widget->setFont(sizedFont(widget->font(), size));
    // An invalid colour, the default argument, leaves the widget's palette as it was.
    if (color.isValid())
        setTextColor(widget, color);
}

void setTextStyle(QWidget *widget, int pixelSize, int weight, const QColor &color)
{
    setTextStyle(widget, TextSize{pixelSize, weight}, color);
}

void setTextColor(QWidget *widget, const QColor &color)
{
    QPalette palette = widget->palette();
    // Labels draw with WindowText, entry fields with Text and buttons with ButtonText, so all
    // three are set. Without a colour group, setColor covers the disabled and inactive states too.
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    palette.setColor(QPalette::ButtonText, color);
    widget->setPalette(palette);
}

TextRoleStyle textRoleStyle(TextRole role)
{
    const ColorScheme &s = colorScheme();
    switch (role) {
    case TextRole::Title:
        return {{20, 800}, s.onSurface};
    case TextRole::Subtitle:
        return {{13, 400}, s.resolvedOnSurfaceVariant()};
    case TextRole::Body:
        return {{14, 400}, s.onSurface};
    case TextRole::Caption:
        return {{12, 400}, s.resolvedOnSurfaceVariant()};
    case TextRole::Money:
        return {{14, 800}, s.onSurface};
    case TextRole::Display:
        return {{26, 800}, s.onSurface};
    case TextRole::Heading:
        return {{16, 800}, s.onSurface};
    case TextRole::Label:
        return {{14, 700}, s.onSurface};
    }
    // Reached only by a value outside the enum, such as a cast number, which gets the look of
    // Body. With no default in the switch, a compiler can warn when a new role lacks a case.
    return {{14, 400}, s.onSurface};
}

void applyTextRole(QWidget *widget, TextRole role, const QColor &color)
{
    const TextRoleStyle style = textRoleStyle(role);
    setTextStyle(widget, style.pixelSize, style.weight, color.isValid() ? color : style.color);
    if (role == TextRole::Money || role == TextRole::Display) {
        // The text font's digits share one width (tabular figures); without kerning
        // no pair of digits is pulled closer, so amounts in a column line up.
        QFont font = widget->font();
        font.setKerning(false);
        widget->setFont(font);
    }
    // Stored as a number, so reordering TextRole changes what readers of the property see: Title
    // is 0, Money is 4.
    widget->setProperty("textRole", static_cast<int>(role));
}

QLabel *roleLabel(const QString &text, TextRole role, QWidget *parent, const QColor &color)
{
    auto *label = new QLabel(parent);
    // Labels show names and notes typed by people or sent by the server: a
    // text that looks like markup is shown as it is, never drawn as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    applyTextRole(label, role, color);
    return label;
}

QLabel *styledLabel(const QString &text, TextSize size, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(parent);
    // QLabel's default format would guess from the text whether it is markup.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    setTextStyle(label, size, color);
    return label;
}

QLabel *styledLabel(const QString &text, int pixelSize, int weight, const QColor &color, QWidget *parent)
{
    return styledLabel(text, TextSize{pixelSize, weight}, color, parent);
}

QPushButton *makeFilledButton(const QString &text, QWidget *parent, const QString &iconName)
{
    const ColorScheme &s = colorScheme();
    const QString style = QStringLiteral(
        "QPushButton { background: %1; color: %2; border: none; border-radius: 14px; padding: 10px 18px;"
        " font-size: 15px; font-weight: 700; }"
        "QPushButton:disabled { background: %3; }")
        .arg(cssColor(s.primary), cssColor(s.onPrimary), cssColor(theme::disabledFill));
    return makeButton(text, parent, iconName, style, s.onPrimary);
}

QPushButton *makeOutlinedButton(const QString &text, QWidget *parent, const QString &iconName)
{
    const ColorScheme &s = colorScheme();
    // %1 stands twice and one argument fills both, so text and border share a colour.
    const QString style = QStringLiteral(
        "QPushButton { background: transparent; color: %1; border: 1px solid %1; border-radius: 14px;"
        " padding: 10px 18px; font-size: 15px; font-weight: 700; }"
        "QPushButton:disabled { color: %2; border-color: %2; }")
        .arg(cssColor(s.primary), cssColor(withOpacity(s.onSurface, 0.38)));
    return makeButton(text, parent, iconName, style, s.primary);
}

QPushButton *makeTextButton(const QString &text, QWidget *parent, const QString &iconName)
{
    const ColorScheme &s = colorScheme();
    // The disabled rule follows the hover rule: at equal specificity the later one wins, so a
    // disabled button shows no hover fill.
    const QString style = QStringLiteral(
        "QPushButton { background: transparent; color: %1; border: none; padding: 10px 12px;"
        " font-size: 15px; font-weight: 700; }"
        "QPushButton:hover { background: %2; border-radius: 14px; }"
        "QPushButton:disabled { color: %3; background: transparent; }")
        .arg(cssColor(s.primary), cssColor(withOpacity(s.primary, 0.08)), cssColor(withOpacity(s.onSurface, 0.38)));
    return makeButton(text, parent, iconName, style, s.primary);
}

QPushButton *makePillButton(const QString &text, const QString &iconName, bool filled, int height, int iconSize,
                            QWidget *parent)
{
    const ColorScheme &s = colorScheme();
    const QColor fg = filled ? s.onPrimary : s.primary;
    auto *button = new QPushButton(buttonText(text), parent);
    button->setIcon(materialIcon(iconName, fg, iconSize));
    button->setMinimumHeight(height);
    // Half the height makes the ends semicircles: 36 gives 18. The height is only a minimum, so a
    // layout that stretches the button leaves flatter ends.
    const QString radius = QString::number(height / 2);
    button->setStyleSheet(buttonSheet(
        filled ? QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: %3px; "
                                "padding: 0 16px; font-weight: 600; }")
                     .arg(s.primary.name(), fg.name(), radius)
               : QStringLiteral("QPushButton { background: transparent; color: %1; border: 1px solid %2; "
                                "border-radius: %3px; padding: 0 16px; font-weight: 600; }")
                     .arg(fg.name(), s.resolvedOutline().name(), radius)));
    return button;
}

} // namespace kivo
