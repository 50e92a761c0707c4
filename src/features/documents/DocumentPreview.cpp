/*
 * Shows a billing document in a scrolling dialog and offers it as a PDF to download or share.
 * showPreview creates the dialog, waits for it to close and then disposes of it; the share button
 * starts shareDocument, which builds the PDF description and the message from the same JSON. Both
 * paths get the business name from previewBusinessName, so the screen, the file and the message
 * agree. The dialog fills its page once, in its constructor, from its own copy of the document and
 * from the currency and language read at that moment, so a later change to any of them does not
 * reach an open preview.
 */
#include "features/documents/DocumentPreview.h"
#include "core/BidiText.h"
#include "core/StoredText.h"

#include "core/AppState.h"
#include "core/BillingDocument.h"
#include "core/Json.h"
#include "core/Logging.h"
#include "core/Money.h"
#include "core/TextLookup.h"
#include "export/PdfDocument.h"
#include "export/QrCode.h"
#include "features/documents/DocumentPdf.h"
#include "features/documents/DocumentPreviewRules.h"
#include "net/ApiPaths.h"
#include "ui/ScreenGuard.h"
#include "ui/DialogAwait.h"
#include "ui/ExportShare.h"
#include "ui/Icons.h"
#include "ui/RecordList.h"
#include "ui/SnackBar.h"
#include "ui/Surface.h"
#include "ui/Theme.h"
#include "ui/ThemeDocument.h"
#include "ui/UserAction.h"
#include "core/ListHelpers.h"
#include "net/OfflineApiCache.h"
#include "sync/BusinessDirectory.h"

#include <QChildEvent>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <QtMath>
#include <cmath>

namespace kivo {

namespace {

// Wide enough for a line's name and its "4 × TZS 12,500" beside the total.
constexpr int kMaxWidth = 760;
// Also the height sizeHint asks for, so the dialog opens at its maximum unless the surroundings
// limit it.
constexpr int kMaxHeight = 720;
// The stamp before turning. Painting uses these measures, while the widget itself is 6 pixels
// larger each way.
constexpr QSize kStampSize(118, 76);
// In radians, since painting converts it to degrees: about -2 degrees, a slight turn
// anticlockwise.
constexpr qreal kStampRotation = -0.035;
constexpr int kQrPixels = 84;

// The tilted stamp badge: a dark grey box with a perforated edge, its five
// lines in white.
class StampBadge : public QWidget {
public:
    // The widget is 124 × 82 for a stamp of 118 × 76. Turned by about 2 degrees the stamp needs
    // roughly 120.6 × 80.1, so its corners stay inside; a steeper angle needs a larger allowance.
    StampBadge(DocumentStampLines lines, QWidget *parent) : QWidget(parent), m_lines(std::move(lines))
    {
        setObjectName(QStringLiteral("documentPreviewStamp"));
        // Room for the turned corners.
        setFixedSize(kStampSize.width() + 6, kStampSize.height() + 6);
    }

    const DocumentStampLines &lines() const { return m_lines; }

protected:
    // Works in the stamp's own upright coordinates, from 0,0 to 118,76, and lets the painter do
    // the turning.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QSizeF size(kStampSize);
        // The origin moves to the widget's centre, the turn is applied there, and the origin moves
        // back by half a stamp. In another order the stamp would swing around a corner and leave
        // the widget.
        p.translate(width() / 2.0, height() / 2.0);
        p.rotate(qRadiansToDegrees(kStampRotation));
        p.translate(-size.width() / 2, -size.height() / 2);
        const QPainterPath outline = PostageStampClipper::path(size);
        // Clipping to the perforated outline keeps the fill and the texts from spilling into the
        // notches along the edge.
        p.setClipPath(outline);
        p.fillPath(outline, theme::document::stamp);

        // Leaves 6 pixels free on each side: 118 - 12 = 106 for the texts, matching the ends of
        // the double rule.
        const qreal inner = size.width() - 12;
        const QFont big = sizedFont(font(), theme::text::stampTitle);
        const QFont small = sizedFont(font(), theme::text::stampLine);
        // Five lines with the space shared evenly.
        const qreal step = size.height() / 6.0;
        // With a height of 76 a step is about 12.7, so the five elements are centred at about
        // 12.7, 25.3, 38, 50.7 and 63.3, with one step left above the first and below the last.
        p.setPen(theme::document::onStamp);
        // Upper-cased before the call because capitals are wider, and the fitting has to measure
        // the text that is really drawn.
        drawFitted(p, m_lines.business.toUpper(), big, step * 1, inner, size.width());
        drawFitted(p, m_lines.kind, small, step * 2, inner, size.width());
        p.setPen(QPen(theme::document::onStamp, 0.7));
        // The rule pair takes the third place: lines at 37 and 39, one pixel either side of the
        // middle at 38.
        p.drawLine(QPointF(6, step * 3 - 1), QPointF(size.width() - 6, step * 3 - 1));
        p.drawLine(QPointF(6, step * 3 + 1), QPointF(size.width() - 6, step * 3 + 1));
        p.setPen(theme::document::onStamp);
        const QFont number = sizedFont(font(), theme::text::stampNumber);
        drawFitted(p, m_lines.number, number, step * 4, inner, size.width());
        drawFitted(p, m_lines.issueDate, small, step * 5, inner, size.width());
    }

private:
    // One centred line on the baseline's middle, scaled down to fit the width.
    static void drawFitted(QPainter &p, const QString &text, QFont font, qreal middle, qreal inner, qreal width)
    {
        // Leaves the line's place blank; the other lines keep their positions because each has its
        // own fixed middle.
        if (text.isEmpty())
            return;
        QFontMetricsF metrics(font);
        const qreal textWidth = metrics.horizontalAdvance(text);
        constexpr int smallest = theme::text::stampSmallestPixelSize;
        // Shrinks in proportion to the overflow: at 12 pixels, a text 150 wide with 106 available
        // gives 12 × 106 / 150 = 8.48, rounded down to 8, unless the smallest size is larger.
        // Rounding up could overflow again.
        if (textWidth > inner && font.pixelSize() > smallest) {
            const int fitted = std::max(smallest, static_cast<int>(std::floor(font.pixelSize() * inner / textWidth)));
            font.setPixelSize(fitted);
            // The metrics must be taken again after the size change, since both the box height and
            // the shortening below rely on them.
            metrics = QFontMetricsF(font);
        }
        p.setFont(font);
        const QRectF box(0, middle - metrics.height() / 2, width, metrics.height());
        // A text still too wide at the smallest size is cut with an ellipsis instead of running
        // over the edge.
        p.drawText(box, Qt::AlignCenter, metrics.elidedText(text, Qt::ElideRight, inner));
    }

    DocumentStampLines m_lines;
};

QWidget *divider(QWidget *parent)
{
    auto *line = new Surface(parent);
    line->setFill(theme::divider);
    line->setFixedHeight(1);
    return line;
}

// Plain text is set explicitly because QLabel otherwise guesses the format, and a customer name
// containing something like "<b>" would be shown as markup. An empty name leaves the object name
// unset.
QLabel *label(const QString &text, TextRole role, QWidget *parent, const QString &name = {}, bool bold = false)
{
    QLabel *l = roleLabel(text, role, parent);
    l->setTextFormat(Qt::PlainText);
    if (!name.isEmpty())
        l->setObjectName(name);
    if (bold) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
    }
    return l;
}

// A full-width tinted box: a title over a text.
Surface *tintedBox(const QString &title, const QString &text, const QString &name, QWidget *parent)
{
    // The inner labels derive their object names from the box: "documentPreviewNotes" gives
    // "documentPreviewNotesTitle" and "documentPreviewNotesText". Renaming the box renames them
    // too.
    auto *box = new Surface(parent);
    box->setObjectName(name);
    box->setFill(theme::document::infoBox);
    box->setRadius(10);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(4);
    column->addWidget(label(title, TextRole::Caption, box, name + QStringLiteral("Title"), true));
    QLabel *body = label(text, TextRole::Body, box, name + QStringLiteral("Text"));
    body->setWordWrap(true);
    column->addWidget(body);
    return box;
}

// A fixed head-to-foot page in a scroll area, with the button bar outside it. Keeps its own copy
// of the document, so the caller's may go away while the dialog is open.
class DocumentPreviewDialog : public QDialog {
public:
    DocumentPreviewDialog(AppState &state, QJsonObject document, QWidget *parent)
        : QDialog(parent), m_state(state), m_document(std::move(document)),
          m_currency(state.currencyProvider.code()), m_language(state.languageProvider().state())
    {
        setObjectName(QStringLiteral("documentPreview"));
        setMaximumSize(kMaxWidth, kMaxHeight);
        setWindowTitle(kivo::tr(state, field("document_type")) + QLatin1Char(' ') + field("document_number"));

        auto *outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        auto *scroll = new QScrollArea(this);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        outer->addWidget(scroll);
        auto *page = new QWidget(scroll);
        auto *column = new QVBoxLayout(page);
        column->setContentsMargins(20, 20, 20, 16);
        column->setSpacing(8);

        // Worked out once and passed on, because the period both fills its own box and selects the
        // title of the notes.
        const std::optional<QString> period = rentalInvoicePeriod(m_document, m_language);
        const DocumentKindParts parts = documentKindParts(m_document);
        column->addLayout(heading(page));
        addCustomer(column, page, parts);
        addLinesAndNotes(column, page, period);
        addTotalsAndStamp(column, page, parts);
        // Added to the outer layout after the scroll area, so the buttons do not scroll away with
        // the page. This call also creates m_footerLayout, which the event filter needs.
        outer->addWidget(footer());

        // Set only after the page has its layout and content; QScrollArea expects the layout to be
        // in place before it takes the widget.
        scroll->setWidget(page);
        resize(sizeHint());
    }

    // The size the preview asks for: as wide as the window allows up to its
    // paper's width, and its full height. The dialogs are sized to what they
    // ask for (within the window), and a scroll area alone asks for little:
    // a narrow receipt would cut its lines.
    QSize sizeHint() const override
    {
        const QWidget *room = parentWidget() ? parentWidget()->window() : nullptr;
        // The 40 keeps a margin inside the window: a window 1000 wide gives 760, one 600 wide
        // gives 560, and one 380 wide gives 360, the lower limit. Without a parent the full 760 is
        // used.
        return QSize(room ? std::min(kMaxWidth, std::max(360, room->width() - 40)) : kMaxWidth, kMaxHeight);
    }

private:
    // For keys of the document; t() below is for keys of the application's texts. Both take plain
    // literals.
    QString field(const char *key) const { return jsonText(m_document, QString::fromLatin1(key)); }
    QString t(const char *key) const { return kivo::tr(m_state, QString::fromLatin1(key)); }

    // The business, the kind and number of the document; the verify QR code at the right.
    QHBoxLayout *heading(QWidget *page)
    {
        auto *header = new QHBoxLayout();
        const QString business = previewBusinessName(m_state, m_document);
        auto *names = new QVBoxLayout();
        auto *businessRow = new QHBoxLayout();
        businessRow->addWidget(new IconLabel(QStringLiteral("inventory"), 22, theme::document::brand, page));
        QLabel *businessLabel = label(business, TextRole::Subtitle, page, QStringLiteral("documentPreviewBusiness"), true);
        businessLabel->setMinimumWidth(40);
        // Ignoring the label's own width lets the layout squeeze a long business name instead of
        // pushing the QR code out; the minimum of 40 keeps it from vanishing.
        businessLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        // Shortened once to 300 pixels and not again on a resize, so the tooltip carries the full
        // name.
        businessLabel->setText(businessLabel->fontMetrics().elidedText(business, Qt::ElideRight, 300));
        businessLabel->setToolTip(business);
        businessRow->addWidget(businessLabel, 1);
        names->addLayout(businessRow);
        names->addWidget(label(kivo::tr(m_state, field("document_type")).toUpper(), TextRole::Caption, page,
                               QStringLiteral("documentPreviewKind"), true));
        QLabel *number = label(field("document_number"), TextRole::Title, page, QStringLiteral("documentPreviewNumber"));
        // Lets the user select and copy the document number with the mouse.
        number->setTextInteractionFlags(Qt::TextSelectableByMouse);
        names->addWidget(number);
        names->addStretch();
        header->addLayout(names, 1);
        auto *qrColumn = new QVBoxLayout();
        auto *qr = new QLabel(page);
        qr->setObjectName(QStringLiteral("documentPreviewQr"));
        const QString link = documentVerifyLink(m_state, m_document);
        // Set before the drawing is tried, so the link can be read from the widget even when no
        // code could be drawn.
        qr->setProperty("verifyLink", link);
        // Encoding can throw, and an exception here would stop the whole preview from opening;
        // instead the label just stays without a picture.
        try {
            qr->setPixmap(QPixmap::fromImage(QrCode::encode(link).toImage(kQrPixels, theme::document::qrInk)));
        } catch (const std::exception &e) {
            // A number too long for a code: the link is still in the share text.
            qCWarning(lcUi) << "verify code not drawn:" << e.what();
    }
    // The size is fixed whether or not there is a picture, so the heading looks the same in both
    // cases; scaling makes an image of another size fill the square.
    qr->setFixedSize(kQrPixels, kQrPixels);
    qr->setScaledContents(true);
    qrColumn->addWidget(qr, 0, Qt::AlignHCenter);
    qrColumn->addWidget(label(t("verify"), TextRole::Caption, page), 0, Qt::AlignHCenter);
    header->addLayout(qrColumn);
        return header;
    }

    // The customer: the party, name and contacts.
    void addCustomer(QVBoxLayout *column, QWidget *page, const DocumentKindParts &parts)
    {
        column->addWidget(divider(page));
        auto *billTo = new QHBoxLayout();
        billTo->setSpacing(0);
        billTo->addWidget(label(kivo::tr(m_state, parts.partyKey).toUpper() + QStringLiteral("  "), TextRole::Caption, page,
                                QStringLiteral("documentPreviewParty")));
        billTo->addWidget(label(shownStoredText(m_language, field("customer_name")), TextRole::Body, page, QStringLiteral("documentPreviewCustomer"), true), 1);
        column->addLayout(billTo);
        // Adds a contact line only when the field holds more than spaces. The value is kept left
        // to right so that a number's leading "+" stays in front in a right-to-left language. The
        // references it captures are fine because it is only called within this method.
        const auto contact = [&](const QString &prefix, const char *key, const char *name) {
            if (!field(key).trimmed().isEmpty())
                column->addWidget(label(prefix + leftToRightIn(m_language, field(key)), TextRole::Body, page, QString::fromLatin1(name)));
        };
        contact(t("phone") + QStringLiteral(": "), "customer_phone", "documentPreviewPhone");
        contact(QStringLiteral("WhatsApp: "), "customer_whatsapp_phone", "documentPreviewWhatsApp");
        contact(t("tin_or_tax_number") + QStringLiteral(": "), "customer_tax_number", "documentPreviewTaxNumber");
    }

    // The rent period of a rent invoice, the lines and the notes.
    void addLinesAndNotes(QVBoxLayout *column, QWidget *page, const std::optional<QString> &period)
    {
        // 5. The rent period of a rent invoice.
        if (period)
            column->addWidget(tintedBox(t("rent_period").toUpper(), *period, QStringLiteral("documentPreviewRentPeriod"), page));

        // 6. The lines, painted by the list (a long document costs no widgets).
        auto *lines = new RecordListModel(
            [currency = m_currency, language = m_language](const QJsonObject &line) { return documentLineTile(line, currency, language); },
            this);
        // Entries that are not objects are dropped here, so the row count used for the height
        // below matches what is painted.
        QList<QJsonObject> rows;
        for (const QJsonValue &value : jsonList(m_document, QStringLiteral("items")))
            if (value.isObject())
                rows.append(value.toObject());
        lines->setRows(rows);
        // Without lines there is no list at all, rather than an empty strip on the page.
        if (!rows.isEmpty()) {
            RecordTileView *list = makeRecordTileView(lines, QStringLiteral("documentPreviewLines"), page);
            list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            // The list has no scroll bars of its own, so it must be tall enough for all its rows:
            // three lines take 3 × kTileHeight + 4. The page around it does the scrolling. Tiles
            // of varying height would break this sum.
            list->setFixedHeight(static_cast<int>(rows.size()) * RecordTileDelegate::kTileHeight + 4);
            column->addWidget(list);
    }

    // 7. The notes.
    if (showDocumentNotes(m_document)) {
        // The presence of a rent period is what marks the rent invoice here; all other documents
        // get the payment title.
        const QString title = period ? t("rent_invoice_details") : t("payment_details");
        column->addWidget(tintedBox(title.toUpper(), shownStoredText(m_language, field("notes")), QStringLiteral("documentPreviewNotes"), page));
    }
    }

    // The totals, the stamp and the application's name.
    void addTotalsAndStamp(QVBoxLayout *column, QWidget *page, const DocumentKindParts &parts)
    {
        // 8. The totals.
        column->addWidget(divider(page));
        // Adds one label and amount row. The amount is the stored JSON value, formatted but not
        // recomputed, so the preview shows the figures the document carries.
        const auto total = [&](const QString &labelText, const char *key, const char *name, bool bold) {
            auto *row = new QHBoxLayout();
            row->addWidget(label(labelText, TextRole::Body, page, {}, bold), 1);
            row->addWidget(label(formatMoney(m_currency, m_document.value(QString::fromLatin1(key))), TextRole::Body, page,
                                 QString::fromLatin1(name), bold));
            column->addLayout(row);
        };
        total(t("subtotal"), "subtotal", "documentPreviewSubtotal", false);
        total(t("discount"), "discount", "documentPreviewDiscount", false);
        total(t("tax"), "tax", "documentPreviewTax", false);
        total(t("total").toUpper(), "total", "documentPreviewTotal", true);
        // The same kind rules as in the PDF, so the paid and balance rows appear in both or in
        // neither.
        if (parts.paid)
            total(t("paid"), "amount_paid", "documentPreviewPaid", false);
        if (parts.balance)
            total(t("amount_still_to_pay"), "balance_due", "documentPreviewBalance", true);

        // 9-10. The stamp and the application's name.
        column->addSpacing(8);
        // Left-aligned in the column so that the fixed-size badge is not centred in the page's
        // width.
        column->addWidget(new StampBadge(documentStampLines(m_document, m_language), page), 0, Qt::AlignLeft);
        column->addSpacing(4);
        column->addWidget(label(t("generated_by_kivo_rezor"), TextRole::Caption, page), 0, Qt::AlignHCenter);
    }

    // Download / Share, then Close: under the page, always in view, with room
    // below them for a notice ("PDF saved") so that it never covers them.
    QWidget *footer()
    {
        auto *footer = new QWidget(this);
        footer->setObjectName(QStringLiteral("documentPreviewFooter"));
        m_footerLayout = new QHBoxLayout(footer);
        m_footerLayout->setContentsMargins(20, 8, 20, 12);
        QPushButton *close = makeTextButton(t("close"), footer);
        close->setObjectName(QStringLiteral("documentPreviewCloseButton"));
        // Closing is a plain reject; it ends the wait in showPreview, which does not look at the
        // result.
        connect(close, &QPushButton::clicked, this, &QDialog::reject);
        QPushButton *share = makeFilledButton(t("download_share"), footer, QStringLiteral("download"));
        share->setObjectName(QStringLiteral("documentPreviewShareButton"));
        // The coroutine takes the document by value, so it keeps its own copy while the export is
        // under way. The dialog stays open during and after sharing.
        connect(share, &QPushButton::clicked, this, [this] { runAction(this, shareDocument(this, m_state, m_document)); });
        m_footerLayout->addWidget(close);
        m_footerLayout->addWidget(share, 1);
        return footer;
    }

protected:
    // A notice shown over the dialog takes its bottom edge: the buttons move
    // up above it while it shows.
    bool event(QEvent *e) override
    {
        if (e->type() == QEvent::ChildAdded) {
            if (auto *child = qobject_cast<SnackBarHost *>(static_cast<QChildEvent *>(e)->child()))
                child->installEventFilter(this);
        }
        return QDialog::event(e);
    }

    // Fits the button bar's bottom margin to a watched notice: a notice 48 high gives 48 + 20 =
    // 68, and hiding it restores 12. Nothing is swallowed; the event always goes on to the base
    // class.
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        if (auto *notice = qobject_cast<SnackBarHost *>(watched)) {
            // Resize and Move are handled as well because a notice can change height while
            // showing. They can also arrive while it is hidden, hence the visibility test, which
            // then keeps the normal 12.
            if (e->type() == QEvent::Show || e->type() == QEvent::Resize || e->type() == QEvent::Move)
                m_footerLayout->setContentsMargins(20, 8, 20, notice->isVisible() ? notice->height() + 20 : 12);
            else if (e->type() == QEvent::Hide)
                m_footerLayout->setContentsMargins(20, 8, 20, 12);
        }
        return QDialog::eventFilter(watched, e);
    }

private:
    QHBoxLayout *m_footerLayout = nullptr;
    AppState &m_state;
    QJsonObject m_document;
    QString m_currency;
    QString m_language;
};

} // namespace

// The document's own name makes the lookup unnecessary; only when it is blank is the active
// business searched in the kept list. Having no session, no kept list, no matching row or a read
// error all leave the active name empty, and documentBusinessName settles the result.
QString previewBusinessName(AppState &state, const QJsonObject &document)
{
    QString active;
    if (jsonText(document, QStringLiteral("business_name")).trimmed().isEmpty()) {
        // Only a document made on this device lacks it: the kept list of the
        // user's businesses names the active one without asking the server.
        try {
            const auto &session = state.sessionProvider.state();
            const std::optional<QJsonValue> kept = readOfflineApiCache(state, kBusinessesPath);
            // Both can be missing, for instance before the list was ever kept, and both are
            // dereferenced just below.
            if (session && kept) {
                if (const auto row = currentBusinessRow(businessRowsFromApi(*kept), session->businessId))
                    active = jsonText(*row, QStringLiteral("name"));
            }
        } catch (const std::exception &e) {
            // A missing name is not worth failing a preview or an export for, so the error is
            // logged and the work goes on.
            qCWarning(lcUi) << "active business name not read:" << e.what();
        }
    }
    return documentBusinessName(document, active);
}

// Takes the document by value because a coroutine outlives the call: a reference could dangle once
// the export is waiting. The state is held by reference and must stay alive until the end.
QCoro::Task<void> shareDocument(QWidget *context, AppState &state, QJsonObject document)
{
    // Without a widget to show the export on there is nothing to do, and the task completes
    // quietly.
    if (!context)
        co_return;
    const QString business = previewBusinessName(state, document);
    const DocumentPdfContext pdfContext = documentPdfContext(state, document, business);
    // Uses the link already in the PDF context, so the message and the QR code in the file lead to
    // the same place.
    const DocumentShare share = documentShare(document, business, pdfContext.verifyLink, state.languageProvider().state());
    ExportShareRequest request;
    request.baseName = share.baseName;
    // Captures copies of the document and the context, because the builder may be called after
    // this point, when the locals should not be relied on. The layout work is thereby put off
    // until a PDF is really asked for.
    request.buildPdf = pdfBuilder([document, pdfContext] { return documentPdf(document, pdfContext); });
    request.shareText = share.text;
    request.subject = share.subject;
    request.whatsAppPhone = share.whatsAppPhone;
    co_await runExportShare(context, std::move(request));
}

// Completes when the dialog has closed. The document is moved into the dialog, so it must not be
// used here afterwards.
QCoro::Task<void> showPreview(QWidget *context, AppState &state, QJsonObject document)
{
    if (!context)
        co_return;
    // Parented to the whole window rather than to the calling widget, which also gives sizeHint
    // the width it measures against.
    auto *dialog = new DocumentPreviewDialog(state, std::move(document), context->window());
    const ScreenGuard dialogGuard(dialog);
    // Taken before the wait: if the window is destroyed while the preview is open, the dialog goes
    // with it and the raw pointer is no longer valid.
    const ScreenGuard::Ticket dialogOpen = dialogGuard.ticket();
    co_await awaitDialogResult(dialog);
    // Deleted later instead of at once, since this code may resume from within one of the dialog's
    // own signals.
    if (dialogOpen)
        dialog->deleteLater();
}

} // namespace kivo
