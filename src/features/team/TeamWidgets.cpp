/*
 * Builds two kinds of card that share one look: a folding card with a badge, and a link row with a
 * chevron. Both set their title and subtitle with headTexts. The folding card creates its head and
 * body once in the constructor; afterwards a tap on the head or a caller goes through setOpen,
 * which keeps the open flag, the body and the chevron in step. Callers fill the layout from body()
 * themselves.
 */
#include "features/team/TeamWidgets.h"

#include "ui/Icons.h"
#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace kivo {

namespace {

// Stacks the two labels in a new widget. Adding them to its layout moves them there from whatever
// parent they were created with.
QWidget *headTexts(QLabel *title, QLabel *subtitle, QWidget *parent)
{
    auto *texts = new QWidget(parent);
    auto *column = new QVBoxLayout(texts);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    title->setWordWrap(true);
    subtitle->setWordWrap(true);
    column->addWidget(title);
    column->addWidget(subtitle);
    return texts;
}

} // namespace

// Child object names are built from `name`: "teamGuideCard" gives "teamGuideCardHead",
// "teamGuideCardBadge" and so on. Renaming a card therefore renames its parts for any code that
// finds them by name.
TeamFoldCard::TeamFoldCard(const QString &name, const QString &iconName, QWidget *parent) : Surface(parent)
{
    setObjectName(name);
    setRadius(theme::cardRadius);
    setFill(theme::fieldFill);
    setBorder(theme::cardBorder);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 10, 14, 10);
    column->setSpacing(6);

    auto *head = new Surface(this);
    head->setObjectName(name + QStringLiteral("Head"));
    auto *row = new QHBoxLayout(head);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto *iconBox = new QWidget(head);
    // This box has no layout, so its children are placed by hand. The icon covers x 4 to 31 and y
    // 8 to 35; the badge covers x 22 to 39 and y 0 to 17, lying over the icon's upper right corner
    // and ending at the box's edge.
    iconBox->setFixedSize(40, 40);
    auto *icon = new IconLabel(iconName, 26, theme::accent, iconBox);
    icon->setGeometry(4, 8, 28, 28);
    m_badge = new QLabel(iconBox);
    m_badge->setObjectName(name + QStringLiteral("Badge"));
    m_badge->setAlignment(Qt::AlignCenter);
    m_badge->setGeometry(22, 0, 18, 18);
    applyTextRole(m_badge, TextRole::Caption, theme::snackText);
    // Without this the label would not paint the palette's Window colour set below, and the count
    // would stand without its red ground.
    m_badge->setAutoFillBackground(true);
    QPalette badgePalette = m_badge->palette();
    badgePalette.setColor(QPalette::Window, theme::danger);
    m_badge->setPalette(badgePalette);
    m_badge->hide();
    row->addWidget(iconBox);
    m_title = roleLabel(QString(), TextRole::Body, head);
    m_title->setObjectName(name + QStringLiteral("Title"));
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    m_subtitle = roleLabel(QString(), TextRole::Caption, head);
    m_subtitle->setObjectName(name + QStringLiteral("Subtitle"));
    row->addWidget(headTexts(m_title, m_subtitle, head), 1);
    m_chevron = new IconLabel(QStringLiteral("expand_more"), 22, theme::mutedText, head);
    row->addWidget(m_chevron);
    // Only the head folds the card, so a tap on something in the body does not close it.
    head->setOnTap([this] { setOpen(!m_open); });
    column->addWidget(head);

    m_body = new QWidget(this);
    m_body->setObjectName(name + QStringLiteral("Body"));
    m_bodyLayout = new QVBoxLayout(m_body);
    m_bodyLayout->setContentsMargins(0, 4, 0, 0);
    m_bodyLayout->setSpacing(4);
    column->addWidget(m_body);
    // Matches m_open, which starts as false, and the "expand_more" chevron set above.
    m_body->hide();
}

void TeamFoldCard::setTitle(const QString &title) { m_title->setText(title); }
void TeamFoldCard::setSubtitle(const QString &subtitle) { m_subtitle->setText(subtitle); }
QString TeamFoldCard::title() const { return m_title->text(); }
QString TeamFoldCard::subtitle() const { return m_subtitle->text(); }
// isHidden tells the badge's own state, so the count is reported even while the card or its page
// is not on screen; isVisible would then say no.
QString TeamFoldCard::badgeText() const { return m_badge->isHidden() ? QString() : m_badge->text(); }

void TeamFoldCard::setBadge(int count)
{
    // Zero and negative counts both clear the text and hide the badge.
    m_badge->setText(count > 0 ? QString::number(count) : QString());
    m_badge->setVisible(count > 0);
}

void TeamFoldCard::setTint(const QColor &tone)
{
    // An invalid colour brings back the constructor's fill and border, so a tint can be taken off
    // again.
    if (!tone.isValid()) {
        setFill(theme::fieldFill);
        setBorder(theme::cardBorder);
        return;
    }
    QColor pale = tone;
    // 24 of 255 is about 9 percent opacity, so the ground behind the card shows through the tint.
    pale.setAlpha(24);
    setFill(pale);
    setBorder(tone.lighter(150));
}

// The one place that changes m_open after construction. Setting the state it already has only
// repeats the same values.
void TeamFoldCard::setOpen(bool open)
{
    m_open = open;
    m_body->setVisible(open);
    // The member is declared as a QLabel, but the constructor stores an IconLabel in it. The cast
    // relies on that, so the chevron must stay an IconLabel.
    if (auto *chevron = static_cast<IconLabel *>(m_chevron))
        chevron->setIcon(open ? QStringLiteral("expand_less") : QStringLiteral("expand_more"), 22, theme::mutedText);
}

// Sets no tap handler: the caller adds one to the returned card. A caller that changes the
// subtitle later passes `subtitleLabel` to receive the label, which belongs to the card.
Surface *makeTeamLinkCard(const QString &name, const QString &iconName, const QString &title, const QString &subtitle,
                          QWidget *parent, QLabel **subtitleLabel)
{
    auto *card = new Surface(parent);
    card->setObjectName(name);
    card->setRadius(theme::cardRadius);
    card->setFill(theme::fieldFill);
    card->setBorder(theme::cardBorder);
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(12);
    row->addWidget(new IconLabel(iconName, 26, theme::accent, card));
    QLabel *titleLabel = roleLabel(title, TextRole::Body, card);
    titleLabel->setObjectName(name + QStringLiteral("Title"));
    QFont bold = titleLabel->font();
    bold.setBold(true);
    titleLabel->setFont(bold);
    QLabel *sub = roleLabel(subtitle, TextRole::Caption, card);
    sub->setObjectName(name + QStringLiteral("Subtitle"));
    row->addWidget(headTexts(titleLabel, sub, card), 1);
    row->addWidget(new IconLabel(QStringLiteral("chevron_right"), 22, theme::mutedText, card));
    if (subtitleLabel)
        *subtitleLabel = sub;
    return card;
}

} // namespace kivo
