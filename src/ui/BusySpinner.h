#pragma once

#include <QWidget>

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

} // namespace kivo
