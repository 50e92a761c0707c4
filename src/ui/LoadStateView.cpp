#include "ui/LoadStateView.h"

#include "core/TextLookup.h"
#include "ui/AppComponents.h"
#include "ui/Icons.h"
#include "ui/Theme.h"
#include "ui/ButtonText.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kivo {

namespace {

QLabel *centeredLine(const QString &name, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

QLabel *stateIcon(const QString &icon, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setPixmap(materialIconPixmap(icon, 48, color));
    label->setAlignment(Qt::AlignCenter);
    // The icon keeps its own height, so it never runs into the text below.
    label->setMinimumHeight(48);
    return label;
}

} // namespace

LoadStateView::LoadStateView(QWidget *content, const QString &namePrefix, QWidget *parent)
    : QStackedWidget(parent), m_content(content), m_prefix(namePrefix)
{
    setObjectName(namePrefix + QStringLiteral("States"));

    // The placeholders fill what room there is and are cut off below it:
    // they never make the page taller than its window (a page with a header
    // above its states still fits 1024 × 640).
    auto *skeleton = new QScrollArea;
    skeleton->setObjectName(namePrefix + QStringLiteral("Skeleton"));
    skeleton->setFrameShape(QFrame::NoFrame);
    skeleton->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    skeleton->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    skeleton->setWidgetResizable(true);
    skeleton->setFocusPolicy(Qt::NoFocus);
    skeleton->viewport()->setAutoFillBackground(false);
    skeleton->setWidget(new AppListSkeleton(6));
    skeleton->widget()->setAutoFillBackground(false);
    m_skeleton = skeleton;
    addWidget(m_skeleton);

    addWidget(m_content);

    // The empty and failure states are built the first time one is shown:
    // most loads end in content, and their buttons and icons would be made,
    // styled and laid out with every page for nothing.
    setCurrentWidget(m_skeleton);
}

void LoadStateView::buildEmpty()
{
    if (m_empty)
        return;
    m_empty = new QWidget;
    m_empty->setObjectName(m_prefix + QStringLiteral("Empty"));
    auto *emptyLayout = new QVBoxLayout(m_empty);
    emptyLayout->addStretch(1);
    emptyLayout->addWidget(stateIcon(QStringLiteral("inbox"), colorScheme().resolvedOnSurfaceVariant(), m_empty));
    m_emptyLabel = centeredLine(m_prefix + QStringLiteral("EmptyText"), m_empty);
    emptyLayout->addWidget(m_emptyLabel);
    m_emptyAction = makeOutlinedButton(QString(), m_empty);
    m_emptyAction->setObjectName(m_prefix + QStringLiteral("EmptyAction"));
    m_emptyAction->setVisible(false);
    connect(m_emptyAction, &QPushButton::clicked, this, &LoadStateView::emptyActionTriggered);
    emptyLayout->addWidget(m_emptyAction, 0, Qt::AlignCenter);
    emptyLayout->addStretch(2);
    addWidget(m_empty);
}

void LoadStateView::buildFailure()
{
    if (m_failure)
        return;
    m_failure = new QWidget;
    m_failure->setObjectName(m_prefix + QStringLiteral("Failure"));
    auto *failureLayout = new QVBoxLayout(m_failure);
    failureLayout->addStretch(1);
    failureLayout->addWidget(stateIcon(QStringLiteral("error_outline"), colorScheme().error, m_failure));
    m_failureHeading = roleLabel(m_failureHeadingText, TextRole::Subtitle, m_failure);
    m_failureHeading->setObjectName(m_prefix + QStringLiteral("FailureHeading"));
    m_failureHeading->setAlignment(Qt::AlignCenter);
    m_failureHeading->setWordWrap(true);
    m_failureHeading->setVisible(!m_failureHeadingText.isEmpty());
    failureLayout->addWidget(m_failureHeading);
    m_failureLabel = centeredLine(m_prefix + QStringLiteral("FailureText"), m_failure);
    failureLayout->addWidget(m_failureLabel);
    m_retry = makeFilledButton(m_retryText.isEmpty() ? trContext(this, QStringLiteral("retry")) : m_retryText, m_failure,
                               QStringLiteral("refresh"));
    m_retry->setObjectName(m_prefix + QStringLiteral("Retry"));
    connect(m_retry, &QPushButton::clicked, this, &LoadStateView::retryRequested);
    failureLayout->addWidget(m_retry, 0, Qt::AlignCenter);
    failureLayout->addStretch(2);
    addWidget(m_failure);
}

void LoadStateView::showSkeleton() { setState(State::Skeleton); }

void LoadStateView::showContent() { setState(State::Content); }

void LoadStateView::showEmpty(const QString &text, const QString &actionText)
{
    buildEmpty();
    m_emptyLabel->setText(text.isEmpty() ? trContext(this, QStringLiteral("page_empty")) : text);
    setButtonText(m_emptyAction, actionText);
    m_emptyAction->setVisible(!actionText.isEmpty());
    setState(State::Empty);
}

void LoadStateView::showFailure(const QString &text)
{
    buildFailure();
    m_failureLabel->setText(text);
    setState(State::Failure);
}

void LoadStateView::setFailureHeading(const QString &heading)
{
    m_failureHeadingText = heading;
    if (!m_failureHeading)
        return;
    m_failureHeading->setText(heading);
    m_failureHeading->setVisible(!heading.isEmpty());
}

void LoadStateView::setRetryText(const QString &text)
{
    m_retryText = text;
    if (m_retry)
        setButtonText(m_retry, text.isEmpty() ? trContext(this, QStringLiteral("retry")) : text);
}

QString LoadStateView::emptyText() const { return m_state == State::Empty ? m_emptyLabel->text() : QString(); }

QString LoadStateView::failureText() const { return m_state == State::Failure ? m_failureLabel->text() : QString(); }

// A state's hint kept within the sizes it was given (a list set to the
// height of its rows asks for that height, whatever its own hint says).
static QSize withinGivenSize(const QWidget *shown, QSize hint)
{
    return hint.expandedTo(shown->minimumSize()).boundedTo(shown->maximumSize());
}

void LoadStateView::setFitsShownState(bool fits)
{
    m_fitsShownState = fits;
    updateGeometry();
}

QSize LoadStateView::sizeHint() const
{
    const QWidget *shown = currentWidget();
    if (!m_fitsShownState || !shown)
        return QStackedWidget::sizeHint();
    return withinGivenSize(shown, shown->sizeHint());
}

QSize LoadStateView::minimumSizeHint() const
{
    const QWidget *shown = currentWidget();
    if (!m_fitsShownState || !shown)
        return QStackedWidget::minimumSizeHint();
    return withinGivenSize(shown, shown->minimumSizeHint());
}

void LoadStateView::setState(State state)
{
    m_state = state;
    // The layout around asks again for the room of the state now shown.
    if (m_fitsShownState)
        updateGeometry();
    switch (state) {
    case State::Skeleton:
        setCurrentWidget(m_skeleton);
        break;
    case State::Content:
        setCurrentWidget(m_content);
        break;
    case State::Empty:
        setCurrentWidget(m_empty);
        break;
    case State::Failure:
        setCurrentWidget(m_failure);
        break;
    }
}

} // namespace kivo
