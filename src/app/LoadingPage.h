#pragma once

#include <QWidget>

class QLayout;
class QVariantAnimation;

namespace kivo {

// A turning arc in the seed colour; it turns only while shown.
class BusySpinner : public QWidget {
    Q_OBJECT
public:
    explicit BusySpinner(int size = 40, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    int m_size;
    int m_angle = 0;
    QVariantAnimation *m_animation = nullptr;
};

// Takes a gate's page out of its layout and deletes it once control returns
// to the event loop (the page may be running the click that replaced it);
// clears the pointer.
void retireGatePage(QLayout *layout, QWidget *&page);

// A page with a centred progress spinner.
class LoadingPage : public QWidget {
    Q_OBJECT
public:
    explicit LoadingPage(QWidget *parent = nullptr);
};

} // namespace kivo
