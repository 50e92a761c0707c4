/*
 * Runs the scanner page from opening to result. scanCode pushes the page on the stack and waits;
 * the page starts its code source when first shown. Camera detections and typed text meet in
 * detected, which asks decideScan and hands a usable code to act. That coroutine stops the source,
 * waits until it has stopped, then closes the page or opens the receipt link. Three flags keep the
 * order: m_started allows one start on show, m_handled lets one code through at a time, and
 * m_closed makes the result final.
 */
#include "ui/BarcodeScannerScreen.h"

#include "core/AppState.h"
#include "core/Logging.h"
#include "core/TextLookup.h"
#include "export/PlatformServices.h"
#include "ui/CameraCodeSource.h"
#include "ui/CodeScanSource.h"
#include "ui/ExportShare.h"
#include "ui/Icons.h"
#include "ui/PageStack.h"
#include "ui/ResultWaiter.h"
#include "ui/SnackBar.h"
#include "ui/Theme.h"
#include "ui/UserAction.h"
#include "ui/WindowServices.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace kivo {

namespace {

// The guide drawn over the preview (codes are read anywhere in the picture).
constexpr int kGuideWidth = 290;
constexpr int kGuideHeight = 180;
constexpr int kCaptionWidth = 560; // the caption's widest, in px
constexpr int kGuideBorder = 3;
constexpr int kGuideRadius = 16;

// The window's maker of code sources, installed by tests.
class CodeScanSourceMakerService : public QObject {
    Q_OBJECT
public:
    CodeScanSourceMakerService(CodeScanSourceMaker maker, QObject *parent) : QObject(parent), m_maker(std::move(maker)) {}
    // The source is handed over to the caller. A null result is allowed: makeCodeScanSource then
    // falls back to the camera.
    CodeScanSource *make() const { return m_maker(); }

private:
    CodeScanSourceMaker m_maker;
};

// The camera picture, scaled to cover the area, with the guide frame over it.
class CameraPreview : public QWidget {
public:
    explicit CameraPreview(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("scannerPreview"));
        // Qt does not clear the background of an opaque widget, so paintEvent has to fill the
        // whole area itself, also while there is no frame yet.
        setAttribute(Qt::WA_OpaquePaintEvent);
        // 180 + 40 = 220 px leaves 20 px above and below the centred guide at the smallest height.
        setMinimumHeight(kGuideHeight + 40);
    }
    void setFrame(const QImage &frame)
    {
        m_frame = frame;
        // The repaint is only scheduled, so when several frames arrive before it runs, just the
        // latest is drawn.
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), theme::cameraBackground);
        if (!m_frame.isNull()) {
            // The larger of the two scale factors wins. A 640x480 frame in a 400x600 area is
            // scaled by 1.25 to 800x600 and placed at x = -200, so 200 px are cut off at each side
            // and no bare strip remains.
            const QSize covered = m_frame.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
            const QRect target(QPoint((width() - covered.width()) / 2, (height() - covered.height()) / 2), covered);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(target, m_frame);
        }
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF guide((width() - kGuideWidth) / 2.0, (height() - kGuideHeight) / 2.0, kGuideWidth, kGuideHeight);
        painter.setPen(QPen(theme::scanGuide, kGuideBorder));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(guide, kGuideRadius, kGuideRadius);
    }

private:
    QImage m_frame;
};

// The dark translucent box behind the caption.
class CaptionBox : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme::cameraCaptionSurface);
        painter.drawRoundedRect(QRectF(rect()), 12, 12);
    }
};

QToolButton *barButton(const QString &name, const QString &icon, const QString &tip, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setIcon(materialIcon(icon, theme::onCamera, 24));
    button->setIconSize(QSize(24, 24));
    button->setAutoRaise(true);
    button->setToolTip(tip);
    // The button shows only an icon, so the tip is also the name a screen reader speaks.
    button->setAccessibleName(tip);
    return button;
}

} // namespace

void installCodeScanSourceMaker(QWidget *window, CodeScanSourceMaker maker)
{
    if (!window)
        return;
    // The earlier maker is deleted at once rather than later, so a lookup right after this call
    // cannot find it. The new one is the window's child and goes with it.
    if (auto *old = window->findChild<CodeScanSourceMakerService *>(QString(), Qt::FindDirectChildrenOnly))
        delete old;
    new CodeScanSourceMakerService(std::move(maker), window);
}

CodeScanSource *makeCodeScanSource(const QWidget *context)
{
    if (const auto *service = findWindowService<CodeScanSourceMakerService>(context)) {
        if (CodeScanSource *source = service->make())
            return source;
    }
    // The source has no parent yet; the caller owns it until a page takes it over.
    return new CameraCodeSource;
}

BarcodeScannerScreen *barcodeScannerPageBuilder(AppState &state, const QWidget *context, ScanPurpose purpose)
{
    return new BarcodeScannerScreen(state, makeCodeScanSource(context), nullptr, purpose);
}

QCoro::Task<std::optional<QString>> scanCode(AppState &state, QWidget *context, ScanPurpose purpose)
{
    PageStack *stack = context ? PageStack::of(context) : nullptr;
    if (!stack) {
        qCWarning(lcUi) << "The scanner was asked for outside a page stack; nothing opened.";
        co_return std::nullopt;
    }
    // Nothing after this wait uses the context or the state, so the coroutine does not depend on
    // the calling page still being there.
    const QVariant result = co_await stack->push(barcodeScannerPageBuilder(state, context, purpose));
    // Back and an opened receipt both finish with an empty QVariant, which has no type; a read
    // code arrives as a QString. The type therefore tells the two apart.
    if (result.typeId() != QMetaType::QString)
        co_return std::nullopt;
    co_return result.toString();
}

// The top bar: Back, the title, the torch and the camera switch.
QWidget *BarcodeScannerScreen::buildBar(bool invitation)
{
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("scannerBar"));
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(4, 4, 8, 4);
    barLayout->setSpacing(4);
    QToolButton *back = barButton(QStringLiteral("scannerBackButton"), QStringLiteral("arrow_back"),
                                  kivo::tr(m_state, QStringLiteral("back")), bar);
    connect(back, &QToolButton::clicked, this, &BarcodeScannerScreen::goBack);
    barLayout->addWidget(back);
    QLabel *title = roleLabel(kivo::tr(m_state, invitation ? QStringLiteral("scan_team_invitation")
                                                           : QStringLiteral("scan_product_or_receipt")),
                              TextRole::Title, bar,
                              theme::onCamera);
    title->setObjectName(QStringLiteral("scannerTitle"));
    barLayout->addWidget(title, 1);
    m_torch = barButton(QStringLiteral("scannerTorchButton"), QStringLiteral("flash_on"),
                        kivo::tr(m_state, QStringLiteral("flashlight")), bar);
    m_torch->setCheckable(true);
    connect(m_torch, &QToolButton::toggled, this, [this](bool on) {
        m_source->setTorchOn(on);
        // The icon shows what the next press does: "off" while the torch is lit.
        m_torch->setIcon(materialIcon(on ? QStringLiteral("flash_off") : QStringLiteral("flash_on"), theme::onCamera, 24));
    });
    barLayout->addWidget(m_torch);
    m_switch = barButton(QStringLiteral("scannerSwitchCameraButton"), QStringLiteral("switch_camera"),
                         kivo::tr(m_state, QStringLiteral("switch_camera")), bar);
    connect(m_switch, &QToolButton::clicked, this, [this] { m_source->switchCamera(); });
    barLayout->addWidget(m_switch);
    return bar;
}

// The camera's picture with its caption (or the note that there is no camera).
QWidget *BarcodeScannerScreen::buildPreview(bool invitation)
{
    auto *preview = new CameraPreview(this);
    m_preview = preview;
    auto *over = new QVBoxLayout(preview);
    over->setContentsMargins(16, 16, 16, 16);
    over->addStretch(1);
    if (!m_source->hasCamera()) {
        QLabel *note = roleLabel(kivo::tr(m_state, QStringLiteral("no_camera_found_type_the_code_below")), TextRole::Body,
                                 preview, theme::onCamera);
        note->setObjectName(QStringLiteral("scannerNoCameraNote"));
        note->setAlignment(Qt::AlignCenter);
        note->setWordWrap(true);
        over->addWidget(note);
        // Together with the stretch above, this centres the note in the room left over the
        // caption. With a camera there is a single stretch, which pushes the caption to the
        // bottom.
        over->addStretch(1);
    }
    auto *captionBox = new CaptionBox(preview);
    auto *captionLayout = new QVBoxLayout(captionBox);
    captionLayout->setContentsMargins(14, 10, 14, 10);
    QLabel *caption = roleLabel(
        kivo::tr(m_state, invitation ? QStringLiteral("scan_the_team_invitation_qr_code_the_business_owner_shows_you")
                                     : QStringLiteral("scan_a_product_barcode_or_qr_code_receipt_qr_codes_open_in_your_browser_automatically")),
        TextRole::Body, captionBox, theme::onCamera);
    caption->setObjectName(QStringLiteral("scannerCaption"));
    caption->setAlignment(Qt::AlignCenter);
    caption->setWordWrap(true);
    captionLayout->addWidget(caption);
    // Centred between two stretches rather than by alignment: a box placed
    // by alignment is measured for the whole width and drawn narrower, and
    // its wrapped lines were cut. It grows up to a reading width.
    captionBox->setMaximumWidth(kCaptionWidth);
    captionBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *captionRow = new QHBoxLayout;
    captionRow->addStretch(1);
    // The weight of 100 against 1 and 1 gives the box nearly the whole row until its maximum stops
    // it. In a 1000 px row it stays at 560 and the stretches share the other 440, about 220 on
    // each side.
    captionRow->addWidget(captionBox, 100);
    captionRow->addStretch(1);
    over->addLayout(captionRow);
    // The preview is the connection's context, so frames stop reaching the lambda once the preview
    // is destroyed.
    connect(m_source, &CodeScanSource::frameReady, preview, [preview](const QImage &frame) { preview->setFrame(frame); });
    return preview;
}

// The field for a code typed by hand, and its button.
QWidget *BarcodeScannerScreen::buildTypedEntry()
{
    auto *typed = new QWidget(this);
    auto *typedLayout = new QHBoxLayout(typed);
    typedLayout->setContentsMargins(16, 8, 16, 12);
    m_manual = new QLineEdit(typed);
    m_manual->setObjectName(QStringLiteral("scannerManualField"));
    m_manual->setPlaceholderText(kivo::tr(m_state, QStringLiteral("type_a_code_or_capture_it_with_camera")));
    m_manual->setClearButtonEnabled(true);
    connect(m_manual, &QLineEdit::returnPressed, this, &BarcodeScannerScreen::submitTyped);
    typedLayout->addWidget(m_manual, 1);
    QPushButton *use = makeFilledButton(kivo::tr(m_state, QStringLiteral("ok")), typed);
    use->setObjectName(QStringLiteral("scannerManualButton"));
    connect(use, &QPushButton::clicked, this, &BarcodeScannerScreen::submitTyped);
    typedLayout->addWidget(use);
    return typed;
}

BarcodeScannerScreen::BarcodeScannerScreen(AppState &state, CodeScanSource *source, QWidget *parent, ScanPurpose purpose)
    : QWidget(parent), m_state(state), m_source(source)
{
    const bool invitation = purpose == ScanPurpose::TeamInvitation;
    setObjectName(QStringLiteral("barcodeScannerScreen"));
    // The source must not be null: it is used from here on without a check, also by the build
    // methods below.
    m_source->setParent(this);
    setAutoFillBackground(true);
    QPalette dark = palette();
    dark.setColor(QPalette::Window, theme::cameraBackground);
    setPalette(dark);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    layout->addWidget(buildBar(invitation));
    layout->addWidget(buildPreview(invitation), 1);
    layout->addWidget(buildTypedEntry());

    connect(m_source, &CodeScanSource::detected, this, &BarcodeScannerScreen::detected);
    connect(m_source, &CodeScanSource::capabilitiesChanged, this, &BarcodeScannerScreen::refreshActions);
    // The first state is read directly, since the signal reports only later changes. It has to
    // come after buildBar, which makes the torch and switch buttons.
    refreshActions();
}

BarcodeScannerScreen::~BarcodeScannerScreen()
{
    // A stop still awaited ends here; its coroutine finds the page gone.
    ResultWaiter::finishLater(m_stopWaiter);
    // The camera is released with the page, before the page's parts go.
    disconnect(m_source, nullptr, this, nullptr);
    // Left to QWidget's destructor, the source would be deleted only after this class's members
    // were gone. The connections are cut first so that a signal sent during its deletion does not
    // call into a page being destroyed.
    delete m_source;
    m_source = nullptr;
}

void BarcodeScannerScreen::refreshActions()
{
    // The torch only where the camera has one; switching only between cameras.
    m_torch->setVisible(m_source->hasCamera() && m_source->torchSupported());
    {
        // Without the blocker, setChecked would emit toggled, and the state just read from the
        // source would be sent back to it as a command.
        const QSignalBlocker quiet(m_torch);
        m_torch->setChecked(m_source->torchOn());
    }
    m_switch->setVisible(m_source->hasCamera());
    // With a single camera the button stays visible but disabled.
    m_switch->setEnabled(m_source->cameraCount() > 1);
}

void BarcodeScannerScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A page can be shown more than once, for example after being hidden; the source is started
    // here only the first time. The restart after a link that did not open is done in act.
    if (!m_started && !m_handled && !m_closed) {
        m_started = true;
        m_source->start();
    }
}

void BarcodeScannerScreen::submitTyped()
{
    QList<ScannedCode> capture;
    // Typed text takes the place of the raw text, so it follows the same rules as a scan: a typed
    // receipt link opens the browser, and blank text is ignored and leaves the page open.
    capture.append(ScannedCode{m_manual->text(), QString()});
    detected(capture);
}

void BarcodeScannerScreen::detected(const QList<ScannedCode> &capture)
{
    if (m_handled || m_closed)
        return;
    const ScanDecision decision = decideScan(capture, m_state.apiBaseUrlProvider.defaultUrl());
    if (decision.action == ScanDecision::Action::Ignore)
        return;
    // Set only after the Ignore check, so an unusable code leaves scanning open, and before act
    // runs, so a further detection during its wait is dropped.
    m_handled = true;
    runAction(this, act(decision));
}

// The decision is taken by value because the coroutine goes on after detected has returned and its
// local decision is gone.
QCoro::Task<void> BarcodeScannerScreen::act(ScanDecision decision)
{
    const ScreenGuard::Ticket ticket = m_guard.ticket();
    // The camera stops before anything else happens; detections that come
    // while it stops find the page handled.
    auto waiter = ResultWaiter::create();
    // Kept in a member as well, so the destructor can end the wait if the page goes first.
    m_stopWaiter = waiter;
    // Connected before stop() is called, so the signal is not missed if it is emitted from within
    // that call. The lambda holds a plain pointer, which is enough because the waiter is also the
    // connection's context and its end removes the connection.
    connect(m_source, &CodeScanSource::stopped, waiter.get(), [w = waiter.get()] { w->finish(QVariant()); });
    m_source->stop();
    co_await awaitResult(waiter);
    // The ticket has to be tested first: m_closed is a member and may be read only while the page
    // exists.
    if (!ticket || m_closed)
        co_return; // closed meanwhile: the code goes nowhere
    m_stopWaiter.reset();

    if (decision.action == ScanDecision::Action::OpenLink) {
        if (ExportShareHost::of(this).platform().openUrl(decision.link)) {
            finishWith(QVariant());
            co_return;
        }
        // Cleared before the source starts again, otherwise the next detection would be dropped as
        // already handled. The page stays open for another code.
        m_handled = false;
        m_source->start();
        showSnackBar(this, kivo::tr(m_state, QStringLiteral("could_not_open_the_receipt_link_in_this_browser")), 4000);
        co_return;
    }
    finishWith(decision.text);
}

void BarcodeScannerScreen::goBack()
{
    // The stop is not awaited here. If act is still waiting for it, it finds m_closed set and
    // drops its code.
    m_source->stop();
    finishWith(QVariant());
}

void BarcodeScannerScreen::finishWith(const QVariant &result)
{
    if (m_closed)
        return;
    // Set before the signal, so a listener that leads back here cannot close the page twice. A
    // listener must not delete the page directly, since it is still used below to find its stack.
    m_closed = true;
    Q_EMIT finished(result);
    if (PageStack *stack = PageStack::of(this))
        stack->closePage(this, result);
}

} // namespace kivo

#include "BarcodeScannerScreen.moc"
