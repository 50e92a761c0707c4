#include "app/AppTheme.h"
#include "ui/ButtonLabelStyle.h"

#include "ui/Icons.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QFrame>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QFontDatabase>
#include <QPalette>
#include <QPointer>
#include <QScrollBar>

#include <algorithm>
#include <mutex>

// The font files are a resource of the core library; a static library needs
// its resources registered explicitly (from the global namespace).
static void registerFontResources()
{
    Q_INIT_RESOURCE(fonts);
}

namespace kivo {

namespace {

QString colorText(const QColor &c) { return c.name(QColor::HexRgb); }

struct Fonts {
    QString text = QStringLiteral("Roboto");
};

QString firstFamily(const QString &path)
{
    const int id = QFontDatabase::addApplicationFont(path);
    if (id < 0)
        return {};
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    return families.isEmpty() ? QString() : families.first();
}

void registerFontResourcesOnce()
{
    static std::once_flag registered;
    std::call_once(registered, registerFontResources);
}

// Whether the system's fonts have Roboto in the weights the pages use.
bool systemHasRoboto()
{
    const QStringList styles = QFontDatabase::styles(QStringLiteral("Roboto"));
    return styles.contains(QStringLiteral("Regular")) && styles.contains(QStringLiteral("Medium"))
        && styles.contains(QStringLiteral("Bold"));
}

const Fonts &fonts()
{
    static const Fonts loaded = [] {
        Fonts f;
        // The system's own Roboto is used where it has one: registering the
        // bundled copies costs about as much as laying out the whole first page.
        if (systemHasRoboto())
            return f;
        registerFontResourcesOnce();
        for (const char *name : {"Roboto-Regular.ttf", "Roboto-Medium.ttf", "Roboto-Bold.ttf"}) {
            const QString family = firstFamily(QStringLiteral(":/fonts/") + QLatin1String(name));
            if (!family.isEmpty())
                f.text = family;
        }
        return f;
    }();
    return loaded;
}

// Arabic letters are not in Roboto; the font database falls back to these.
// They are read when Arabic is chosen (the layout turns right-to-left), not
// at every start: until then the system's fonts cover a stray Arabic name.
void loadArabicFonts()
{
    static std::once_flag loaded;
    std::call_once(loaded, [] {
        registerFontResourcesOnce();
        firstFamily(QStringLiteral(":/fonts/NotoSansArabic-Regular.ttf"));
        firstFamily(QStringLiteral(":/fonts/NotoSansArabic-Bold.ttf"));
    });
}

void loadArabicFontsWhenChosen(QApplication *app)
{
    if (QGuiApplication::layoutDirection() == Qt::RightToLeft) {
        loadArabicFonts();
        return;
    }
    static QPointer<QApplication> watched;
    if (watched == app)
        return;
    watched = app;
    QObject::connect(app, &QGuiApplication::layoutDirectionChanged, app, [](Qt::LayoutDirection direction) {
        if (direction == Qt::RightToLeft)
            loadArabicFonts();
    });
}

// Whether the object carries the mark (a property set to true by the code
// that made it). The marks are never declared properties, so only the
// object's own set properties are looked at: asking QObject::property()
// searches every declared property of the class first, and the theme asks
// about several marks for every widget it polishes.
bool marked(const QObject *object, const char *mark)
{
    const QList<QByteArray> names = object->dynamicPropertyNames();
    return std::any_of(names.cbegin(), names.cend(), [mark](const QByteArray &name) { return name == mark; })
        && object->property(mark).toBool();
}

// Whether the theme's style sheet has rules for the widget: input fields,
// drop-down menus, dialogs, list views (their items), vertical scroll bars,
// divider lines, cards and marked labels.
bool styledByTheme(const QWidget *widget)
{
    if (qobject_cast<const QLineEdit *>(widget) || qobject_cast<const QAbstractSpinBox *>(widget)
        || qobject_cast<const QTextEdit *>(widget) || qobject_cast<const QPlainTextEdit *>(widget)
        || qobject_cast<const QComboBox *>(widget) || qobject_cast<const QDialog *>(widget)
        || qobject_cast<const QListView *>(widget))
        return true;
    if (const auto *bar = qobject_cast<const QScrollBar *>(widget))
        return bar->orientation() == Qt::Vertical;
    const auto *frame = qobject_cast<const QFrame *>(widget);
    if (!frame)
        return false;
    if (frame->frameShape() == QFrame::HLine || frame->frameShape() == QFrame::VLine)
        return true;
    // Cards and the marked labels (field labels, dialog and app bar titles).
    for (const char *mark : {"card", "fieldLabel", "floatingLabel", "dialogTitle", "dialogContent", "appBarTitle"}) {
        if (marked(frame, mark))
            return true;
    }
    return false;
}

const char *const kThemedProperty = "kivoThemeSheet";
// Set on a field, divider or scroll bar that has only the rules of its kind.
const char *const kKindSheetProperty = "kivoThemeRules";

bool themed(const QWidget *widget) { return marked(widget, kThemedProperty); }

void giveSheet(QWidget *widget, const QString &sheet, const char *mark)
{
    widget->setProperty(mark, true);
    widget->setStyleSheet(sheet + widget->styleSheet());
}

// The rules of the sheet (one per line, each ended by "}") whose selectors
// name the given text.
QString rulesNaming(const QString &sheet, QLatin1String name)
{
    QString rules;
    for (const QString &rule : sheet.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (rule.left(rule.indexOf(QLatin1Char('{'))).contains(name))
            rules += rule + QLatin1Char('\n');
    }
    return rules;
}

// The name every rule for the widget's kind has in its selectors, for the
// kinds the sheet styles through rules of their own only: fields, divider
// lines and scroll bars. Empty for the others (they take the whole sheet).
QLatin1String kindOf(const QWidget *widget)
{
    if (qobject_cast<const QLineEdit *>(widget))
        return QLatin1String("QLineEdit");
    if (qobject_cast<const QScrollBar *>(widget))
        return QLatin1String("QScrollBar");
    const auto *frame = qobject_cast<const QFrame *>(widget);
    if (frame && !qobject_cast<const QLabel *>(widget)
        && (frame->frameShape() == QFrame::HLine || frame->frameShape() == QFrame::VLine))
        return QLatin1String("QFrame[");
    return {};
}

// Places the theme's style sheet on each widget it has rules for, as the
// widget is polished, instead of on the whole application: an application
// style sheet puts every widget (labels, buttons, layouts' containers)
// through the style sheet engine, re-polished whenever it moves to a new
// parent, which was a fifth of the start-up's work. A widget under one that
// has the sheet is styled by it already. A widget with a style sheet of its
// own keeps that sheet above the theme's, as it did under the application's
// sheet: the theme goes on the nearest container without a sheet of its own
// (a window puts it before its own). A dialog takes the sheet for all of its
// contents.
class ThemeSheetPlacer final : public QObject {
public:
    explicit ThemeSheetPlacer(QObject *parent) : QObject(parent), m_sheet(appStyleSheet())
    {
        for (const QLatin1String kind : {QLatin1String("QLineEdit"), QLatin1String("QScrollBar"), QLatin1String("QFrame[")})
            m_kindSheets.insert(kind, rulesNaming(m_sheet, kind));
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Polish && watched->isWidgetType())
            place(static_cast<QWidget *>(watched));
        return false;
    }

private:
    void place(QWidget *widget)
    {
        // An application-wide sheet, where one is set, already reaches every widget.
        if (themed(widget) || marked(widget, kKindSheetProperty) || !styledByTheme(widget)
            || !qApp->styleSheet().isEmpty())
            return;
        for (const QWidget *up = widget->parentWidget(); up; up = up->parentWidget()) {
            if (themed(up))
                return;
        }
        // A sheet of the widget's own (or of a container's) wins over the
        // theme's: the theme goes on the nearest container without one.
        QWidget *target = widget;
        while (!target->isWindow() && !target->styleSheet().isEmpty() && target->parentWidget())
            target = target->parentWidget();
        // A field, divider or scroll bar on its own takes only the rules of
        // its kind: the style sheet engine parses each widget's sheet anew,
        // and the whole sheet for each field was most of a form's polish.
        const QLatin1String kind = target == widget ? kindOf(widget) : QLatin1String();
        if (!kind.isEmpty())
            giveSheet(target, m_kindSheets.value(kind), kKindSheetProperty);
        else
            giveSheet(target, m_sheet, kThemedProperty);
    }

    QString m_sheet;
    QHash<QString, QString> m_kindSheets;
};

} // namespace

QString appFontFamily() { return fonts().text; }

QStringList appFontFamilies()
{
    QStringList families{appFontFamily()};
    // Emoji typed into names (a table "VIP 🍻") are drawn in colour instead
    // of as empty boxes when the system has a colour emoji font.
    static const bool hasEmoji = QFontDatabase::families().contains(QLatin1String(kColorEmojiFamily));
    if (hasEmoji)
        families << QLatin1String(kColorEmojiFamily);
    return families;
}

QString appStyleSheet()
{
    using namespace theme;
    const QString fields = QStringLiteral("QLineEdit, QPlainTextEdit, QTextEdit, QSpinBox, QDoubleSpinBox, QDateEdit, "
                                          "QTimeEdit, QDateTimeEdit");
    QString css;
    // Input fields: filled and outlined with rounded corners.
    css += fields + QStringLiteral(" { background: %1; color: %2; border: 1.2px solid %3; border-radius: %4px;"
                                   " padding: 9px 12px; font-size: 14px; selection-background-color: %5; }\n")
                        .arg(colorText(fieldFill), colorText(bodyText), colorText(fieldBorder))
                        .arg(fieldRadius)
                        .arg(colorText(seed));
    QString focused;
    for (const QString &w : fields.split(QStringLiteral(", ")))
        focused += (focused.isEmpty() ? QString() : QStringLiteral(", ")) + w + QStringLiteral(":focus");
    css += focused + QStringLiteral(" { border: 2.2px solid %1; }\n").arg(colorText(fieldFocusedBorder));
    QString error, errorFocused;
    for (const QString &w : fields.split(QStringLiteral(", "))) {
        error += (error.isEmpty() ? QString() : QStringLiteral(", ")) + w + QStringLiteral("[error=\"true\"]");
        errorFocused += (errorFocused.isEmpty() ? QString() : QStringLiteral(", ")) + w +
                        QStringLiteral("[error=\"true\"]:focus");
    }
    css += error + QStringLiteral(" { border: 1.2px solid %1; }\n").arg(colorText(errorColor));
    css += errorFocused + QStringLiteral(" { border: 1.8px solid %1; }\n").arg(colorText(errorColor));
    // Labels of fields.
    css += QStringLiteral("QLabel[fieldLabel=\"true\"] { color: %1; font-size: 14px; font-weight: 600; }\n")
               .arg(colorText(fieldLabel));
    css += QStringLiteral("QLabel[floatingLabel=\"true\"] { color: %1; background: white; font-size: 13px;"
                          " font-weight: 700; }\n")
               .arg(colorText(seed));
    // Drop-down menus and search bars: white filled fields.
    css += QStringLiteral("QComboBox { background: white; color: %1; border: 1.2px solid %2; border-radius: %3px;"
                          " padding: 9px 12px; font-size: 14px; }\n"
                          "QComboBox:focus { border: 2.2px solid %4; }\n"
                          "QComboBox::drop-down { border: none; width: 28px; }\n")
               .arg(colorText(bodyText), colorText(fieldBorder))
               .arg(fieldRadius)
               .arg(colorText(fieldFocusedBorder));
    css += QStringLiteral("QLineEdit[search=\"true\"] { background: white; border: 1px solid %1; border-radius: %2px; }\n")
               .arg(colorText(searchBorder))
               .arg(fieldRadius);
    // Dialogs.
    css += QStringLiteral("QDialog { background: %1; border-radius: %2px; }\n"
                          "QDialog QLabel[dialogTitle=\"true\"] { color: %3; font-size: 20px; font-weight: 800; }\n"
                          "QDialog QLabel[dialogContent=\"true\"] { font-size: 14px; }\n")
               .arg(colorText(dialogBackground))
               .arg(dialogRadius)
               .arg(colorText(displayText));
    // Cards, list tiles and dividers.
    css += QStringLiteral("QFrame[card=\"true\"] { background: white; border: 1.1px solid %1; border-radius: %2px; }\n")
               .arg(colorText(cardBorder))
               .arg(cardRadius);
    css += QStringLiteral("QListView::item, QListWidget::item { border-radius: %1px; padding: 8px; }\n")
               .arg(listTileRadius);
    css += QStringLiteral("QFrame[frameShape=\"4\"], QFrame[frameShape=\"5\"] { background: %1; border: none;"
                          " min-height: 1px; max-height: 1px; }\n")
               .arg(colorText(divider));
    // Vertical scroll bars: a clear, darker handle on a faint track, so that
    // the handle is what looks like it moves with the content (the default
    // look drew the track darker than the handle, and on a white sheet the
    // track read as the handle, running backwards).
    css += QStringLiteral("QScrollBar:vertical { background: %1; width: 12px; margin: 0px; border: none; }\n"
                          "QScrollBar::handle:vertical { background: %2; border-radius: 4px; min-height: 32px;"
                          " margin: 2px; }\n"
                          "QScrollBar::handle:vertical:hover, QScrollBar::handle:vertical:pressed { background: %3; }\n"
                          "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0px; border: none;"
                          " background: none; }\n"
                          "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }\n")
               .arg(colorText(divider), colorText(fieldBorder), colorText(mutedText));
    // App bar: flat, title at the start.
    css += QStringLiteral("QLabel[appBarTitle=\"true\"] { color: %1; font-size: 20px; font-weight: 700; }\n")
               .arg(colorText(displayText));
    return css;
}

void installAppTheme()
{
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (!app)
        return;
    installButtonLabelStyle();
    QFont font(appFontFamily());
    font.setFamilies(appFontFamilies());
    font.setPixelSize(14);
    QApplication::setFont(font);
    loadArabicFontsWhenChosen(app);
    // Every page draws icons; the icon font is registered now, before any
    // text is laid out: registering it later would drop the fonts already
    // loaded (the sign-in page's fields), to be loaded again.
    registerIconFont();

    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::Window, theme::pageBackground);
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::WindowText, theme::bodyText);
    palette.setColor(QPalette::Text, theme::bodyText);
    palette.setColor(QPalette::ButtonText, theme::bodyText);
    palette.setColor(QPalette::Highlight, theme::seed);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, theme::seed);
    QApplication::setPalette(palette);

    // The style sheet goes only to the widgets it styles (see ThemeSheetPlacer).
    static QPointer<ThemeSheetPlacer> placer;
    if (!placer) {
        placer = new ThemeSheetPlacer(app);
        app->installEventFilter(placer);
    }
}

} // namespace kivo
