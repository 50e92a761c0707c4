#pragma once

#include <QAbstractButton>
#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

class QLabel;

namespace kivo {

class ElidedLabel;
class IconLabel;

// The app bar title of the shell: the business's icon in a round badge, its
// name over the display name of the selected menu and, when the switcher can
// be opened, a down arrow. A click opens the switcher (only when tappable).
class BusinessTitle : public QAbstractButton {
    Q_OBJECT
public:
    explicit BusinessTitle(QWidget *parent = nullptr);

    void setBusiness(const QString &name, const QString &iconName, const QString &menuName, bool tappable);

    QString name() const;
    QString menuName() const;
    QString iconName() const;
    bool isTappable() const { return m_tappable; }
    bool arrowShown() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    IconLabel *m_icon = nullptr;
    ElidedLabel *m_name = nullptr;
    QLabel *m_menu = nullptr;
    IconLabel *m_arrow = nullptr;
    bool m_tappable = false;
};

// What the switcher sheet was closed with.
struct BusinessSwitcherChoice {
    // The row to switch to, or nothing when the add button was chosen.
    std::optional<QJsonObject> row;
    bool addBusiness = false;
};

// Opens the switcher sheet over the window of the context: the header, the
// business rows (the current one marked, businesses created offline shown
// with an upload icon and not selectable) and, for owners, the add button.
// Nothing when it was dismissed.
QCoro::Task<std::optional<BusinessSwitcherChoice>> showBusinessSwitcher(QWidget *context, QList<QJsonObject> rows,
                                                                         QString sessionBusinessId, bool owner);

// The name, type and currency typed into the new business form.
struct NewBusinessInput {
    QString name;
    QString businessType;
    QString currency;
};

// The new business form: name, grouped business type (starting at
// "retail_shop") and currency (starting at the given code). Nothing when it
// was cancelled or dismissed. The form is the dialog named "newBusinessDialog";
// its fields are "newBusinessName", "newBusinessType" and "newBusinessCurrency".
QCoro::Task<std::optional<NewBusinessInput>> askNewBusiness(QWidget *parent, QString currency, QString language);

// The business rows as the switcher shows them: the open business's row
// takes its deletion date from its profile (the list of businesses does not
// carry it), so a business scheduled for deletion never reads as active.
QList<QJsonObject> businessRowsWithProfile(QList<QJsonObject> rows, const QString &sessionBusinessId,
                                           const std::optional<QJsonObject> &profile);

// The text under a business's name in the switcher: its role, "Active" or
// "Deletion scheduled", and its currency.
QString businessRowStatusText(const QJsonObject &row, const QString &language);

} // namespace kivo
