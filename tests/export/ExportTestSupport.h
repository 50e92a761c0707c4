#pragma once

#define ZX_USE_UTF8
#include <ZXing/ReadBarcode.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QPainter>
#include <QPdfDocument>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <memory>
#include <optional>

namespace kivo::test {

// A PDF file opened with Qt PDF.
struct OpenedPdf {
    explicit OpenedPdf(const QByteArray &bytes) : data(bytes), buffer(&data)
    {
        buffer.open(QIODevice::ReadOnly);
        document.load(&buffer);
    }
    bool ready() const { return document.status() == QPdfDocument::Status::Ready; }
    int pageCount() const { return document.pageCount(); }
    // The text of each page as the file gives it back.
    QStringList pageTexts() const
    {
        QStringList texts;
        for (int i = 0; i < document.pageCount(); ++i)
            texts << document.getAllText(i).text();
        return texts;
    }
    // Every line of every page, trimmed, without empty lines.
    QStringList lines() const
    {
        QStringList out;
        for (const QString &page : pageTexts())
            for (const QString &line : page.split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts))
                out << line.trimmed();
        return out;
    }
    // Where the first occurrence of the text on the page is drawn (its box, in
    // points), or an empty box when the page does not hold it.
    QRectF boundsOf(int page, const QString &needle) const
    {
        const QString text = document.getAllText(page).text();
        const qsizetype at = text.indexOf(needle);
        if (at < 0)
            return {};
        return document.getSelectionAtIndex(page, static_cast<int>(at), static_cast<int>(needle.size())).boundingRectangle();
    }
    QImage renderPage(int page, int dpi) const
    {
        const QSizeF points = document.pagePointSize(page);
        QImage image = document.render(page, QSize(qRound(points.width() * dpi / 72.0), qRound(points.height() * dpi / 72.0)));
        QImage white(image.size(), QImage::Format_RGB32);
        white.fill(Qt::white);
        QPainter painter(&white);
        painter.drawImage(0, 0, image);
        return white;
    }

    QByteArray data;
    QBuffer buffer;
    mutable QPdfDocument document;
};

// The text of the first QR code found in the image, if any.
inline std::optional<QString> decodeQr(const QImage &image)
{
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    const ZXing::ImageView view(gray.constBits(), gray.width(), gray.height(), ZXing::ImageFormat::Lum,
                                static_cast<int>(gray.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    hints.setTryHarder(true);
    const ZXing::Result result = ZXing::ReadBarcode(view, hints);
    if (!result.isValid())
        return std::nullopt;
    return QString::fromStdString(result.text());
}

// The share of pixels whose grey levels differ by more than a quarter of the
// range (0 for equal images, 1 for images of different sizes).
inline double differingShare(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return 1;
    const QImage ga = a.convertToFormat(QImage::Format_Grayscale8);
    const QImage gb = b.convertToFormat(QImage::Format_Grayscale8);
    qint64 differing = 0;
    for (int y = 0; y < ga.height(); ++y) {
        const uchar *ra = ga.constScanLine(y);
        const uchar *rb = gb.constScanLine(y);
        for (int x = 0; x < ga.width(); ++x)
            differing += std::abs(int(ra[x]) - int(rb[x])) > 64 ? 1 : 0;
    }
    return double(differing) / (double(ga.width()) * ga.height());
}

// Every letter the text maps of the file's fonts give back (what a viewer's
// search, selection and copy read).
inline QString textMapLetters(const QByteArray &pdf)
{
    static const QRegularExpression map(QStringLiteral("begincmap(.*?)endcmap"), QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression hex(QStringLiteral("<([0-9A-Fa-f]+)>"));
    QString letters;
    for (auto it = map.globalMatch(QString::fromLatin1(pdf)); it.hasNext();) {
        const QString cmap = it.next().captured(1);
        const qsizetype ranges = cmap.indexOf(QStringLiteral("endcodespacerange"));
        for (auto h = hex.globalMatch(cmap.mid(std::max<qsizetype>(0, ranges))); h.hasNext();) {
            const QString digits = h.next().captured(1);
            for (qsizetype i = 0; i + 4 <= digits.size(); i += 4)
                letters += QChar(char16_t(digits.mid(i, 4).toUInt(nullptr, 16)));
        }
    }
    return letters;
}

inline bool hasShapedForms(const QString &text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) {
        return (c.unicode() >= 0xFB50 && c.unicode() <= 0xFDFF) || (c.unicode() >= 0xFE70 && c.unicode() <= 0xFEFF);
    });
}

} // namespace kivo::test
