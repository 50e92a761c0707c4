#pragma once

#include <QWidget>

class QLabel;

namespace kivo {

// The one-line hint under the shell's app bar for the open menu. Given the
// canonical menu label; takes no space when the menu has no tip.
class ModuleTipBanner : public QWidget {
public:
    explicit ModuleTipBanner(const QString &label = QString(), QWidget *parent = nullptr);

    void setLabel(const QString &label);
    // The open business's type: the tips speak of its own family's work.
    void setBusinessType(const QString &businessType);
    // The tip shown, empty when there is none.
    QString tipText() const;

private:
    QLabel *m_text = nullptr;
    QString m_label;
    QString m_businessType;
};

} // namespace kivo
