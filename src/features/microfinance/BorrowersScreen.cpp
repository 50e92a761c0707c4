#include "features/microfinance/BorrowersScreen.h"

#include "ui/LendingWidgets.h"
#include "ui/LoanPayments.h"
#include "core/LoanRules.h"
#include "features/microfinance/BorrowerForm.h"

#include "core/AppState.h"
#include "core/Approvals.h"
#include "core/Clock.h"
#include "core/Json.h"
#include "core/Logging.h"
#include "core/TextLookup.h"
#include "net/ApiPaths.h"
#include "net/ConnectionFailure.h"
#include "net/HttpClient.h"
#include "core/LoanArithmetic.h"
#include "sync/LoanDeviceKeep.h"
#include "sync/OfflineKit.h"
#include "ui/AppComponents.h"
#include "ui/Icons.h"
#include "ui/RecordList.h"
#include "ui/SnackBar.h"
#include "ui/Theme.h"
#include "ui/UserAction.h"

#include <QApplication>
#include <QComboBox>
#include <QCoroSignal>
#include <QDialog>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>
#include <functional>

namespace kivo {

namespace {

const QString kAllBranches = QStringLiteral("all");
const QString kIndex = QStringLiteral("index");

constexpr int kAvatarRadius = 24;
constexpr int kTitleHeight = 22;
constexpr int kLineHeight = 18;
constexpr int kTrailingSize = 36;

QFont sizedFont(const QFont &base, int pixels, QFont::Weight weight = QFont::Normal)
{
    QFont font = base;
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

// A result of one of the load's reads, kept until all four have finished.
template<typename T>
struct ReadOutcome {
    T value{};
    std::exception_ptr failure;
};

template<typename T>
QCoro::Task<ReadOutcome<T>> caught(QCoro::Task<T> read)
{
    ReadOutcome<T> outcome;
    try {
        outcome.value = co_await std::move(read);
    } catch (...) {
        outcome.failure = std::current_exception();
    }
    co_return outcome;
}

// The loan settings as a map. A failed read counts as no settings (no late
// fine): the register must work without them.
QCoro::Task<QJsonObject> readLoanSettings(AppState &state)
{
    try {
        const ApiResponse answer = co_await state.api().get(kLoanSettingsPath);
        co_return answer.data.toObject();
    } catch (...) {
        qCInfo(lcUi).noquote() << "Borrowers: the loan settings could not be read:" << apiFailureDetail(std::current_exception());
    }
    co_return QJsonObject();
}

// A modal "saving" notice that only the code closes, once.
class SavingDialog final : public QDialog {
public:
    SavingDialog(const QString &text, QWidget *parent) : QDialog(parent)
    {
        setObjectName(QStringLiteral("borrowerSavingDialog"));
        setModal(true);
        auto *layout = new QHBoxLayout(this);
        auto *spinner = new QProgressBar(this);
        spinner->setRange(0, 0);
        spinner->setTextVisible(false);
        spinner->setFixedWidth(48);
        layout->addWidget(spinner);
        auto *label = roleLabel(text, TextRole::Body, this);
        label->setObjectName(QStringLiteral("borrowerSavingText"));
        layout->addWidget(label, 1);
    }
    void reject() override {} // neither Escape nor a tap outside closes it
    void dismiss()
    {
        hide();
        deleteLater();
    }
};

} // namespace

// Paints one borrower row: avatar (photo or letter), name, subtitle lines,
// and at the end a warning icon (overdue) or an edit button.
class BorrowerTileDelegate final : public QStyledItemDelegate {
public:
    using PhotoLookup = std::function<QPixmap(const QString &)>;
    using EditHandler = std::function<void(int)>;

    BorrowerTileDelegate(PhotoLookup photos, EditHandler onEdit, QObject *parent)
        : QStyledItemDelegate(parent), m_photos(std::move(photos)), m_onEdit(std::move(onEdit))
    {
    }

    static QRect trailingRect(const QRect &itemRect, bool rightToLeft)
    {
        const QRect card = itemRect.adjusted(12, 4, -12, -4);
        const int x = rightToLeft ? card.left() + 8 : card.right() - 8 - kTrailingSize;
        return QRect(x, card.center().y() - kTrailingSize / 2, kTrailingSize, kTrailingSize);
    }

    bool takeButtonHit()
    {
        const bool hit = m_buttonHit;
        m_buttonHit = false;
        return hit;
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QJsonObject row = index.data(RecordListModel::RecordRole).toJsonObject();
        const int lines = int(row.value(QStringLiteral("lines")).toArray().size());
        const int height = std::max(kTitleHeight + lines * kLineHeight, 2 * kAvatarRadius) + 8 + 20;
        return QSize(option.rect.width() > 0 ? option.rect.width() : 360, height);
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QJsonObject row = index.data(RecordListModel::RecordRole).toJsonObject();
        const bool overdue = row.value(QStringLiteral("overdue")).toBool();
        const ColorScheme &scheme = colorScheme();
        const bool rtl = option.direction == Qt::RightToLeft;
        const qreal ratio = painter->device()->devicePixelRatioF();
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(option.rect).adjusted(12, 4, -12, -4);
        QPainterPath card;
        card.addRoundedRect(box, theme::listTileRadius, theme::listTileRadius);
        QColor fill = overdue ? withOpacity(scheme.error, 0.09) : scheme.surface;
        if (option.state & QStyle::State_MouseOver)
            fill = overdue ? withOpacity(scheme.error, 0.13) : withOpacity(scheme.primary, 0.04);
        painter->fillPath(card, fill);
        painter->setPen(QPen(theme::cardBorder, 1));
        painter->drawPath(card);

        // Avatar.
        const qreal avatarX = rtl ? box.right() - 12 - 2 * kAvatarRadius : box.left() + 12;
        const QRectF avatar(avatarX, box.top() + 10, 2 * kAvatarRadius, 2 * kAvatarRadius);
        const QPixmap photo = m_photos(row.value(QStringLiteral("id")).toString());
        if (!photo.isNull()) {
            QPainterPath circle;
            circle.addEllipse(avatar);
            painter->save();
            painter->setClipPath(circle);
            const QPixmap scaled = photo.scaled((avatar.size() * ratio).toSize(), Qt::KeepAspectRatioByExpanding,
                                                Qt::SmoothTransformation);
            const QRectF source(QPointF((scaled.width() - avatar.width() * ratio) / 2, (scaled.height() - avatar.height() * ratio) / 2),
                                avatar.size() * ratio);
            painter->drawPixmap(avatar, scaled, source);
            painter->restore();
        } else {
            painter->setPen(Qt::NoPen);
            painter->setBrush(overdue ? withOpacity(scheme.error, 0.14) : withOpacity(scheme.primary, 0.14));
            painter->drawEllipse(avatar);
            painter->setFont(sizedFont(option.font, 18, QFont::Bold));
            painter->setPen(overdue ? scheme.error : scheme.primary);
            painter->drawText(avatar, Qt::AlignCenter, row.value(QStringLiteral("letter")).toString());
        }

        // Trailing: a warning (no action) or the edit button.
        const QRect trailing = trailingRect(option.rect, rtl);
        const QString icon = overdue ? QStringLiteral("warning") : QStringLiteral("edit");
        const QColor iconColor = overdue ? scheme.error : theme::accentText;
        painter->drawPixmap(QPointF(trailing.center().x() - 11, trailing.center().y() - 11),
                            materialIconPixmap(icon, 22, iconColor, ratio));

        // Title and lines.
        const qreal start = rtl ? trailing.right() + 8 : avatar.right() + 12;
        const qreal end = rtl ? avatar.left() - 12 : trailing.left() - 8;
        qreal width = std::max<qreal>(0, end - start);
        const bool pending = row.value(QStringLiteral("pending")).toBool();
        if (pending)
            width = std::max<qreal>(0, width - 22);
        const Qt::Alignment align = (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
        qreal y = box.top() + 10;
        const QFont title = sizedFont(option.font, 15, QFont::DemiBold);
        painter->setFont(title);
        painter->setPen(scheme.onSurface);
        painter->drawText(QRectF(start, y, width, kTitleHeight), align,
                          QFontMetrics(title).elidedText(row.value(QStringLiteral("name")).toString(), Qt::ElideRight, int(width)));
        y += kTitleHeight;
        const QFont line = sizedFont(option.font, 12);
        const QFontMetrics lineMetrics(line);
        painter->setFont(line);
        painter->setPen(scheme.resolvedOnSurfaceVariant());
        for (const QJsonValue &text : row.value(QStringLiteral("lines")).toArray()) {
            painter->drawText(QRectF(start, y, width, kLineHeight), align,
                              lineMetrics.elidedText(text.toString(), Qt::ElideRight, int(width)));
            y += kLineHeight;
        }
        if (pending) {
            const QPixmap upload = materialIconPixmap(QStringLiteral("cloud_upload"), 18, scheme.resolvedOnSurfaceVariant(), ratio);
            painter->drawPixmap(QPointF(rtl ? start - 22 : start + width + 4, box.top() + 12), upload);
        }
        painter->restore();
    }

protected:
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override
    {
        if (event->type() == QEvent::MouseButtonRelease) {
            const auto *mouse = static_cast<QMouseEvent *>(event);
            const QJsonObject row = index.data(RecordListModel::RecordRole).toJsonObject();
            const QRect trailing = trailingRect(option.rect, option.direction == Qt::RightToLeft);
            if (mouse->button() == Qt::LeftButton && !row.value(QStringLiteral("overdue")).toBool() &&
                trailing.contains(mouse->position().toPoint())) {
                m_buttonHit = true;
                // The view's clicked signal follows this event; the flag lasts until then.
                QTimer::singleShot(0, this, [this] { m_buttonHit = false; });
                const int at = row.value(kIndex).toInt();
                QTimer::singleShot(0, this, [this, at] { m_onEdit(at); });
                return true;
            }
        }
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    }

private:
    PhotoLookup m_photos;
    EditHandler m_onEdit;
    bool m_buttonHit = false;
};

QCoro::Task<std::optional<QByteArray>> loadBorrowerPhoto(AppState &state, QString borrowerId,
                                                         std::optional<QString> photoBase64)
{
    if (photoBase64 && !photoBase64->isEmpty()) {
        const auto decoded = QByteArray::fromBase64Encoding(photoBase64->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (decoded)
            co_return decoded.decoded;
    }
    try {
        RequestOptions options;
        options.rawBytes = true;
        const QueryParams none;
        const QString path = borrowerPhotoPath(borrowerId);
        const ApiResponse answer = co_await state.api().get(path, none, options);
        if (answer.raw.isEmpty())
            co_return std::nullopt;
        co_return answer.raw;
    } catch (...) {
        // The avatar keeps the initial letter.
    }
    co_return std::nullopt;
}

BorrowersScreen::BorrowersScreen(AppState &state, QWidget *parent) : ShellPage(state, parent)
{
    setObjectName(QStringLiteral("BorrowersScreen"));
    QVBoxLayout *layout = contentLayout();
    layout->setContentsMargins(0, 4, 0, 0);
    layout->setSpacing(6);

    auto *header = new QWidget(contentArea());
    auto *headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(16, 0, 16, 0);
    headerLayout->addWidget(roleLabel(QStringLiteral("All borrowers"), TextRole::Title, header));
    auto *help = roleLabel(kivo::tr(state, QStringLiteral("microfinance_borrowers_help")), TextRole::Body, header);
    help->setWordWrap(true);
    headerLayout->addWidget(help);
    auto *branchRow = new QHBoxLayout;
    branchRow->addWidget(new IconLabel(QStringLiteral("location_on"), 18, theme::accentText, header));
    branchRow->addWidget(roleLabel(kivo::tr(state, QStringLiteral("branch")), TextRole::Body, header));
    m_branch = new QComboBox(header);
    m_branch->setObjectName(QStringLiteral("borrowerBranchSelector"));
    branchRow->addWidget(m_branch, 1);
    headerLayout->addLayout(branchRow);
    layout->addWidget(header);
    connect(m_branch, &QComboBox::activated, this, [this](int index) {
        const QString value = m_branch->itemData(index).toString();
        setSelectedLocationId(value == kAllBranches ? std::nullopt : std::optional<QString>(value));
    });

    m_noBorrowers = roleLabel(kivo::tr(state, QStringLiteral("no_borrowers_yet")), TextRole::Body, contentArea());
    m_noBorrowers->setObjectName(QStringLiteral("noBorrowersText"));
    m_noBorrowers->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_noBorrowers->setContentsMargins(16, 80, 16, 0);
    m_noBorrowers->setWordWrap(true);
    m_noBorrowers->hide();
    layout->addWidget(m_noBorrowers);

    m_model = new RecordListModel(
        [](const QJsonObject &row) {
            RecordTile tile;
            tile.title = row.value(QStringLiteral("name")).toString();
            QStringList lines;
            for (const QJsonValue &line : row.value(QStringLiteral("lines")).toArray())
                lines << line.toString();
            tile.subtitle = lines.join(QLatin1Char('\n'));
            tile.pending = row.value(QStringLiteral("pending")).toBool();
            return tile;
        },
        this);
    m_delegate = new BorrowerTileDelegate([this](const QString &id) { return photoOf(id); },
                                          [this](int at) {
                                              if (at >= 0 && at < m_rows.size())
                                                  runAction(this, editBorrower(m_rows.at(at).borrower));
                                          },
                                          this);
    m_list = new QListView(contentArea());
    m_list->setObjectName(QStringLiteral("borrowerRows"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(m_delegate);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setMouseTracking(true);
    m_list->viewport()->setAutoFillBackground(false);
    layout->addWidget(m_list, 1);
    const auto open = [this](const QModelIndex &index) {
        if (m_delegate->takeButtonHit())
            return;
        openRow(index.data(RecordListModel::RecordRole).toJsonObject().value(kIndex).toInt());
    };
    connect(m_list, &QListView::clicked, this, open);
    connect(m_list, &QListView::activated, this, open);

    m_register = makeFilledButton(kivo::tr(state, QStringLiteral("register_borrower")), this, QStringLiteral("person_add"));
    m_register->setObjectName(QStringLiteral("registerBorrowerButton"));
    connect(m_register, &QPushButton::clicked, this, [this] { runAction(this, addBorrower()); });
    addToolbarWidget(m_register);

    watchRevision(state.syncRevisionProvider);
    connect(&state.currencyProvider, &CurrencyController::changed, this, [this] { showRows(); });
}

std::optional<QString> BorrowersScreen::selectedLocationId() const
{
    return appState().financeBranchFilterProvider.get();
}

void BorrowersScreen::setSelectedLocationId(const std::optional<QString> &branchId)
{
    appState().financeBranchFilterProvider.set(branchId);
    showRows();
}

std::optional<QByteArray> BorrowersScreen::loadedPhoto(const QString &borrowerId) const
{
    return m_photos.value(borrowerId);
}

QPixmap BorrowersScreen::photoOf(const QString &borrowerId) const { return m_photoPixmaps.value(borrowerId); }

QCoro::Task<void> BorrowersScreen::load()
{
    const ScreenGuard::Ticket ticket = loadTicket();
    AppState &state = appState();
    // The four reads run at once; each is awaited to its end.
    QCoro::Task<ReadOutcome<QList<QJsonObject>>> borrowersRead = caught(loadOfflineList(state, kBorrowersPath));
    QCoro::Task<ReadOutcome<QList<QJsonObject>>> loansRead = caught(loadOfflineList(state, kLoansPath));
    QCoro::Task<ReadOutcome<QJsonObject>> settingsRead = caught(readLoanSettings(state));
    QCoro::Task<ReadOutcome<QList<QJsonObject>>> locationsRead = caught(loadOfflineList(state, kFinanceLocationsPath));
    const ReadOutcome<QList<QJsonObject>> borrowers = co_await std::move(borrowersRead);
    const ReadOutcome<QList<QJsonObject>> loans = co_await std::move(loansRead);
    const ReadOutcome<QJsonObject> settings = co_await std::move(settingsRead);
    const ReadOutcome<QList<QJsonObject>> locations = co_await std::move(locationsRead);
    if (!ticket)
        co_return;
    for (const std::exception_ptr &failure : {borrowers.failure, loans.failure, locations.failure}) {
        if (failure)
            std::rethrow_exception(failure);
    }
    m_borrowers = borrowers.value;
    m_loans = BorrowerLoanIndex(loans.value);
    m_locations = locations.value;
    m_rate = latePenaltyRate(settings.value);
    m_loaded = true;
    showBranches();
    showRows();
    startPhotoLoads();
}

void BorrowersScreen::showBranches()
{
    m_branch->clear();
    m_branch->addItem(kivo::tr(appState(), QStringLiteral("all_branches")), kAllBranches);
    for (const QJsonObject &location : m_locations)
        m_branch->addItem(valueText(location.value(QStringLiteral("name"))), loanValueText(location.value(QStringLiteral("id"))));
}

void BorrowersScreen::showRows()
{
    const std::optional<QString> branch = selectedLocationId();
    const int at = m_branch->findData(branch ? *branch : kAllBranches);
    m_branch->setCurrentIndex(at >= 0 ? at : 0);
    BorrowerRowsInput input;
    input.borrowers = &m_borrowers;
    input.loans = &m_loans;
    input.locations = &m_locations;
    input.rate = m_rate;
    input.branchId = branch;
    input.currency = appState().currencyProvider.code();
    input.today = appState().clock().now().date();
    m_rows = borrowerRows(input);
    QList<QJsonObject> shown;
    shown.reserve(m_rows.size());
    for (int i = 0; i < m_rows.size(); ++i) {
        const BorrowerRow &row = m_rows.at(i);
        QJsonObject item;
        item.insert(kIndex, i);
        item.insert(QStringLiteral("id"), valueText(row.borrower.value(QStringLiteral("id"))));
        item.insert(QStringLiteral("name"), valueText(row.borrower.value(QStringLiteral("name"))));
        item.insert(QStringLiteral("letter"), row.letter);
        item.insert(QStringLiteral("lines"), QJsonArray::fromStringList(row.lines));
        item.insert(QStringLiteral("overdue"), row.overdue);
        item.insert(QStringLiteral("pending"), jsonBool(row.borrower, QStringLiteral("pending_offline")));
        shown.append(item);
    }
    m_model->setRows(shown);
    m_noBorrowers->setVisible(m_loaded && m_rows.isEmpty());
    m_list->setVisible(!m_rows.isEmpty());
    startPhotoLoads();
}

void BorrowersScreen::startPhotoLoads()
{
    for (const BorrowerRow &row : std::as_const(m_rows)) {
        const QJsonValue hasPhoto = row.borrower.value(QStringLiteral("has_photo"));
        if (!hasPhoto.isBool() || !hasPhoto.toBool())
            continue;
        const QString id = valueText(row.borrower.value(QStringLiteral("id")));
        if (m_photos.contains(id))
            continue;
        m_photos.insert(id, std::nullopt);
        const QJsonValue base64 = row.borrower.value(QStringLiteral("photo_data_base64"));
        const std::optional<QString> data = base64.isString() ? std::optional<QString>(base64.toString()) : std::nullopt;
        runInBackground(this, fetchPhoto(id, data), "borrower photo");
    }
}

QCoro::Task<void> BorrowersScreen::fetchPhoto(QString borrowerId, std::optional<QString> photoBase64)
{
    const ScreenGuard::Ticket ticket = pageTicket();
    QCoro::Task<std::optional<QByteArray>> loading = loadBorrowerPhoto(appState(), borrowerId, photoBase64);
    const std::optional<QByteArray> photo = co_await std::move(loading);
    if (!ticket || !photo)
        co_return;
    m_photos.insert(borrowerId, photo);
    const QImage image = QImage::fromData(*photo);
    if (!image.isNull())
        m_photoPixmaps.insert(borrowerId, QPixmap::fromImage(image));
    m_list->viewport()->update();
}

void BorrowersScreen::openRow(int row)
{
    if (row < 0 || row >= m_rows.size())
        return;
    const BorrowerRow &chosen = m_rows.at(row);
    if (!chosen.openLoans.isEmpty()) {
        runAction(this, showBorrowerPaymentHistorySheet(this, appState(), valueText(chosen.borrower.value(QStringLiteral("name"))),
                                                        chosen.openLoans));
    } else {
        runAction(this, editBorrower(chosen.borrower));
    }
}

QCoro::Task<void> BorrowersScreen::addBorrower()
{
    const ScreenGuard::Ticket ticket = pageTicket();
    if (isLoading()) {
        co_await qCoro(this, &ShellPage::loadFinished);
        if (!ticket)
            co_return;
    }
    if (m_locations.isEmpty()) {
        showSnackBar(this, QStringLiteral("Add a branch before registering a borrower."), 4000);
        co_return;
    }
    const std::optional<QString> branch = co_await pickBranch();
    if (!branch || !ticket)
        co_return;
    setSelectedLocationId(branch);
    QCoro::Task<void> registering = registerBorrower(*branch);
    co_await std::move(registering);
}

QCoro::Task<std::optional<QString>> BorrowersScreen::pickBranch()
{
    AppState &state = appState();
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *row = new QHBoxLayout;
    row->addWidget(new IconLabel(QStringLiteral("location_on"), 22, theme::accentText, content));
    auto *picker = new QComboBox;
    picker->setObjectName(QStringLiteral("borrowerBranchPicker"));
    for (const QJsonObject &location : std::as_const(m_locations))
        picker->addItem(valueText(location.value(QStringLiteral("name"))), loanValueText(location.value(QStringLiteral("id"))));
    const std::optional<QString> current = selectedLocationId();
    picker->setCurrentIndex(current ? picker->findData(*current) : -1);
    FieldDecoration decoration;
    decoration.helper = QStringLiteral("Every borrower must belong to a branch.");
    row->addWidget(new AppDecoratedField(picker, QStringLiteral("Branch *"), decoration), 1);
    layout->addLayout(row);

    auto *dialog = new AppFormDialog(QStringLiteral("Select borrower branch"), QStringLiteral("location_on"), content, this);
    dialog->setObjectName(QStringLiteral("borrowerBranchDialog"));
    dialog->addCancelAction(kivo::tr(state, QStringLiteral("cancel")))->setObjectName(QStringLiteral("branchCancelButton"));
    QPushButton *proceed = dialog->addConfirmAction(QStringLiteral("Continue"));
    proceed->setObjectName(QStringLiteral("branchContinueButton"));
    proceed->setEnabled(picker->currentIndex() >= 0);
    connect(picker, &QComboBox::currentIndexChanged, proceed, [proceed](int index) { proceed->setEnabled(index >= 0); });
    connect(proceed, &QPushButton::clicked, dialog, [dialog, picker] {
        if (picker->currentIndex() >= 0)
            dialog->finish(picker->currentData().toString());
    });
    const QVariant chosen = co_await dialog->run();
    if (!chosen.isValid() || chosen.toString().isEmpty())
        co_return std::nullopt;
    co_return chosen.toString();
}

QCoro::Task<void> BorrowersScreen::registerBorrower(QString branchId)
{
    const ScreenGuard::Ticket ticket = pageTicket();
    AppState &state = appState();
    const QString registerKey = QStringLiteral("register_borrower");
    QCoro::Task<std::optional<BorrowerFormResult>> asking =
        showBorrowerFormDialog(this, state, registerKey, registerKey, std::nullopt);
    const std::optional<BorrowerFormResult> form = co_await std::move(asking);
    if (!form || !ticket)
        co_return;

    const QJsonObject body = borrowerBodyWithLocation(*form, branchId);
    ConfirmedWrite write;
    // One name for this registration: sent as the Idempotency-Key, and the
    // queued operation's id when it falls back to the queue.
    write.operationId = newOperationId();
    write.path = kBorrowerRegistrationPath;
    write.body = ApiBody::multipart(borrowerRegistrationForm(body, *form));
    LendingKeep kept;
    kept.entityType = QStringLiteral("borrower");
    kept.entityId = offlineBorrowerId(write.operationId);
    kept.payload = offlineBorrowerPayload(body, *form);
    kept.listItems = {{kBorrowersPath, offlineBorrowerRow(body, *form, kept.entityId)}};
    // Kept and queued even when the screen has closed meanwhile.
    write.keep = [kept](DeviceKeep &keep) { return keepLendingWrite(keep, kept); };
    write.afterSent = [](AppState &app, const SessionScope &scope, const ApiResponse &answer) {
        if (answer.data.isObject())
            keepFinanceListItems(app, scope, {{kBorrowersPath, answer.data.toObject()}});
    };

    // One confirmation, one registration: the button waits and the saving
    // notice stays until the write has ended.
    const BusyButton busy(m_register);
    QPointer<SavingDialog> progress = new SavingDialog(kivo::tr(state, QStringLiteral("saving_borrower_photo")), this);
    progress->open();
    QCoro::Task<WriteOutcome> writing = state.writes().run(std::move(write), watchedBy(ticket));
    const WriteOutcome outcome = co_await std::move(writing);
    if (progress)
        progress->dismiss();
    if (!ticket)
        co_return;
    if (outcome.held()) {
        showHeldNotice(this, outcome);
        co_return;
    }
    if (outcome.refused()) {
        showSnackBar(this, serverDetailOr(outcome.failure, kivo::tr(state, QStringLiteral("could_not_register_borrower"))));
        co_return;
    }
    if (outcome.kept()) {
        reload();
        showSnackBar(this, kivo::tr(appState(), QStringLiteral("borrower_saved_offline_will_sync")), 4000);
        co_return;
    }
    if (!outcome.response.data.isObject()) {
        showSnackBar(this, kivo::tr(state, QStringLiteral("borrower_registration_unconfirmed")));
        co_return;
    }
    reload();
    showSnackBar(this, kivo::tr(state, QStringLiteral("borrower_registered_you_can_now_select_them_for_a_loan")));
}


QCoro::Task<void> BorrowersScreen::editBorrower(QJsonObject borrower)
{
    const ScreenGuard::Ticket ticket = pageTicket();
    AppState &state = appState();
    if (isBorrowerWaitingToSync(borrower)) {
        showSnackBar(this, kivo::tr(state, QStringLiteral("borrower_still_waiting_to_sync")));
        co_return;
    }
    QCoro::Task<std::optional<BorrowerFormResult>> asking = showBorrowerFormDialog(
        this, state, QStringLiteral("save_changes"), QStringLiteral("edit_borrower"), std::optional<QJsonObject>(borrower));
    const std::optional<BorrowerFormResult> form = co_await std::move(asking);
    if (!form || !ticket)
        co_return;

    const QString couldNot = QStringLiteral("Could not update borrower");
    const QString id = valueText(borrower.value(QStringLiteral("id")));
    QJsonObject body = borrowerBodyFromForm(*form);
    body.insert(QStringLiteral("location_id"), borrower.value(QStringLiteral("location_id")));
    QJsonObject record;
    try {
        const ApiBody details(body);
        const QString detailsPath = borrowerPath(id);
        const ApiResponse patched = co_await state.api().patch(detailsPath, details);
        if (heldForApprovalNotice(patched.status, patched.data)) {
            if (ticket)
                showHeldNotice(this, patched);
            co_return;
        }
        if (!patched.data.isObject()) {
            if (ticket)
                showSnackBar(this, couldNot);
            co_return;
        }
        record = patched.data.toObject();
        if (form->anyFileChosen()) {
            const ApiBody documents = ApiBody::multipart(borrowerDocumentsForm(*form));
            const QString documentsPath = borrowerDocumentsPath(id);
            const RequestOptions plain;
            const ApiResponse uploaded = co_await state.api().post(documentsPath, documents, plain);
            if (heldForApprovalNotice(uploaded.status, uploaded.data)) {
                if (ticket)
                    showHeldNotice(this, uploaded);
                co_return;
            }
            if (!uploaded.data.isObject()) {
                if (ticket)
                    showSnackBar(this, couldNot);
                co_return;
            }
            record = uploaded.data.toObject();
        }
    } catch (...) {
        if (ticket)
            showSnackBar(this, serverDetailOr(std::current_exception(), couldNot));
        co_return;
    }
    upsertOfflineFinanceListItem(state, kBorrowersPath, record);
    state.notifyLocalDataChanged(true);
    if (!ticket)
        co_return;
    reload();
    showSnackBar(this, kivo::tr(state, QStringLiteral("borrower_details_saved")));
}

} // namespace kivo
