/*
 * Builds the shared cards, placeholders, summaries, form dialog and outlined field out of plain Qt
 * layouts. The display pieces are assembled entirely in their constructors, so their texts, rows
 * and colours are fixed from then on. The form dialog has a life after construction: actions are
 * added, run() opens it, showEvent() sizes the body and places the focus, and closing it hands the
 * stored result to a shared waiter. The decorated field paints its own outline and label around a
 * borderless editor, and passes text, focus, helper and error changes through one refresh step.
 * The dialog also looks for decorated fields when it picks its starting control.
 */
#include "ui/AppComponents.h"
#include "ui/DialogFit.h"

#include "ui/Icons.h"
#include "ui/Surface.h"
#include "ui/Theme.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextEdit>
#include <QVBoxLayout>

namespace kivo {

// The height is fixed and the width is left to the layout, so the line spans whatever its
// container gives it, less any margins the caller puts around it.
QWidget *makeDivider(QWidget *parent, const QColor &color)
{
    auto *line = new QWidget(parent);
    line->setObjectName(QStringLiteral("divider"));
    line->setFixedHeight(1);
    line->setAttribute(Qt::WA_StyledBackground);
    line->setStyleSheet(QStringLiteral("background: %1;").arg(cssColor(color)));
    return line;
}

// ---------------------------------------------------------------- AppRecordTile

AppRecordTile::AppRecordTile(Fields f, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("appRecordTile"));
    const ColorScheme &scheme = colorScheme();

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(f.margin);
    outer->setSpacing(0);

    m_card = new Surface(this);
    m_card->setObjectName(QStringLiteral("recordTileCard"));
    m_card->setRadius(16);
    m_card->setFill(f.background.isValid() ? f.background : QColor(Qt::white));
    m_card->setBorder(withOpacity(scheme.resolvedOutline(), 0.14), 1);
    // Without a callback the card gets no tap handler at all, rather than an empty one.
    if (f.onTap)
        m_card->setOnTap(std::move(f.onTap));
    outer->addWidget(m_card);

    auto *row = new QHBoxLayout(m_card);
    const int vertical = f.dense ? 12 : 16;
    // The right padding shrinks from 16 to 12 when a trailing widget is present. The vertical
    // padding depends on dense alone: 12 or 16 on both sides.
    row->setContentsMargins(16, vertical, f.trailing ? 12 : 16, vertical);
    row->setSpacing(0);

    // The 14 px gap is added together with the leading widget, so a tile without one starts its
    // text right at the 16 px padding.
    if (f.leading) {
        row->addWidget(f.leading, 0, Qt::AlignTop);
        row->addSpacing(14);
    }

    auto *texts = new QVBoxLayout();
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(0);
    // A title widget replaces the title text completely: f.title is then ignored, and no text
    // style is applied to the given widget.
    if (f.titleWidget) {
        m_title = f.titleWidget;
    } else {
        auto *title = new ElidedLabel(f.title, 0);
        setTextStyle(title, 16, 800, scheme.onSurface);
        m_title = title;
    }
    // The object name is set on the caller's own widget too, replacing any name it had, so both
    // kinds of title are found under the same name.
    m_title->setObjectName(QStringLiteral("recordTileTitle"));
    texts->addWidget(m_title);
    if (!f.subtitle.isEmpty()) {
        texts->addSpacing(f.dense ? 4 : 6);
        m_subtitle = new ElidedLabel(f.subtitle, 0);
        m_subtitle->setObjectName(QStringLiteral("recordTileSubtitle"));
        m_subtitle->setLineHeight(f.relaxed ? 1.45 : 1.35);
        setTextStyle(m_subtitle, 13, 400, scheme.resolvedOnSurfaceVariant());
        texts->addWidget(m_subtitle);
    }
    // The labels were created without a parent; adding their layout to the card's row makes the
    // card their parent. The stretch of 1 gives the text column the width left over, which pushes
    // the trailing widget to the far edge.
    row->addLayout(texts, 1);

    if (f.trailing) {
        row->addSpacing(10);
        row->addWidget(f.trailing, 0, Qt::AlignTop);
    }
}

// --------------------------------------------------------- AppGroupedRecordCard

AppGroupedRecordCard::AppGroupedRecordCard(std::vector<QWidget *> children, QMargins margin, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("appGroupedRecordCard"));
    const ColorScheme &scheme = colorScheme();
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(margin);
    m_card = new Surface(this);
    m_card->setObjectName(QStringLiteral("groupedRecordCard"));
    m_card->setRadius(16);
    m_card->setFill(Qt::white);
    m_card->setBorder(withOpacity(scheme.resolvedOutline(), 0.14), 1);
    outer->addWidget(m_card);

    auto *column = new QVBoxLayout(m_card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // A divider goes before each row but the first: three rows get two dividers, a single row or
    // an empty list gets none.
    for (std::size_t i = 0; i < children.size(); ++i) {
        if (i > 0) {
            auto *divider = makeDivider(m_card, withOpacity(scheme.resolvedOutline(), 0.12));
            // The divider sits in a layout of its own so that it can be inset by 16 px on both
            // sides while the rows still reach the card's edges.
            auto *inset = new QHBoxLayout();
            inset->setContentsMargins(16, 0, 16, 0);
            inset->addWidget(divider);
            column->addLayout(inset);
            m_dividers.push_back(divider);
        }
        column->addWidget(children[i]);
    }
}

// ---------------------------------------------------------------- AppEmptyState

AppEmptyState::AppEmptyState(const QString &iconName, const QString &title, const QString &message,
                             const QString &actionLabel, std::function<void()> onAction, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("appEmptyState"));
    const ColorScheme &scheme = colorScheme();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(0);
    // This stretch and the equal one at the end share the spare height, which keeps the whole
    // block centred vertically.
    column->addStretch(1);

    auto *circle = makeIconBadge(iconName, 44, scheme.primary, QSize(80, 80), 40,
                                 withOpacity(scheme.resolvedPrimaryContainer(), 0.45), this);
    circle->setObjectName(QStringLiteral("emptyStateIcon"));
    column->addWidget(circle, 0, Qt::AlignHCenter);

    column->addSpacing(16);
    auto *titleLabel = new QLabel(title, this);
    titleLabel->setObjectName(QStringLiteral("emptyStateTitle"));
    titleLabel->setAlignment(Qt::AlignCenter);
    titleLabel->setWordWrap(true);
    setTextStyle(titleLabel, 18, 800, scheme.onSurface);
    column->addWidget(titleLabel);

    column->addSpacing(8);
    auto *messageLabel = new ElidedLabel(message, 0, this);
    messageLabel->setObjectName(QStringLiteral("emptyStateMessage"));
    messageLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    messageLabel->setLineHeight(1.35);
    setTextStyle(messageLabel, 14, 400, scheme.resolvedOnSurfaceVariant());
    column->addWidget(messageLabel);

    // The spacing is added inside this branch too, so a state without an action leaves no gap
    // under its message. In that case m_action stays null.
    if (!actionLabel.isEmpty() && onAction) {
        column->addSpacing(18);
        m_action = makeFilledButton(actionLabel, this, QStringLiteral("refresh"));
        m_action->setObjectName(QStringLiteral("emptyStateAction"));
        // The callback moves into the connection, which has this widget as its context and so ends
        // with it. It can run once per click, as often as the button is pressed.
        connect(m_action, &QPushButton::clicked, this, [onAction = std::move(onAction)] { onAction(); });
        column->addWidget(m_action, 0, Qt::AlignHCenter);
    }
    column->addStretch(1);
}

// -------------------------------------------------------------- AppListSkeleton

AppListSkeleton::AppListSkeleton(int itemCount, QWidget *parent) : QWidget(parent), m_itemCount(std::max(0, itemCount))
{
    setObjectName(QStringLiteral("appListSkeleton"));
    // Mouse events pass through the placeholders to whatever lies beneath them, and the next line
    // keeps the skeleton itself out of the Tab order.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    const ColorScheme &scheme = colorScheme();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    // The count was raised to at least 0 in the initialiser, so a negative argument gives an empty
    // skeleton and itemCount() reports 0.
    for (int i = 0; i < m_itemCount; ++i) {
        auto *box = new Surface(this);
        box->setObjectName(QStringLiteral("skeletonItem"));
        box->setFixedHeight(84);
        box->setRadius(16);
        box->setFill(scheme.resolvedSurfaceContainerHighest());
        box->setBorder(withOpacity(scheme.resolvedOutline(), 0.10), 1);
        box->setPaintedAlike(true);
        column->addWidget(box);
    }
    // Takes the spare height below the last box, so the boxes stay packed at the top of a tall
    // page with their 12 px gaps.
    column->addStretch(1);
}

// ------------------------------------------------------------- AppSectionHeader

AppSectionHeader::AppSectionHeader(const QString &title, const QString &subtitle, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("appSectionHeader"));
    const ColorScheme &scheme = colorScheme();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(4, 12, 4, 6);
    column->setSpacing(2);
    auto *titleLabel = new QLabel(title, this);
    titleLabel->setObjectName(QStringLiteral("sectionHeaderTitle"));
    titleLabel->setWordWrap(true);
    setTextStyle(titleLabel, 15, 800, scheme.primary);
    column->addWidget(titleLabel);
    if (!subtitle.isEmpty()) {
        auto *subtitleLabel = new QLabel(subtitle, this);
        subtitleLabel->setObjectName(QStringLiteral("sectionHeaderSubtitle"));
        subtitleLabel->setWordWrap(true);
        setTextStyle(subtitleLabel, 12, 400, scheme.resolvedOnSurfaceVariant());
        column->addWidget(subtitleLabel);
    }
}

// -------------------------------------------------------------- AppMoneySummary

AppMoneySummary::AppMoneySummary(Rows rows, bool emphasiseLast, QWidget *parent)
    : QWidget(parent), m_empty(rows.empty())
{
    setObjectName(QStringLiteral("appMoneySummary"));
    // No layout or child is built for an empty table. The fixed zero size and the sizeHint()
    // override together keep it from taking room in the form.
    if (m_empty) {
        setFixedSize(0, 0);
        return;
    }
    const ColorScheme &scheme = colorScheme();
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *box = new Surface(this);
    box->setObjectName(QStringLiteral("moneySummaryBox"));
    box->setRadius(14);
    box->setFill(withOpacity(scheme.resolvedPrimaryContainer(), 0.28));
    box->setBorder(withOpacity(scheme.primary, 0.18), 1);
    outer->addWidget(box);

    auto *grid = new QGridLayout(box);
    grid->setContentsMargins(14, 12, 14, 12);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(6);
    // The label column takes the spare width, so the values stay in a column at the far edge, as
    // wide as the widest of them.
    grid->setColumnStretch(0, 1);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Picks out the last row: with three rows that is i = 2, since 2 + 1 == 3. A table of one
        // row has that row emphasised.
        const bool emphasised = emphasiseLast && i + 1 == rows.size();
        auto *label = new QLabel(rows[i].first, box);
        label->setObjectName(QStringLiteral("moneySummaryLabel"));
        label->setWordWrap(true);
        setTextStyle(label, 13, 600, scheme.resolvedOnSurfaceVariant());
        auto *value = new QLabel(rows[i].second, box);
        value->setObjectName(QStringLiteral("moneySummaryValue"));
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        setTextStyle(value, emphasised ? 16 : 14, 800, emphasised ? scheme.primary : scheme.onSurface);
        grid->addWidget(label, static_cast<int>(i), 0);
        grid->addWidget(value, static_cast<int>(i), 1);
        m_values.push_back(value);
    }
}

// An empty table has no layout, and QWidget's own hint would then be an invalid size instead of
// zero.
QSize AppMoneySummary::sizeHint() const { return m_empty ? QSize(0, 0) : QWidget::sizeHint(); }

// ---------------------------------------------------------------- AppFormDialog

AppFormDialog::AppFormDialog(const QString &title, const QString &iconName, QWidget *content, QWidget *parent)
    : QDialog(parent), m_content(content)
{
    setObjectName(QStringLiteral("appFormDialog"));
    setWindowTitle(title);
    // Blocks input to the parent window while the dialog is open, but not to unrelated windows of
    // the application.
    setWindowModality(Qt::WindowModal);
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("QDialog { background: #F8FAFA; }"));
    const ColorScheme &scheme = colorScheme();

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 16);
    column->setSpacing(0);

    auto *header = new QHBoxLayout();
    header->setContentsMargins(24, 24, 24, 16);
    header->setSpacing(12);
    auto *badge = makeIconBadge(iconName, 22, scheme.primary, QSize(38, 38), 12,
                                withOpacity(scheme.resolvedPrimaryContainer(), 0.45), this);
    badge->setObjectName(QStringLiteral("formDialogIcon"));
    header->addWidget(badge);
    m_title = new QLabel(title, this);
    m_title->setObjectName(QStringLiteral("formDialogTitle"));
    m_title->setWordWrap(true);
    setTextStyle(m_title, 20, 800, scheme.onSurface);
    header->addWidget(m_title, 1);
    column->addLayout(header);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("formDialogBody"));
    // Tab goes from the last field to the actions, not to the frame around
    // the fields.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(true);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    auto *holder = new QWidget();
    holder->setObjectName(QStringLiteral("formDialogContentHolder"));
    auto *holderLayout = new QVBoxLayout(holder);
    holderLayout->setContentsMargins(24, 0, 24, 8);
    // A dialog without content is allowed: the body then holds just its stretch. With content, the
    // holder is 488 px wide: 440 plus the two side margins of 24.
    if (content) {
        content->setFixedWidth(440);
        holderLayout->addWidget(content);
    }
    // Room the fields do not need stays under them: a field is never
    // stretched taller than itself (a form whose rows hide keeps its rows'
    // heights).
    holderLayout->addStretch(1);
    m_scroll->setWidget(holder);
    // Must come after setWidget(), which switches the background filling of its widget on. With
    // holder and viewport both unfilled, the dialog's own background shows through the body.
    holder->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    column->addWidget(m_scroll, 1);

    m_actions = new QWidget(this);
    m_actions->setObjectName(QStringLiteral("formDialogActions"));
    auto *actions = new QHBoxLayout(m_actions);
    actions->setContentsMargins(20, 8, 20, 0);
    actions->setSpacing(8);
    // The leading stretch stays first in the row, so buttons added later gather at the trailing
    // edge in the order of the calls.
    actions->addStretch(1);
    column->addWidget(m_actions);

    // Accepting, rejecting and closing the window all end in this signal, so the waiter is
    // answered on each of these ways out. m_result is still null unless finish() stored something
    // first.
    connect(this, &QDialog::finished, this, [this](int) { m_waiter->finish(m_result); });
}

// Covers a dialog destroyed without having finished, for instance along with its parent while it
// is open. The waiter is held by shared pointer because the code awaiting it may outlast the
// dialog.
AppFormDialog::~AppFormDialog() { ResultWaiter::finishLater(m_waiter); }

// Buttons appear in the order they are added, so a caller who wants Cancel before Save must add
// Cancel first.
void AppFormDialog::addAction(QAbstractButton *button)
{
    button->setParent(m_actions);
    m_actions->layout()->addWidget(button);
}

// Rejecting leaves m_result untouched, so the awaiting caller receives a null QVariant.
QPushButton *AppFormDialog::addCancelAction(const QString &label)
{
    auto *button = makeTextButton(label);
    button->setObjectName(QStringLiteral("dialogCancelButton"));
    connect(button, &QPushButton::clicked, this, &QDialog::reject);
    addAction(button);
    return button;
}

// Being the default button, it also answers Enter. No click handler is connected here: until the
// caller connects one, pressing it neither closes the dialog nor yields a result.
QPushButton *AppFormDialog::addConfirmAction(const QString &label)
{
    auto *button = makeFilledButton(label);
    button->setObjectName(QStringLiteral("dialogConfirmButton"));
    button->setDefault(true);
    addAction(button);
    return button;
}

// The result has to be stored before accept(), because accept() emits finished at once and the
// handler connected in the constructor reads m_result there. A null value passed here looks the
// same to the caller as a dismissal.
void AppFormDialog::finish(const QVariant &result)
{
    m_result = result;
    accept();
}

// This is an ordinary function that returns a task, so the dialog opens as soon as it is called,
// not when the task is awaited. Deletion on close is switched on here; a dialog shown by other
// means keeps its normal lifetime.
QCoro::Task<QVariant> AppFormDialog::run()
{
    setAttribute(Qt::WA_DeleteOnClose);
    open();
    return awaitResult(m_waiter);
}

QString AppFormDialog::title() const { return m_title->text(); }

// Runs at each show, so the sizes follow the content and the window as they are at that moment,
// not as they were at construction.
void AppFormDialog::showEvent(QShowEvent *event)
{
    // The dialog is as tall as its fields where its window has room; where
    // it has not, the body scrolls between the header and the actions, which
    // stay in view.
    const int contentHeight = m_scroll->widget() ? m_scroll->widget()->sizeHint().height() : 0;
    // Clears the minimum left by an earlier show. It would otherwise count in the dialog's size
    // hint but not in the scroll area's, and make the chrome below come out too large.
    m_scroll->setMinimumHeight(0);
    // The chrome is all the height outside the body: header, actions and margins.
    const int chrome = QDialog::sizeHint().height() - m_scroll->sizeHint().height();
    const int room = dialogRoomFor(this).height();
    // A scroll area caps its own size hint, so the wanted height is set as a minimum. With content
    // 600, chrome 150 and room 500 the body gets 350 and scrolls; with content 60 it gets 60. If
    // the room were just 200, the 50 left would be raised to 96, so that a usable strip of the
    // form remains.
    m_scroll->setMinimumHeight(std::max(std::min(contentHeight, 96), std::min(contentHeight, room - chrome)));
    // The fields keep their width beside the scroll bar when the body scrolls.
    m_scroll->setMinimumWidth(m_scroll->widget() ? m_scroll->widget()->sizeHint().width()
                                                       + m_scroll->verticalScrollBar()->sizeHint().width()
                                                 : 0);
    // Comes after both minimums are set, so that the fitting works with the final limits of the
    // body.
    fitDialogToWindow(this);
    focusFirstField();
    QDialog::showEvent(event);
}

// Walks the Tab order once from the content widget. The first usable text control wins
// immediately; the first choice control is merely remembered, and used if the walk finds no text
// control.
void AppFormDialog::focusFirstField()
{
    // The keyboard starts in the first field, never on a button: what the
    // user types at once goes into the form (a space never presses Save).
    // A form that chose its own starting control keeps it.
    QWidget *focused = focusWidget();
    // Focus on a control outside the content, such as an action button, does not count as the
    // form's own choice and is replaced.
    if (!m_content || (focused && m_content->isAncestorOf(focused)))
        return;
    // Typing goes into the first field that takes text; a form of choices
    // alone (a language, a date) starts on its first choice.
    QWidget *firstChoice = nullptr;
    // The focus chain is a ring through the whole window, so the walk ends when it comes back to
    // the content. On the way it also passes the header and the actions, which the ancestor test
    // skips.
    for (QWidget *w = m_content->nextInFocusChain(); w && w != m_content; w = w->nextInFocusChain()) {
        // isVisibleTo() asks whether the control would show once the dialog does, so it rules out
        // rows the form has hidden without depending on the dialog's own visibility.
        if (!m_content->isAncestorOf(w) || !(w->focusPolicy() & Qt::TabFocus) || !w->isEnabled()
            || !w->isVisibleTo(this))
            continue;
        // Combo boxes and spin boxes count as text controls here, even a combo box that is not
        // editable.
        if (qobject_cast<QLineEdit *>(w) || qobject_cast<QPlainTextEdit *>(w) || qobject_cast<QTextEdit *>(w)
            || qobject_cast<QComboBox *>(w) || qobject_cast<QAbstractSpinBox *>(w)) {
            w->setFocus(Qt::TabFocusReason);
            return;
        }
        // Climbs from the control to the content, looking for a decorated field that has exactly
        // this control as its editor. A suffix button inside a field or a loose button therefore
        // never becomes the first choice. The outer walk continues afterwards: in a form with a
        // date button followed by a name field, the name field gets the focus.
        for (QWidget *up = w->parentWidget(); up && up != m_content && !firstChoice; up = up->parentWidget()) {
            if (const auto *owner = qobject_cast<AppDecoratedField *>(up); owner && owner->editor() == w)
                firstChoice = w;
        }
    }
    if (firstChoice)
        firstChoice->setFocus(Qt::TabFocusReason);
}

// ------------------------------------------------------------ AppDecoratedField

namespace {
constexpr int kLabelRoom = 8; // room above the outline for the floating label
}

AppDecoratedField::AppDecoratedField(QWidget *editor, const QString &label, FieldDecoration decoration, QWidget *parent)
    : QWidget(parent), m_editor(editor), m_label(label), m_decoration(std::move(decoration))
{
    setObjectName(QStringLiteral("appDecoratedField"));
    const ColorScheme &scheme = colorScheme();
    auto *column = new QVBoxLayout(this);
    // The label is painted by this widget, not laid out, so the layout has to leave room for its
    // upper half above the box.
    column->setContentsMargins(0, kLabelRoom, 0, 0);
    column->setSpacing(4);

    m_box = new QWidget(this);
    m_box->setObjectName(QStringLiteral("fieldBox"));
    auto *row = new QHBoxLayout(m_box);
    row->setContentsMargins(16, 18, 16, 16);
    row->setSpacing(8);
    if (editor) {
        editor->setParent(m_box);
        // Each known editor loses its own frame, since the outline is painted around it, and
        // reports text changes, since these can move the label. An editor of another kind gets no
        // such connection and causes a refresh through focus changes alone.
        if (auto *line = qobject_cast<QLineEdit *>(editor)) {
            line->setFrame(false);
            connect(line, &QLineEdit::textChanged, this, &AppDecoratedField::refresh);
        } else if (auto *plain = qobject_cast<QPlainTextEdit *>(editor)) {
            plain->setFrameShape(QFrame::NoFrame);
            connect(plain, &QPlainTextEdit::textChanged, this, &AppDecoratedField::refresh);
        } else if (auto *rich = qobject_cast<QTextEdit *>(editor)) {
            rich->setFrameShape(QFrame::NoFrame);
            connect(rich, &QTextEdit::textChanged, this, &AppDecoratedField::refresh);
        } else if (auto *combo = qobject_cast<QComboBox *>(editor)) {
            combo->setFrame(false);
            connect(combo, &QComboBox::currentTextChanged, this, &AppDecoratedField::refresh);
        }
        editor->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
        // Focus events go to the editor and not to its parent, so the filter is how this widget
        // learns that its border and label must change.
        editor->installEventFilter(this);
        row->addWidget(editor, 1);
    }
    if (m_decoration.suffixIcon) {
        m_decoration.suffixIcon->setParent(m_box);
        row->addWidget(m_decoration.suffixIcon);
    }
    column->addWidget(m_box);

    m_support = new QLabel(this);
    m_support->setObjectName(QStringLiteral("fieldSupportText"));
    m_support->setWordWrap(true);
    m_support->setContentsMargins(16, 0, 16, 0);
    setTextStyle(m_support, 12, 400, scheme.resolvedOnSurfaceVariant());
    column->addWidget(m_support);
    // Has to be last: it writes to m_support, and it hides that label when there is neither helper
    // nor error.
    refresh();
}

void AppDecoratedField::setError(const QString &error)
{
    // An empty error ends the error state, and the helper, which was kept meanwhile, shows again.
    m_decoration.error = error;
    refresh();
}

void AppDecoratedField::setLabel(const QString &label)
{
    // The label is painted, not a child widget, so a repaint is enough and the layout does not
    // change.
    m_label = label;
    update();
}

void AppDecoratedField::setHelper(const QString &helper)
{
    m_decoration.helper = helper;
    refresh();
}

QString AppDecoratedField::supportText() const
{
    return m_decoration.error.isEmpty() ? m_decoration.helper : m_decoration.error;
}

bool AppDecoratedField::editorHasFocus() const { return m_editor && m_editor->hasFocus(); }

bool AppDecoratedField::editorHasContent() const
{
    if (auto *line = qobject_cast<QLineEdit *>(m_editor))
        return !line->text().isEmpty();
    if (auto *plain = qobject_cast<QPlainTextEdit *>(m_editor))
        return !plain->toPlainText().isEmpty();
    if (auto *rich = qobject_cast<QTextEdit *>(m_editor))
        return !rich->toPlainText().isEmpty();
    if (auto *combo = qobject_cast<QComboBox *>(m_editor))
        return !combo->currentText().isEmpty();
    // An editor of unknown kind, or none at all, counts as filled. The label then floats on the
    // outline instead of being drawn over something whose content cannot be judged.
    return true;
}

AppDecoratedField::Border AppDecoratedField::border() const
{
    const bool focused = editorHasFocus();
    // An error outranks the focus: the focus then decides the width of the line but not its
    // colour.
    if (!m_decoration.error.isEmpty())
        return focused ? Border::FocusedError : Border::Error;
    return focused ? Border::Focused : Border::Enabled;
}

QColor AppDecoratedField::borderColor() const
{
    const ColorScheme &scheme = colorScheme();
    switch (border()) {
    case Border::Enabled:
        return withOpacity(scheme.resolvedOutline(), 0.55);
    case Border::Focused:
        return scheme.primary;
    case Border::Error:
    case Border::FocusedError:
        return scheme.error;
    }
    return scheme.resolvedOutline();
}

qreal AppDecoratedField::borderWidth() const
{
    const Border b = border();
    return (b == Border::Focused || b == Border::FocusedError) ? 1.8 : 1.0;
}

bool AppDecoratedField::editorHasPlaceholder() const
{
    if (auto *line = qobject_cast<QLineEdit *>(m_editor))
        return !line->placeholderText().isEmpty();
    if (auto *plain = qobject_cast<QPlainTextEdit *>(m_editor))
        return !plain->placeholderText().isEmpty();
    if (auto *rich = qobject_cast<QTextEdit *>(m_editor))
        return !rich->placeholderText().isEmpty();
    if (auto *combo = qobject_cast<QComboBox *>(m_editor))
        return !combo->placeholderText().isEmpty();
    // Makes no difference to the label of an unknown editor, which floats already because
    // editorHasContent() returns true for it.
    return false;
}

bool AppDecoratedField::isLabelFloating() const
{
    return editorHasFocus() || editorHasContent() || editorHasPlaceholder();
}

// labelRect() and paintEvent() both take the font from here. The measured box fits the drawn text
// because the two agree.
QFont AppDecoratedField::labelFont() const
{
    QFont font = this->font();
    const bool floating = isLabelFloating();
    font.setPixelSize(floating ? 13 : 14);
    font.setWeight(floating ? QFont::Bold : QFont::DemiBold);
    return font;
}

QRect AppDecoratedField::labelRect() const
{
    const QFontMetrics metrics(labelFont());
    const QRect box = m_box->geometry();
    // At rest the label covers the editor's area. The editor's geometry is relative to the box, so
    // it is moved by the box's position into this widget's coordinates.
    if (!isLabelFloating()) {
        const QRect editorArea = m_editor ? m_editor->geometry().translated(m_box->pos()) : box;
        return editorArea.adjusted(2, 0, 0, 0);
    }
    // On the outline, 12 px in from the leading edge: the left one, or the
    // right one in a right-to-left layout.
    const int width = std::min(metrics.horizontalAdvance(m_label) + 8, std::max(0, box.width() - 24));
    // The width is the text plus 8 px, capped so that 24 px of the outline stay free. For a box
    // from 0 to 299 and a text of 72 px, the label is 80 wide and starts at 12, or in a
    // right-to-left layout at 299 - 12 - 80 = 207.
    const int left = isRightToLeft() ? box.right() - 12 - width : box.left() + 12;
    // Centred on the top line of the box: with a font height of 16 and the box at 8, the label
    // starts at 0. A taller label font would need a larger kLabelRoom, or its top would be cut
    // off.
    return {left, box.top() - metrics.height() / 2, width, metrics.height()};
}

void AppDecoratedField::refresh()
{
    const ColorScheme &scheme = colorScheme();
    const QString support = supportText();
    m_support->setText(support);
    // A hidden label takes no room in the layout, so a field without helper or error is shorter,
    // and changes height when a text appears.
    m_support->setVisible(!support.isEmpty());
    QPalette palette = m_support->palette();
    palette.setColor(QPalette::WindowText,
                     m_decoration.error.isEmpty() ? scheme.resolvedOnSurfaceVariant() : scheme.error);
    m_support->setPalette(palette);
    update();
}

bool AppDecoratedField::eventFilter(QObject *watched, QEvent *event)
{
    // The refresh merely schedules a repaint; the border asks for the focus again when it is
    // painted, after the change has taken effect.
    if (watched == m_editor && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        refresh();
    // The event is passed on, not swallowed, so the editor still handles its own focus change.
    return QWidget::eventFilter(watched, event);
}

void AppDecoratedField::paintEvent(QPaintEvent *)
{
    const ColorScheme &scheme = colorScheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal width = borderWidth();
    // A pen is centred on its path, so the path is moved in by half the line width (0.9 px at
    // 1.8). The line then stays within the box at either width.
    const QRectF box = QRectF(m_box->geometry()).adjusted(width / 2, width / 2, -width / 2, -width / 2);
    QPainterPath path;
    path.addRoundedRect(box, 14, 14);
    // The editor and its box have no background of their own, so this white fill is what shows
    // behind the text.
    painter.fillPath(path, Qt::white);
    painter.setPen(QPen(borderColor(), width));
    painter.drawPath(path);

    // Leaving here matters for the outline too: an empty label still measures 8 px, and floating
    // it would rub out a short piece of the line.
    if (m_label.isEmpty())
        return;
    const QRect labelBox = labelRect();
    const QFont font = labelFont();
    const QFontMetrics metrics(font);
    painter.setFont(font);
    if (isLabelFloating()) {
        // Covers the stretch of outline behind the label, so that the line does not run through
        // the text.
        painter.fillRect(labelBox, Qt::white);
        painter.setPen(scheme.primary);
        // Shortens with an ellipsis when the label was capped to the width of the box.
        painter.drawText(labelBox, Qt::AlignCenter, metrics.elidedText(m_label, Qt::ElideRight, labelBox.width()));
    } else {
        painter.setPen(scheme.resolvedOnSurfaceVariant());
        // The side is already chosen by layout direction; AlignAbsolute stops Qt from mirroring it
        // a second time in a right-to-left layout.
        painter.drawText(labelBox, Qt::AlignVCenter | (isRightToLeft() ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute, m_label);
    }
}

// The field is created without a parent, so it belongs to the caller until a layout or parent
// takes it.
AppDecoratedField *appFieldDecoration(QWidget *editor, const QString &label, FieldDecoration decoration)
{
    return new AppDecoratedField(editor, label, std::move(decoration));
}

QString supportTextOfField(const QWidget *root, const QString &editorName)
{
    // Searches the descendants of root at any depth, not root itself. If several editors share the
    // name, the first one found decides. An empty answer can also mean that the field exists but
    // has neither helper nor error.
    for (const AppDecoratedField *field : root->findChildren<AppDecoratedField *>()) {
        if (field->editor() && field->editor()->objectName() == editorName)
            return field->supportText();
    }
    return QString();
}

} // namespace kivo
