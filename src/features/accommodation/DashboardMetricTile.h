#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QString>

namespace kivo {

// One figure tile of the overview: an icon, the value in large bold type and
// its label under it, on a pale fill of its colour. Painted; a click opens
// the tile's page.
class DashboardMetricTile : public QAbstractButton {
    Q_OBJECT
public:
    DashboardMetricTile(const QString &label, const QString &iconName, const QColor &color, QWidget *parent = nullptr);
    void setValue(const QString &value);
    QString value() const { return text(); }
    QString label() const { return m_label; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_label;
    QString m_iconName;
    QColor m_color;
};

} // namespace kivo
