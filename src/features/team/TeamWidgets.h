#pragma once

#include "ui/Surface.h"

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace kivo {

// A card of the Users page that folds open and closed: an icon (with an
// optional count badge), a title and a subtitle in its head, its body under
// them while open.
class TeamFoldCard : public Surface {
    Q_OBJECT
public:
    TeamFoldCard(const QString &name, const QString &iconName, QWidget *parent = nullptr);

    void setTitle(const QString &title);
    void setSubtitle(const QString &subtitle);
    // A count on the icon; 0 hides it.
    void setBadge(int count);
    // The card on a pale fill of this colour (an invalid colour: the plain card).
    void setTint(const QColor &tone);
    void setOpen(bool open);
    bool isOpen() const { return m_open; }

    QVBoxLayout *body() const { return m_bodyLayout; }
    QString title() const;
    QString subtitle() const;
    QString badgeText() const;

private:
    bool m_open = false;
    QToolButton *m_head = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_subtitle = nullptr;
    QLabel *m_badge = nullptr;
    QLabel *m_chevron = nullptr;
    QWidget *m_body = nullptr;
    QVBoxLayout *m_bodyLayout = nullptr;
};

// A tappable card row: an icon, a title, a subtitle and a chevron.
Surface *makeTeamLinkCard(const QString &name, const QString &iconName, const QString &title, const QString &subtitle,
                          QWidget *parent, QLabel **subtitleLabel = nullptr);

} // namespace kivo
