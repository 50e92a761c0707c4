/*
 * Builds and runs the borrower registration dialog and the zoomable preview for its photo. One
 * shared FormState ties the pieces together: the builder functions fill its widget pointers, the
 * buttons and text fields change its contents, and refresh() derives from it what the dialog shows
 * and whether it can be confirmed. File picks run as coroutines that store a document in the state
 * and then refresh. The widgets, the dialog and the confirm button have to be in the state before
 * the first refresh, so signals are connected late. Confirming copies the state into a result,
 * which the dialog coroutine returns once the dialog has closed.
 */
#include "features/microfinance/BorrowerForm.h"

#include "core/AppState.h"
#include "core/Money.h"
#include "core/TextLookup.h"
#include "ui/ScreenGuard.h"
#include "ui/AppComponents.h"
#include "ui/FilePicker.h"
#include "ui/Icons.h"
#include "ui/MoneyInputFormatter.h"
#include "ui/SnackBar.h"
#include "ui/Theme.h"
#include "ui/UserAction.h"

#include <QGraphicsPixmapItem>
#include <QImage>
#include <QResizeEvent>
#include <QGraphicsScene>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegion>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <memory>

namespace kivo {

// Sets up a view without scroll bars or frame, so dragging is the way to reach the cropped parts.
// With the anchor under the mouse, zooming keeps the picture point below the cursor in place as
// far as the scene's edges allow.
ZoomablePhotoView::ZoomablePhotoView(QWidget *parent) : QGraphicsView(parent)
{
    setScene(new QGraphicsScene(this));
    setDragMode(QGraphicsView::ScrollHandDrag);
    setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setRenderHint(QPainter::SmoothPixmapTransform);
}

// Replaces the picture and goes back to the fitted size. A null image leaves the scene without
// items, which is what hasPhoto() tests.
void ZoomablePhotoView::setPhoto(const QImage &image)
{
    scene()->clear();
    if (!image.isNull()) {
        scene()->addPixmap(QPixmap::fromImage(image));
        // Set by hand because a scene's automatic rectangle only grows: after a large photo, a
        // smaller one would otherwise be fitted and panned within the old bounds.
        scene()->setSceneRect(QRectF(QPointF(0, 0), QSizeF(image.size())));
    }
    m_zoom = 1.0;
    fit();
}

bool ZoomablePhotoView::hasPhoto() const { return !scene()->items().isEmpty(); }

// Rebuilds the whole transform from identity: first the fitted scale, then m_zoom on top. A resize
// therefore keeps the zoom the user had reached, since m_zoom is relative to the fitted size and
// not to the photo's pixels.
void ZoomablePhotoView::fit()
{
    resetTransform();
    // Expanding fills the view and lets the longer side overflow. A 600 x 600 photo in a 180 x 220
    // view is scaled to about 220 x 220, leaving some 40 pixels of width to be reached by
    // dragging.
    if (hasPhoto())
        fitInView(scene()->sceneRect(), Qt::KeepAspectRatioByExpanding);
    if (m_zoom != 1.0)
        scale(m_zoom, m_zoom);
}

// Multiplies the zoom, held between 1 and 8, and applies only the change to the current transform.
// At 7 with factor 1.25 the product 8.75 is cut to 8, so the view is scaled by 8/7. At a limit
// nothing changes and the call returns early.
void ZoomablePhotoView::zoomBy(double factor)
{
    const double next = std::clamp(m_zoom * factor, 1.0, 8.0);
    if (next == m_zoom)
        return;
    const double step = next / m_zoom;
    m_zoom = next;
    scale(step, step);
}

// Turns each vertical wheel event into one zoom step, whatever the size of its delta. The factors
// 1.25 and 0.8 are reciprocal, so a step in and a step out cancel unless a limit was hit.
void ZoomablePhotoView::wheelEvent(QWheelEvent *event)
{
    const int delta = event->angleDelta().y();
    // A purely horizontal scroll has no zoom direction and goes to the base class.
    if (delta == 0) {
        QGraphicsView::wheelEvent(event);
        return;
    }
    zoomBy(delta > 0 ? 1.25 : 0.8);
    // Accepting the event keeps it from reaching a parent, which could scroll while the photo
    // zooms.
    event->accept();
}

// The mask is a fixed region in widget coordinates, so the rounded corners have to be cut anew for
// each size, and the photo fitted again to the new area.
void ZoomablePhotoView::resizeEvent(QResizeEvent *event)
{
    QGraphicsView::resizeEvent(event);
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(rect()), 16, 16);
    setMask(QRegion(rounded.toFillPolygon().toPolygon()));
    fit();
}

namespace {

// The object name prefix, icon name and translation keys that set one document's line apart from
// the others.
struct DocumentTexts {
    QString objectStem;
    QString icon;
    QString titleKey;
    QString chooseKey;
    QString heldKey;
    QString helpKey;
};

// Maps a document to its texts. Both identity documents share the choose, held and help keys and
// differ in stem, icon and title. A value outside the enumerators falls through to empty strings.
DocumentTexts documentTexts(BorrowerDocument document)
{
    switch (document) {
    case BorrowerDocument::Photo:
        return {QStringLiteral("photo"), QStringLiteral("account_box"), QStringLiteral("passport_photo_required"),
                QStringLiteral("choose_photo"), QStringLiteral("photo_already_saved"), QStringLiteral("photo_file_help")};
    case BorrowerDocument::BorrowerId:
        return {QStringLiteral("borrowerId"), QStringLiteral("badge"), QStringLiteral("borrower_id_upload_required"),
                QStringLiteral("choose_id"), QStringLiteral("id_already_uploaded"), QStringLiteral("id_upload_help")};
    case BorrowerDocument::GuarantorId:
        return {QStringLiteral("guarantorId"), QStringLiteral("shield"), QStringLiteral("guarantor_id_upload_required"),
                QStringLiteral("choose_id"), QStringLiteral("id_already_uploaded"), QStringLiteral("id_upload_help")};
    }
    return {};
}

// One opening of the form: its controls, the chosen files and the held flags.
struct FormState {
    AppState *state = nullptr;
    AppFormDialog *dialog = nullptr; // set once the dialog is made, before it runs
    QPushButton *confirm = nullptr;
    QHash<QString, QLineEdit *> lines; // by form key
    QPlainTextEdit *description = nullptr;
    std::array<QLabel *, 3> subtitles{};
    std::array<bool, 3> held{};
    std::array<std::optional<BorrowerFile>, 3> chosen;
    QLabel *previewHelp = nullptr;
    ZoomablePhotoView *preview = nullptr;
    // What still keeps the confirm button grey, said beside it.
    QLabel *missing = nullptr;

    // An unknown key reads as empty text. The description is not among the lines and is read from
    // its own editor.
    QString text(const QString &key) const
    {
        const QLineEdit *line = lines.value(key);
        return line ? line->text() : QString();
    }

    // A newly chosen file or one already held by the existing borrower satisfies the requirement,
    // so editing does not ask for the same document again.
    bool hasDocument(BorrowerDocument document) const
    {
        return chosen[size_t(document)].has_value() || held[size_t(document)];
    }

    // Recomputes everything that depends on the input: the confirm button, the list of missing
    // items, the file labels and the preview's visibility. It uses confirm, the subtitles and the
    // preview without null checks, so these must be set before the first call.
    void refresh()
    {
        BorrowerFormCheck check;
        check.name = text(QStringLiteral("name"));
        check.idNumber = text(QStringLiteral("id_number"));
        check.guarantorName = text(QStringLiteral("guarantor_name"));
        check.guarantorPhone = text(QStringLiteral("guarantor_phone"));
        check.guarantorIdNumber = text(QStringLiteral("guarantor_id_number"));
        check.photo = hasDocument(BorrowerDocument::Photo);
        check.borrowerId = hasDocument(BorrowerDocument::BorrowerId);
        check.guarantorId = hasDocument(BorrowerDocument::GuarantorId);
        confirm->setEnabled(borrowerFormCanConfirm(check));
        if (missing) {
            QStringList names;
            for (const QString &key : borrowerFormMissingKeys(check)) {
                // Field labels may end in a star, which would read oddly inside a sentence: "Full
                // name *" is listed as "Full name".
                QString name = kivo::tr(*state, key).trimmed();
                if (name.endsWith(QLatin1Char('*')))
                    name = name.chopped(1).trimmed();
                names << name;
            }
            missing->setText(names.isEmpty() ? QString()
                                             : kivo::tr(*state, QStringLiteral("to_register_still_needed_items"),
                                                        {{QStringLiteral("items"), names.join(QStringLiteral(", "))}}));
            missing->setVisible(!names.isEmpty());
        }
        for (BorrowerDocument document : kBorrowerDocuments) {
            const size_t at = size_t(document);
            const DocumentTexts texts = documentTexts(document);
            QString subtitle;
            // The chosen file's name wins over the held text, so replacing a stored document shows
            // the replacement.
            if (chosen[at])
                subtitle = chosen[at]->name;
            else
                subtitle = kivo::tr(*state, held[at] ? texts.heldKey : texts.helpKey);
            subtitles[at]->setText(subtitle);
        }
        // Only a photo picked in this opening is previewed; a held one is known here just as a
        // flag, with no picture to show.
        const bool photoChosen = chosen[size_t(BorrowerDocument::Photo)].has_value();
        previewHelp->setVisible(photoChosen);
        preview->setVisible(photoChosen);
    }

    // Collects the fields under the keys of borrowerFormKeys(). The amount is stored as
    // parseAmount() returns it, the rest as trimmed text. The files hold new choices only, so an
    // empty entry can also mean that the held document was left as it was.
    BorrowerFormResult result() const
    {
        BorrowerFormResult out;
        for (const QString &key : borrowerFormKeys()) {
            if (key == QLatin1String("requested_amount"))
                out.fields.insert(key, parseAmount(text(key)));
            else if (key == QLatin1String("description"))
                out.fields.insert(key, description->toPlainText().trimmed());
            else
                out.fields.insert(key, text(key).trimmed());
        }
        out.files = chosen;
        return out;
    }
};

// Picks one file and stores it in the form. The shared pointer is taken by value so that the
// coroutine itself keeps the state alive while the picker is open.
QCoro::Task<void> pickDocument(std::shared_ptr<FormState> form, BorrowerDocument document)
{
    AppFormDialog *dialog = form->dialog;
    if (!dialog)
        co_return;
    const ScreenGuard dialogGuard(dialog);
    const ScreenGuard::Ticket dialogOpen = dialogGuard.ticket();
    FilePickRequest request;
    request.title = kivo::tr(*form->state, documentTexts(document).chooseKey);
    request.extensions = borrowerDocumentExtensions(document);
    request.maxBytes = kBorrowerFileLimit;
    QCoro::Task<std::optional<PickedFile>> picking = FilePicker::of(dialog).pickFile(dialog, request);
    const std::optional<PickedFile> picked = co_await std::move(picking);
    // The dialog may have closed during the wait, so the ticket is tested before the dialog or its
    // widgets are touched. A cancelled pick leaves the earlier choice in place.
    if (!dialogOpen || !picked)
        co_return;
    // The size is tested here as well as being passed in the request; a file over the limit is
    // reported and does not replace the earlier choice.
    if (!borrowerFileFits(picked->size)) {
        showSnackBar(dialog, kivo::tr(*form->state, borrowerDocumentTooLargeKey(document)));
        co_return;
    }
    form->chosen[size_t(document)] = BorrowerFile{picked->bytes, picked->name};
    // Bytes that cannot be decoded as an image give a null image, which clears the preview.
    if (document == BorrowerDocument::Photo)
        form->preview->setPhoto(QImage::fromData(picked->bytes));
    form->refresh();
}

// Adds a labelled text field and registers it under its form key, by which refresh() and result()
// find it. The initial text is set before any textChanged handler exists, so prefilling does not
// trigger a refresh on a half-built form.
QLineEdit *addLine(FormState &form, QVBoxLayout *layout, const QString &key, const QString &objectName,
                   const QString &labelKey, const QString &initial)
{
    auto *line = new QLineEdit;
    line->setObjectName(objectName);
    line->setText(initial);
    layout->addWidget(new AppDecoratedField(line, kivo::tr(*form.state, labelKey), FieldDecoration()));
    form.lines.insert(key, line);
    return line;
}

// Builds a row of icon, title, file label and choose button. The label starts empty and is filled
// by refresh() through the subtitles array. The click handler holds the shared state and reads the
// dialog at click time, because the dialog is created after this row.
QWidget *documentLine(FormState &form, BorrowerDocument document, const std::shared_ptr<FormState> &shared)
{
    const DocumentTexts texts = documentTexts(document);
    auto *line = new QWidget;
    line->setObjectName(texts.objectStem + QStringLiteral("DocumentLine"));
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(0, 4, 0, 4);
    row->addWidget(new IconLabel(texts.icon, 24, theme::accentText, line));
    auto *textColumn = new QVBoxLayout;
    auto *title = roleLabel(kivo::tr(*form.state, texts.titleKey), TextRole::Body, line);
    title->setWordWrap(true);
    textColumn->addWidget(title);
    auto *subtitle = roleLabel(QString(), TextRole::Caption, line);
    subtitle->setObjectName(texts.objectStem + QStringLiteral("FileLabel"));
    subtitle->setWordWrap(true);
    textColumn->addWidget(subtitle);
    row->addLayout(textColumn, 1);
    auto *choose = makeOutlinedButton(kivo::tr(*form.state, texts.chooseKey), line);
    choose->setObjectName(texts.objectStem + QStringLiteral("ChooseButton"));
    row->addWidget(choose);
    form.subtitles[size_t(document)] = subtitle;
    QObject::connect(choose, &QPushButton::clicked, line, [shared, document] {
        if (shared->dialog)
            runAction(shared->dialog, pickDocument(shared, document));
    });
    return line;
}

// The photo card: its document line, the preview's help and the preview.
QWidget *borrowerPhotoCard(const std::shared_ptr<FormState> &form, QWidget *content)
{
    AppState &state = *form->state;
    auto *photoCard = new QWidget(content);
    photoCard->setObjectName(QStringLiteral("borrowerPhotoCard"));
    auto *photoLayout = new QVBoxLayout(photoCard);
    photoLayout->setContentsMargins(0, 4, 0, 4);
    auto *photoHeading = roleLabel(kivo::tr(state, QStringLiteral("borrower_photo")), TextRole::Title, photoCard);
    photoLayout->addWidget(photoHeading);
    photoLayout->addWidget(documentLine(*form, BorrowerDocument::Photo, form));
    form->previewHelp = roleLabel(kivo::tr(state, QStringLiteral("photo_preview_help")), TextRole::Caption, photoCard);
    form->previewHelp->setWordWrap(true);
    photoLayout->addWidget(form->previewHelp);
    form->preview = new ZoomablePhotoView(photoCard);
    form->preview->setObjectName(QStringLiteral("borrowerPhotoPreview"));
    form->preview->setFixedSize(180, 220);
    photoLayout->addWidget(form->preview, 0, Qt::AlignHCenter);
    return photoCard;
}

// The borrower's and guarantor's details with their ID documents, then the
// requested amount and the purpose, in keyboard order.
void addBorrowerDetailFields(const std::shared_ptr<FormState> &form, QVBoxLayout *layout,
                             const QHash<QString, QString> &prefill)
{
    AppState &state = *form->state;
    const auto initial = [&prefill](const QString &key) { return prefill.value(key); };
    addLine(*form, layout, QStringLiteral("name"), QStringLiteral("borrowerNameField"), QStringLiteral("borrower_full_name"),
            initial(QStringLiteral("name")));
    addLine(*form, layout, QStringLiteral("phone"), QStringLiteral("borrowerPhoneField"), QStringLiteral("phone_number"),
            initial(QStringLiteral("phone")))
        ->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    addLine(*form, layout, QStringLiteral("whatsapp_phone"), QStringLiteral("borrowerWhatsappField"),
            QStringLiteral("whatsapp_number_optional"), initial(QStringLiteral("whatsapp_phone")))
        ->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    addLine(*form, layout, QStringLiteral("id_number"), QStringLiteral("borrowerIdNumberField"),
            QStringLiteral("borrower_id_number_required"), initial(QStringLiteral("id_number")));
    addLine(*form, layout, QStringLiteral("address"), QStringLiteral("borrowerAddressField"), QStringLiteral("address_optional"),
            initial(QStringLiteral("address")));
    addLine(*form, layout, QStringLiteral("guarantor_name"), QStringLiteral("guarantorNameField"),
            QStringLiteral("guarantor_name_required"), initial(QStringLiteral("guarantor_name")));
    addLine(*form, layout, QStringLiteral("guarantor_phone"), QStringLiteral("guarantorPhoneField"),
            QStringLiteral("guarantor_phone_required"), initial(QStringLiteral("guarantor_phone")))
        ->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    addLine(*form, layout, QStringLiteral("guarantor_id_number"), QStringLiteral("guarantorIdNumberField"),
            QStringLiteral("guarantor_id_number_required"), initial(QStringLiteral("guarantor_id_number")));
    layout->addWidget(documentLine(*form, BorrowerDocument::BorrowerId, form));
    layout->addWidget(documentLine(*form, BorrowerDocument::GuarantorId, form));
    QLineEdit *amount = addLine(*form, layout, QStringLiteral("requested_amount"), QStringLiteral("borrowerAmountField"),
                                QStringLiteral("amount_requested_optional"), QString());
    amount->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // The formatter is installed on the empty field and the prefilled amount set afterwards, so
    // that text arrives with the formatter already in place.
    MoneyInputFormatter::install(amount);
    amount->setText(initial(QStringLiteral("requested_amount")));
    form->description = new QPlainTextEdit;
    form->description->setObjectName(QStringLiteral("borrowerDescriptionField"));
    form->description->setPlainText(initial(QStringLiteral("description")));
    // Tab moves on to the next control instead of being typed into the text, which keeps the form
    // usable from the keyboard.
    form->description->setTabChangesFocus(true);
    // Room for two text lines plus 18 pixels: with a line spacing of 16 the editor is 50 pixels
    // high.
    form->description->setFixedHeight(form->description->fontMetrics().lineSpacing() * 2 + 18);
    layout->addWidget(new AppDecoratedField(form->description, kivo::tr(state, QStringLiteral("purpose_description_optional")),
                                            FieldDecoration()));
}

} // namespace

// Builds the form, waits for the dialog and returns what was confirmed. The strings and the record
// are taken by value because they must survive the suspension; the state is a reference and has to
// outlive the dialog.
QCoro::Task<std::optional<BorrowerFormResult>> showBorrowerFormDialog(QWidget *context, AppState &state, QString confirmKey,
                                                                      QString titleKey,
                                                                      std::optional<QJsonObject> existing)
{
    auto form = std::make_shared<FormState>();
    form->state = &state;
    // Without an existing borrower an empty record goes through the same prefill and held checks,
    // so registering and editing share one path.
    const QJsonObject record = existing.value_or(QJsonObject());
    const QHash<QString, QString> prefill = borrowerFormPrefill(record);
    for (BorrowerDocument document : kBorrowerDocuments)
        form->held[size_t(document)] = borrowerHoldsDocument(record, document);

    auto *content = new QWidget;
    content->setMinimumWidth(380);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto *help = roleLabel(kivo::tr(state, QStringLiteral("microfinance_borrowers_help")), TextRole::Body, content);
    help->setWordWrap(true);
    layout->addWidget(help);
    layout->addWidget(borrowerPhotoCard(form, content));
    addBorrowerDetailFields(form, layout, prefill);
    form->missing = roleLabel(QString(), TextRole::Caption, content, theme::warning);
    form->missing->setObjectName(QStringLiteral("borrowerFormMissing"));
    form->missing->setWordWrap(true);
    layout->addWidget(form->missing);

    auto *dialog = new AppFormDialog(kivo::tr(state, titleKey), QStringLiteral("person_add"), content, context);
    dialog->setObjectName(QStringLiteral("borrowerFormDialog"));
    form->dialog = dialog;
    dialog->addCancelAction(kivo::tr(state, QStringLiteral("cancel")));
    form->confirm = dialog->addConfirmAction(kivo::tr(state, confirmKey));
    // Carries the result from the click handler to the code after the wait. It stays empty until a
    // confirm fills it.
    auto result = std::make_shared<std::optional<BorrowerFormResult>>();
    QObject::connect(form->confirm, &QPushButton::clicked, dialog, [form, result, dialog] {
        if (!form->confirm->isEnabled())
            return;
        // Read while the dialog's widgets still exist. The name was trimmed by result(), so spaces
        // do not count towards its two characters; with a shorter one the dialog still closes, but
        // the caller receives nothing.
        BorrowerFormResult out = form->result();
        // Only a named borrower is returned.
        if (out.fields.value(QStringLiteral("name")).toString().size() >= 2)
            *result = std::move(out);
        dialog->finish(true);
    });
    // Connected only now that the confirm button exists, since refresh() uses it. The description
    // is left out because the confirm check does not look at it.
    for (QLineEdit *line : std::as_const(form->lines))
        QObject::connect(line, &QLineEdit::textChanged, dialog, [form] { form->refresh(); });
    // Brings the prefilled form to its starting state, with the file labels filled and the preview
    // hidden, before the dialog is shown.
    form->refresh();

    const QVariant closed = co_await dialog->run();
    // An invalid value or false means that the dialog ended without a confirm.
    if (!closed.isValid() || !closed.toBool())
        co_return std::nullopt;
    co_return *result;
}

} // namespace kivo
