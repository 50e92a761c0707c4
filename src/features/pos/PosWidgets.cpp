#include "features/pos/PosWidgets.h"

#include "core/AppState.h"
#include "core/TextLookup.h"
#include "ui/AppComponents.h"
#include "ui/ButtonText.h"
#include "ui/Icons.h"
#include "ui/Surface.h"
#include "ui/Theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace kivo {

QToolButton *posIconButton(const QString &name, const QString &icon, const QString &tip, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setIcon(materialIcon(icon, colorScheme().onSurface, 22));
    button->setIconSize(QSize(22, 22));
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    return button;
}

namespace {

constexpr int kKeyMargin = 12; // between the key and the button's end
constexpr int kKeyGap = 8;     // between the key and the text

// Shows the key's label only where the button's text leaves it room, each
// time the button is painted (its text changes without a signal: a total, a
// "working" note).
class CheckoutKeyFit : public QObject {
public:
    CheckoutKeyFit(QPushButton *button, QLabel *key, QBoxLayout *row)
        : QObject(button), m_button(button), m_key(key), m_row(row)
    {
        button->installEventFilter(this);
        keepKeyAtRightEnd();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_button && event->type() == QEvent::LayoutDirectionChange)
            keepKeyAtRightEnd();
        if (watched == m_button && (event->type() == QEvent::Paint || event->type() == QEvent::Resize)) {
            const bool fits = posCheckoutKeyFits(m_button, m_key->sizeHint().width());
            if (m_key->isVisibleTo(m_button) != fits)
                m_key->setVisible(fits);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    // Right to left, a button with an icon draws the icon at the middle's
    // right and may set its text out at the left end: the key stays at the
    // right end, beside the icon, where no text is drawn. (A row laid out
    // right to left in a right-to-left button runs left to right.)
    void keepKeyAtRightEnd()
    {
        m_row->setDirection(m_button->layoutDirection() == Qt::RightToLeft ? QBoxLayout::RightToLeft
                                                                           : QBoxLayout::LeftToRight);
    }

    QPushButton *m_button;
    QLabel *m_key;
    QBoxLayout *m_row;
};

} // namespace

bool posCheckoutKeyFits(const QPushButton *button, int keyWidth)
{
    const QString text = shownButtonText(button->text());
    int content = button->fontMetrics().horizontalAdvance(text);
    if (!button->icon().isNull())
        content += button->iconSize().width() + 4;
    // Text and icon are centred: the room at each end is half of what is left.
    const int room = (button->width() - content) / 2;
    return room >= keyWidth + kKeyMargin + kKeyGap;
}

void showPosCheckoutKey(QPushButton *button, const QString &name)
{
    auto *row = new QHBoxLayout(button);
    row->setContentsMargins(kKeyMargin, 0, kKeyMargin, 0);
    row->addStretch(1);
    QLabel *key = roleLabel(QStringLiteral("F12"), TextRole::Caption, button, colorScheme().onPrimary);
    key->setObjectName(name);
    key->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(key, 0, Qt::AlignVCenter);
    new CheckoutKeyFit(button, key, row);
}

QWidget *makePosNoStockBanner(AppState &state, QWidget *parent)
{
    auto *banner = new Surface(parent);
    banner->setObjectName(QStringLiteral("posNoStockBanner"));
    banner->setRadius(12);
    banner->setFill(withOpacity(colorScheme().error, 0.12));
    auto *bannerLayout = new QHBoxLayout(banner);
    bannerLayout->setContentsMargins(12, 10, 12, 10);
    auto *bannerIcon = new QLabel(banner);
    bannerIcon->setPixmap(materialIconPixmap(QStringLiteral("inventory_2"), 24, colorScheme().error));
    bannerLayout->addWidget(bannerIcon, 0, Qt::AlignTop);
    auto *bannerText = new QVBoxLayout();
    QLabel *bannerTitle = roleLabel(kivo::tr(state, QStringLiteral("no_rezor_yet_add_rezor_before_selling_these_products")),
                                    TextRole::Body, banner);
    bannerTitle->setWordWrap(true);
    bannerText->addWidget(bannerTitle);
    QLabel *bannerLine = roleLabel(kivo::tr(state, QStringLiteral("open_services_manage_products_or_sell_a_service_from_sell_instead")),
                                   TextRole::Caption, banner);
    bannerLine->setWordWrap(true);
    bannerText->addWidget(bannerLine);
    bannerLayout->addLayout(bannerText, 1);
    return banner;
}

} // namespace kivo
