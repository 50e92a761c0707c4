/*
 * Runs a one-line number box that reports quantities while the user types and rewrites its text
 * when editing ends. Keystrokes pass the validator and reach typed(), which parses, clamps and
 * reports but leaves the text alone; Enter and loss of focus go to commit(), which also puts the
 * text into its tidy form. After construction m_fields.value changes only in setValue(), so
 * commit() compares with the owner's last value, not with the last one reported. The event filter
 * turns focus changes into focusGained() and commit().
 */
#include "ui/EditableQuantityField.h"

#include "core/Async.h"
#include "core/Json.h"
#include "ui/Surface.h"
#include "ui/Theme.h"

#include <QEvent>
#include <QFocusEvent>
#include <QLineEdit>
#include <QRegularExpression>
#include <QValidator>
#include <QVBoxLayout>
#include <cmath>
#include <limits>

namespace kivo {

namespace {

// Keeps only the leading part of the text that reads as a quantity: digits,
// at most one decimal point and at most three decimals.
class LeadingQuantityValidator final : public QValidator {
public:
    using QValidator::QValidator;
    // Cuts the text instead of refusing it: "12.3456" becomes "12.345" and "abc" becomes empty.
    // The pattern also matches nothing at all, so there is always a match to take. Since the
    // answer is Acceptable even for an empty text, QLineEdit still emits returnPressed and
    // commit() can run.
    State validate(QString &input, int &pos) const override
    {
        static const QRegularExpression leading(QStringLiteral("^\\d*\\.?\\d{0,3}"));
        const QRegularExpressionMatch match = leading.match(input);
        const QString kept = match.captured(0);
        if (kept != input) {
            input = kept;
            // The cursor may have stood beyond the cut, so it is pulled back to the end of the
            // kept text.
            pos = std::min<int>(pos, static_cast<int>(kept.size()));
        }
        return Acceptable;
    }
};

} // namespace

QString EditableQuantityField::displayText(double value)
{
    // Negative zero compares equal to 0 too, so it is also written as "0".
    if (value == 0)
        return QStringLiteral("0");
    return numberText(value);
}

// Bounds are not applied here; callers clamp the result. Signs and exponents are accepted although
// the box's validator lets neither through.
std::optional<double> EditableQuantityField::parseQuantity(const QString &text)
{
    QString cleaned = text;
    cleaned.remove(QLatin1Char(','));
    cleaned = cleaned.trimmed();
    if (cleaned.isEmpty())
        return std::nullopt;
    // At least one digit is needed on either side of the point: "5." and ".5" pass.
    static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
    if (!number.match(cleaned).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = (cleaned.endsWith(QLatin1Char('.')) ? cleaned.chopped(1) : cleaned).toDouble(&ok);
    // "1e999" fits the pattern but not a double, and is turned away here.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

EditableQuantityField::EditableQuantityField(Fields fields, QWidget *parent) : QWidget(parent), m_fields(std::move(fields))
{
    setObjectName(QStringLiteral("editableQuantityField"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_box = new Surface(this);
    m_box->setObjectName(QStringLiteral("quantityBox"));
    m_box->setRadius(12);
    m_box->setFixedWidth(m_fields.width);
    outer->addWidget(m_box);

    auto *inner = new QVBoxLayout(m_box);
    inner->setContentsMargins(4, 6, 4, 6);
    // The starting value is shown as given, without clamping, and nothing is reported for it.
    m_shownText = displayText(m_fields.value);
    m_edit = new QLineEdit(m_shownText, m_box);
    m_edit->setObjectName(QStringLiteral("quantityInput"));
    m_edit->setFrame(false);
    m_edit->setAlignment(Qt::AlignCenter);
    m_edit->setPlaceholderText(QStringLiteral("0"));
    m_edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_edit->setValidator(new LeadingQuantityValidator(m_edit));
    m_edit->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
    setTextStyle(m_edit, 16, 800);
    QPalette palette = m_edit->palette();
    palette.setColor(QPalette::PlaceholderText, withOpacity(colorScheme().resolvedOnSurfaceVariant(), 0.45));
    m_edit->setPalette(palette);
    inner->addWidget(m_edit);

    // textEdited comes only from user edits, not from setText(), so setShownText() cannot lead
    // back into typed().
    connect(m_edit, &QLineEdit::textEdited, this, &EditableQuantityField::typed);
    connect(m_edit, &QLineEdit::returnPressed, this, &EditableQuantityField::commit);
    m_edit->installEventFilter(this);
    applyLook(false);
}

QString EditableQuantityField::text() const { return m_edit->text(); }

double EditableQuantityField::clamp(double value) const
{
    // The upper bound is applied first and the minimum last, which lets the minimum win when the
    // two cross: with minimum 3 and maximum 2, an input of 9 becomes 2 and then 3.
    const double upper = m_fields.maximum.value_or(std::numeric_limits<double>::infinity());
    return std::max(m_fields.minimum, std::min(value, upper));
}

void EditableQuantityField::report(double value)
{
    // The local copy keeps the function alive while it runs, even if the call replaces or destroys
    // m_fields.
    if (auto callback = m_fields.onChanged)
        callback(value);
}

void EditableQuantityField::setShownText(const QString &text)
{
    m_shownText = text;
    m_edit->setText(text);
}

void EditableQuantityField::typed(const QString &text)
{
    // A keystroke the input filter refused leaves the text as it was.
    if (text == m_shownText)
        return;
    m_shownText = text;
    // Unfinished texts such as "" or "." report nothing, so the owner keeps its last quantity
    // until commit(). With value 2 and maximum 10, typing "25" reports 10; the text changes to
    // "10" once the owner passes that back.
    if (const auto parsed = parseQuantity(text))
        report(clamp(*parsed));
}

void EditableQuantityField::commit()
{
    const QString trimmed = m_edit->text().trimmed();
    if (trimmed.isEmpty()) {
        setShownText(QStringLiteral("0"));
        if (m_fields.value != 0)
            report(0);
        return;
    }
    const auto parsed = parseQuantity(trimmed);
    // A text without a number, such as ".", is replaced by the owner's value and nothing is
    // reported.
    if (!parsed) {
        setShownText(displayText(m_fields.value));
        return;
    }
    const double clamped = clamp(*parsed);
    setShownText(displayText(clamped));
    // If the owner already took the value from typed() and passed it back, Enter does not report
    // it a second time.
    if (clamped != m_fields.value)
        report(clamped);
}

void EditableQuantityField::focusGained()
{
    const QString trimmed = m_edit->text().trimmed();
    static const QStringList zeros = {QString(), QStringLiteral("0"), QStringLiteral("0.0"), QStringLiteral("0.00")};
    // A zero is cleared away so that the first digit typed does not land beside it; leaving the
    // box empty brings "0" back through commit(). Other values are selected whole, so typing
    // replaces them.
    if (zeros.contains(trimmed) || m_fields.value == 0) {
        setShownText(QString());
    } else {
        // After the click that gave the focus has placed the cursor.
        QLineEdit *edit = m_edit;
        deferCall(edit, [edit] {
            if (edit->hasFocus())
                edit->selectAll();
        });
        // Covers focus that comes without a click, such as by Tab; the deferred call above repeats
        // the selection after a click.
        m_edit->selectAll();
    }
    applyLook(true);
}

void EditableQuantityField::setValue(double value)
{
    if (value == m_fields.value)
        return;
    m_fields.value = value;
    const auto current = parseQuantity(m_edit->text());
    // Keeps a text that already means this value: when the user has typed "2." and the owner
    // passes back 2, rewriting it would take away the point just typed.
    if (current && *current == value)
        return;
    setShownText(displayText(value));
    m_edit->setCursorPosition(static_cast<int>(m_edit->text().size()));
}

// Only later clamp() calls see the new bound; the shown text stays as it is and nothing is
// reported.
void EditableQuantityField::setMaximum(std::optional<double> maximum) { m_fields.maximum = maximum; }

void EditableQuantityField::applyLook(bool focused)
{
    const ColorScheme &scheme = colorScheme();
    if (focused) {
        m_box->setFill(withOpacity(scheme.resolvedPrimaryContainer(), 0.55));
        m_box->setBorder(scheme.primary, 1.6);
    } else {
        m_box->setFill(withOpacity(scheme.resolvedSurfaceContainerHighest(), 0.65));
        m_box->setBorder(withOpacity(scheme.resolvedOutlineVariant(), 0.70), 1.0);
    }
}

bool EditableQuantityField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_edit && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        // Switching to another window or opening a popup keeps the editing
        // going; only focus moving within the window begins or ends it.
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
            return QWidget::eventFilter(watched, event);
        if (event->type() == QEvent::FocusIn) {
            focusGained();
        } else {
            // The event has not reached the line edit yet; passing it to the base class afterwards
            // lets the edit handle its own focus change as usual.
            commit();
            applyLook(false);
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace kivo
