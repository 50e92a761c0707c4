#pragma once

#include "ui/ResultWaiter.h"

#include <QCoroTask>
#include <QVariant>
#include <QWidget>

namespace kivo {

struct BottomSheetOptions {
    // Height as a share of the window (0.72 = 72 %); 0 makes the sheet as tall
    // as its content, at most 90 % of the window.
    double heightFraction = 0;
    // When both are set (and heightFraction is), the drag handle resizes the
    // sheet between these shares of the window.
    double minFraction = 0;
    double maxFraction = 0;
    bool dragHandle = true;
    // A tap on the dimmed area above the sheet or Escape closes it without a result.
    bool dismissible = true;
};

// A modal panel that rises from the bottom of the window: an overlay inside
// the window that dims and blocks what is under it, with the content in a
// panel along the bottom edge. No nested event loop runs; the caller awaits:
//
//   const QVariant row = co_await BottomSheet::open(this, list, options);
//
// The content closes the sheet with BottomSheet::close(widgetInside, result).
class BottomSheet : public QWidget {
    Q_OBJECT
public:
    // Opens the sheet over the anchor's window; takes ownership of the content.
    // Completes with the result given to close(), or a null QVariant when the
    // sheet was dismissed, or its window or its anchor went away.
    static QCoro::Task<QVariant> open(QWidget *anchor, QWidget *content, BottomSheetOptions options = {});

    // Closes the sheet that holds the widget; false when it is in none.
    static bool close(const QWidget *widgetInSheet, const QVariant &result = QVariant());
    // The top-most open sheet of the widget's window, or nullptr.
    static BottomSheet *openSheet(const QWidget *widgetInWindow);

    QWidget *content() const { return m_content; }
    QWidget *panel() const { return m_panel; }
    void finish(const QVariant &result);
    // Hides the sheet and answers its waiter with nothing once the event
    // loop runs again.
    void dismissLater();

    ~BottomSheet() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    // Tab and Shift+Tab go round the sheet's own controls: the page under
    // the scrim is out of reach while the sheet is open.
    bool focusNextPrevChild(bool next) override;
    void paintEvent(QPaintEvent *event) override;

private:
    BottomSheet(QWidget *window, QWidget *content, BottomSheetOptions options);
    void place();

    BottomSheetOptions m_options;
    double m_fraction = 0;
    QWidget *m_panel = nullptr;
    QWidget *m_handle = nullptr;
    QWidget *m_content = nullptr;
    std::shared_ptr<ResultWaiter> m_waiter = ResultWaiter::create();
    bool m_closed = false;
    int m_dragStartY = 0;
    double m_dragStartFraction = 0;
    bool m_dragging = false;
};

} // namespace kivo
