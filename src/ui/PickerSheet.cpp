/*
 * Shows a searchable list of rows in a modal dialog and hands the picked value to a coroutine.
 * Typing in the search field calls refresh(), which rebuilds the list from the subclass's rows()
 * and stores each row's fields under item roles that the row delegate reads back while painting. A
 * click, an activation or Enter leads through activate() to choose(), which stores the value and
 * ends the dialog. run() opens the sheet, suspends until the dialog finishes or is destroyed, then
 * reads the stored value and schedules the deletion.
 */
#include "ui/PickerSheet.h"
#include "ui/DialogFit.h"

#include "core/TextLookup.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

#include <coroutine>
#include <utility>

namespace kivo {

namespace {

// Resumes the awaiting coroutine once the dialog finishes or is destroyed. The
// resumption is posted to the event loop so that whatever the coroutine does next
// (calling an owner's callback that rebuilds a form, deleting the dialog) never
// runs inside the dialog's own done() or destructor.
class DialogFinishedAwaiter {
public:
    explicit DialogFinishedAwaiter(QDialog *dialog) : m_dialog(dialog) {}
    // Copied only before it is awaited (the connections are made on suspension).
    DialogFinishedAwaiter(const DialogFinishedAwaiter &other) : m_dialog(other.m_dialog) {}
    DialogFinishedAwaiter &operator=(const DialogFinishedAwaiter &) = delete;
    // The connections capture this without a context object, so they must be cut before the
    // awaiter goes, for example when a suspended coroutine is destroyed while the dialog lives on.
    ~DialogFinishedAwaiter() { disconnectAll(); }

    // A dialog that is already gone means no suspension at all: await_resume() then gives the
    // initial Rejected.
    bool await_ready() const noexcept { return m_dialog.isNull(); }

    void await_suspend(std::coroutine_handle<> handle)
    {
        // Stored before the connections exist, because resumeLater() takes the handle from here
        // and does nothing without one.
        m_handle = handle;
        m_finished = QObject::connect(m_dialog.data(), &QDialog::finished, [this](int result) {
            m_result = result;
            resumeLater();
        });
        // Destruction brings no result code, so m_result keeps its initial Rejected.
        m_destroyed = QObject::connect(m_dialog.data(), &QObject::destroyed, [this]() { resumeLater(); });
    }

    int await_resume() const noexcept { return m_result; }

private:
    void disconnectAll()
    {
        QObject::disconnect(m_finished);
        QObject::disconnect(m_destroyed);
    }

    void resumeLater()
    {
        // The first signal wins: a dialog that finishes and is deleted afterwards must not resume
        // the coroutine a second time.
        disconnectAll();
        // Emptying the member as it is read makes a further call stop at the check below; resuming
        // the same suspension twice would be undefined behaviour.
        const std::coroutine_handle<> handle = std::exchange(m_handle, {});
        if (!handle)
            return;
        // The application object is the context, not the dialog, so the queued call still arrives
        // if the dialog is deleted meanwhile.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [handle]() { handle.resume(); }, Qt::QueuedConnection);
    }

    QPointer<QDialog> m_dialog;
    std::coroutine_handle<> m_handle;
    QMetaObject::Connection m_finished;
    QMetaObject::Connection m_destroyed;
    int m_result = QDialog::Rejected;
};

// Draws a row: a circle with a badge text (or a globe / check-circle mark), the
// title over a grey subtitle, and an optional check mark at the right.
class PickerRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const int width = QStyledItemDelegate::sizeHint(option, index).width();
        // The height is the same for every row, which the list's setUniformItemSizes(true) relies
        // on.
        return {width, 56};
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QPalette &palette = option.palette;
        const QColor primary = palette.color(QPalette::Highlight);
        const bool selected = index.data(PickerSheet::SelectedRole).toBool();
        QRect rect = option.rect;

        // The keyboard's row (the one Enter chooses) is ringed, whatever the
        // current choice or the pointer shows.
        const bool keyboardRow = option.state & (QStyle::State_Selected | QStyle::State_HasFocus);
        if (selected || keyboardRow) {
            QColor tint = primary;
            // The current choice keeps the stronger tint even when the keyboard is on it; the ring
            // below then marks the keyboard's row.
            tint.setAlpha(selected ? 36 : 20);
            painter->fillRect(rect, tint);
        } else if (option.state & QStyle::State_MouseOver) {
            QColor hover = palette.color(QPalette::Text);
            hover.setAlpha(14);
            painter->fillRect(rect, hover);
        }
        if (keyboardRow) {
            painter->setPen(QPen(primary, 2));
            painter->setBrush(Qt::NoBrush);
            painter->drawRoundedRect(QRectF(rect).adjusted(2, 2, -2, -2), 6, 6);
        }

        // With a row top of 0 and a height of 56, center().y() is 27, so the 36-pixel square
        // covers 9 to 44.
        const QRect lead(rect.left() + 12, rect.center().y() - 18, 36, 36);
        drawLead(painter, option, index, lead, primary);

        const bool trailingCheck = index.data(PickerSheet::TrailingCheckRole).toBool();
        const int textLeft = lead.right() + 12;
        // The check mark starts 32 pixels from the right edge, so the 40 leave a gap of about 8
        // between text and mark.
        const int textRight = rect.right() - (trailingCheck ? 40 : 12);
        const QString title = index.data(Qt::DisplayRole).toString();
        const QString subtitle = index.data(PickerSheet::SubtitleRole).toString();

        QFont titleFont = option.font;
        titleFont.setBold(selected);
        QFont subtitleFont = option.font;
        // A font sized in pixels reports a point size of -1; the lower bound turns that into 6
        // points instead of a negative size. A 10-point font gives 8.5.
        subtitleFont.setPointSizeF(std::max(6.0, option.font.pointSizeF() * 0.85));
        // Keeps the width from going negative in a row too narrow for the mark and the margins.
        const int width = std::max(0, textRight - textLeft);
        if (subtitle.isEmpty()) {
            painter->setFont(titleFont);
            painter->setPen(palette.color(QPalette::Text));
            painter->drawText(QRect(textLeft, rect.top(), width, rect.height()), Qt::AlignVCenter | Qt::AlignLeft,
                              QFontMetrics(titleFont).elidedText(title, Qt::ElideRight, width));
        } else {
            // At height 56 the title's box runs from 4 to 28 with the text at its bottom, and the
            // subtitle's from 30 to 52 with the text at its top, so the two lines meet around the
            // middle.
            const int half = rect.height() / 2;
            painter->setFont(titleFont);
            painter->setPen(palette.color(QPalette::Text));
            painter->drawText(QRect(textLeft, rect.top() + 4, width, half - 4), Qt::AlignBottom | Qt::AlignLeft,
                              QFontMetrics(titleFont).elidedText(title, Qt::ElideRight, width));
            painter->setFont(subtitleFont);
            painter->setPen(palette.color(QPalette::PlaceholderText));
            painter->drawText(QRect(textLeft, rect.top() + half + 2, width, half - 6), Qt::AlignTop | Qt::AlignLeft,
                              QFontMetrics(subtitleFont).elidedText(subtitle, Qt::ElideRight, width));
        }

        if (trailingCheck)
            drawCheck(painter, QRect(rect.right() - 32, rect.center().y() - 8, 16, 16), primary);
        painter->restore();
    }

private:
    // The row's leading mark: a ticked circle, a globe or a badge's letters.
    static void drawLead(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index,
                         const QRect &lead, const QColor &primary)
    {
        const QPalette &palette = option.palette;
        const auto mark = static_cast<PickerSheet::RowMark>(index.data(PickerSheet::MarkRole).toInt());
        const QString badge = index.data(PickerSheet::BadgeRole).toString();
        // A mark takes precedence over a badge. With neither, the space stays blank and the titles
        // still line up, since the text offset doesn't depend on what is drawn here.
        if (mark == PickerSheet::RowMark::CheckCircle) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(primary);
            painter->drawEllipse(lead.adjusted(6, 6, -6, -6));
            drawCheck(painter, lead.adjusted(11, 11, -11, -11), palette.color(QPalette::HighlightedText));
        } else if (mark == PickerSheet::RowMark::Globe) {
            const QRectF globe = QRectF(lead).adjusted(8, 8, -8, -8);
            painter->setPen(QPen(palette.color(QPalette::PlaceholderText), 1.6));
            painter->setBrush(Qt::NoBrush);
            painter->drawEllipse(globe);
            // The inner ellipse is the meridian: the globe is 20 wide and loses 5.6 on each side,
            // which leaves 8.8 at full height.
            painter->drawEllipse(globe.adjusted(globe.width() * 0.28, 0, -globe.width() * 0.28, 0));
            painter->drawLine(QPointF(globe.left(), globe.center().y()), QPointF(globe.right(), globe.center().y()));
        } else if (!badge.isEmpty()) {
            QColor circle = primary;
            circle.setAlpha(40);
            painter->setPen(Qt::NoPen);
            painter->setBrush(circle);
            painter->drawEllipse(lead);
            QFont font = option.font;
            font.setBold(true);
            // Badges of three or more characters shrink to three quarters; what still exceeds 32
            // pixels is elided below.
            font.setPointSizeF(std::max(6.0, font.pointSizeF() * (badge.size() > 2 ? 0.75 : 1.0)));
            painter->setFont(font);
            painter->setPen(palette.color(QPalette::Text));
            const QString shown = QFontMetrics(font).elidedText(badge, Qt::ElideRight, lead.width() - 4);
            painter->drawText(lead, Qt::AlignCenter, shown);
        }
    }

    static void drawCheck(QPainter *painter, const QRect &box, const QColor &color)
    {
        QPainterPath path;
        // For a 16 by 16 box at the origin the three points are (0, 8.8), (6.08, 15) and (15,
        // 1.6): right() and bottom() of an integer rectangle are 15, not 16.
        path.moveTo(box.left(), box.top() + box.height() * 0.55);
        path.lineTo(box.left() + box.width() * 0.38, box.bottom());
        path.lineTo(box.right(), box.top() + box.height() * 0.1);
        painter->setBrush(Qt::NoBrush);
        painter->setPen(QPen(color, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter->drawPath(path);
    }
};

QIcon magnifierIcon(const QColor &color)
{
    QPixmap pixmap(32, 32);
    // A new pixmap has undefined contents, so it is cleared before painting.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 3.0, Qt::SolidLine, Qt::RoundCap));
    painter.drawEllipse(QRectF(6, 6, 15, 15));
    // The lens has radius 7.5 around (13.5, 13.5), so its rim crosses the diagonal near 18.8 and
    // the handle joins it there.
    painter.drawLine(QPointF(19, 19), QPointF(26, 26));
    return QIcon(pixmap);
}

} // namespace

QCoro::Task<int> awaitDialogFinished(QDialog *dialog)
{
    // Lives in the coroutine frame, so the address its connections capture stays valid while the
    // coroutine is suspended.
    DialogFinishedAwaiter awaiter(dialog);
    const int result = co_await awaiter;
    co_return result;
}

// Builds the widgets and their wiring but no rows: rows() is pure virtual here and can't be called
// before the subclass exists. The height fraction is kept until showEvent() uses it.
PickerSheet::PickerSheet(QWidget *parent, const QString &title, double heightFraction)
    : QDialog(parent), m_heightFraction(heightFraction)
{
    setObjectName(QStringLiteral("pickerSheet"));
    setModal(true);
    setWindowTitle(title);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->setSpacing(10);

    auto *header = new QHBoxLayout;
    m_title = new QLabel(title, this);
    m_title->setObjectName(QStringLiteral("pickerTitle"));
    QFont titleFont = m_title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.4);
    titleFont.setWeight(QFont::ExtraBold);
    m_title->setFont(titleFont);
    m_title->setWordWrap(true);
    auto *close = new QToolButton(this);
    close->setObjectName(QStringLiteral("pickerClose"));
    close->setText(QStringLiteral("✕"));
    close->setToolTip(trContext(parent, QStringLiteral("close")));
    close->setAutoRaise(true);
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    header->addWidget(m_title, 1);
    header->addWidget(close, 0, Qt::AlignTop);
    layout->addLayout(header);

    m_aboveSearch = new QVBoxLayout;
    m_aboveSearch->setSpacing(6);
    layout->addLayout(m_aboveSearch);

    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("pickerSearch"));
    m_search->setClearButtonEnabled(true);
    m_search->addAction(magnifierIcon(palette().color(QPalette::PlaceholderText)), QLineEdit::LeadingPosition);
    layout->addWidget(m_search);

    m_belowSearch = new QVBoxLayout;
    m_belowSearch->setSpacing(6);
    layout->addLayout(m_belowSearch);

    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("pickerList"));
    m_list->setUniformItemSizes(true);
    m_list->setMouseTracking(true);
    m_list->setFrameShape(QFrame::NoFrame);
    // A view doesn't take ownership of its delegate, so the list is made the parent.
    m_list->setItemDelegate(new PickerRowDelegate(m_list));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    layout->addWidget(m_list, 1);

    // The signal's text is dropped because refresh() reads the field itself, which lets subclasses
    // call it without an argument.
    connect(m_search, &QLineEdit::textChanged, this, &PickerSheet::refresh);
    // The arrows in the search move the list's keyboard row.
    m_search->installEventFilter(this);
    // Enter in the search chooses the row it leaves alone (or the one the
    // arrows marked).
    connect(m_search, &QLineEdit::returnPressed, this, [this] {
        // With three rows left and none marked, Enter does nothing. A row that is merely current,
        // as refresh() sets it, doesn't count because it isn't selected.
        if (m_list->count() == 1)
            activate(m_list->item(0));
        else if (QListWidgetItem *marked = m_list->currentItem(); marked && marked->isSelected())
            activate(marked);
    });
    connect(m_list, &QListWidget::itemClicked, this, &PickerSheet::activate);
    // One click can raise both signals where the style activates items on a single click. The
    // second call brings the same value, and the awaiter has dropped its connections by then.
    connect(m_list, &QListWidget::itemActivated, this, &PickerSheet::activate);

    resize(560, 480);
}

void PickerSheet::choose(const QString &value)
{
    if (value.isEmpty()) {
        reject();
        return;
    }
    // Stored before accept(), which emits finished() before it returns, so that listeners already
    // find the value.
    m_chosen = value;
    accept();
}

void PickerSheet::activate(QListWidgetItem *item)
{
    if (item)
        choose(item->data(ValueRole).toString());
}

void PickerSheet::refresh()
{
    // Deletes the items along with the current and marked row, so a mark made with the arrows
    // doesn't outlive a change of the text.
    m_list->clear();
    for (const Row &row : rows(m_search->text())) {
        auto *item = new QListWidgetItem(row.title);
        item->setData(ValueRole, row.value);
        item->setData(SubtitleRole, row.subtitle);
        item->setData(BadgeRole, row.badge);
        item->setData(MarkRole, static_cast<int>(row.mark));
        item->setData(SelectedRole, row.selected);
        item->setData(TrailingCheckRole, row.trailingCheck);
        // Gives both lines in full, since the delegate elides them to the row's width.
        item->setToolTip(row.subtitle.isEmpty() ? row.title : row.title + QLatin1Char('\n') + row.subtitle);
        m_list->addItem(item);
        // The keyboard starts on the current choice (ringed once the list
        // has the keyboard): Down moves on from the row shown as chosen.
        // It is not marked for Enter in the search until an arrow marks it.
        if (row.selected && !m_list->currentItem())
            m_list->setCurrentItem(item, QItemSelectionModel::NoUpdate);
    }
}

bool PickerSheet::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_search && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Down || key == Qt::Key_Up || key == Qt::Key_PageDown || key == Qt::Key_PageUp) {
            // With nothing current, Down and Page Down start at the first row, Up and Page Up at
            // the last. An empty list goes to the other branch, and no row gets marked.
            if (!m_list->currentItem() && m_list->count() > 0) {
                m_list->setCurrentRow(key == Qt::Key_Up || key == Qt::Key_PageUp ? m_list->count() - 1 : 0);
            } else {
                // The list handles the key itself, so paging and the ends of the list follow its
                // own rules.
                QKeyEvent moved(QEvent::KeyPress, key, static_cast<QKeyEvent *>(event)->modifiers());
                QCoreApplication::sendEvent(m_list, &moved);
            }
            if (QListWidgetItem *marked = m_list->currentItem()) {
                // Needed when the key moved nothing: if the current choice is the last row, Down
                // leaves it current but unselected, and Enter would pass over it.
                marked->setSelected(true);
                m_list->scrollToItem(marked);
            }
            // Consumed, so the search field doesn't act on the key as well; it keeps the focus and
            // typing can go on.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void PickerSheet::addAboveSearch(QWidget *widget)
{
    m_aboveSearch->addWidget(widget);
}

void PickerSheet::addBelowSearch(QWidget *widget)
{
    m_belowSearch->addWidget(widget);
}

void PickerSheet::showEvent(QShowEvent *event)
{
    // The sheet's share of its window's height, at most 560 wide, centred on the window.
    setMaximumWidth(560);
    fitDialogToWindow(this, m_heightFraction);
    QDialog::showEvent(event);
    // Lets the user type a search at once, without clicking the field first.
    m_search->setFocus(Qt::OtherFocusReason);
}

QCoro::Task<std::optional<QString>> PickerSheet::run(PickerSheet *sheet)
{
    // The sheet can be destroyed during the wait, for example by its parent. The guard is null
    // then, and the raw pointer must not be used after the wait.
    QPointer<PickerSheet> guard(sheet);
    sheet->open();
    const int result = co_await awaitDialogFinished(sheet);
    std::optional<QString> value;
    if (guard) {
        // An accept() that came without a chosen row still yields nothing.
        if (result == QDialog::Accepted && !guard->m_chosen.isEmpty())
            value = guard->m_chosen;
        // The caller's pointer is about to dangle, so what it needs from the sheet has to come
        // through the returned value.
        guard->deleteLater();
    }
    co_return value;
}

} // namespace kivo
