/*
 * Round-trips text through QR codes: each case is encoded, turned into pixels and read back by the
 * test decoder, which must give the same string. The pixels come from the code alone, from the
 * painted document and from the finished PDF, so a mismatch shows which stage spoiled it. Text
 * beyond a code's capacity must throw instead.
 */
#include "export/ExportService.h"
#include "export/PdfDocument.h"
#include "export/QrCode.h"
#include "ExportTestSupport.h"

#include <gtest/gtest.h>

using namespace kivo;
using kivo::test::decodeQr;

TEST(QrCode, DecodesBackToTheExactText)
{
    struct Case {
        const char *name;
        QString text;
        // Side of the code in the document, in points.
        qreal size;
    };
    QString longText;
    for (int i = 0; i < 30; ++i)
        longText += QStringLiteral("line-%1;").arg(i);
    const std::vector<Case> cases = {
        {"verify link in the document header", QStringLiteral("https://api.kivorevaz.app/verify/INV-2024-001?code=7f3a9c"), 54},
        {"non-Latin text", QString::fromUtf8("Malipo: محمد — Žemaitė, ¡sí! 100%"), 90},
        {"long text", longText, 200},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // On screen.
        EXPECT_EQ(decodeQr(QrCode::encode(c.text).toImage(400)), c.text);

        // In a document: painted on page 1, and in the PDF file itself.
        PdfDocument doc = kivoPdfDocument();
        doc.add(pdfText(QStringLiteral("Scan to verify")));
        doc.add(pdfQrCode(c.text, c.size, Qt::AlignHCenter));
        const QImage painted = QImage::fromData(documentFirstPageToPng(doc), "PNG");
        EXPECT_EQ(decodeQr(painted), c.text);
        const QImage fromPdf = QImage::fromData(pdfFirstPageToPng(doc.toPdf()), "PNG");
        EXPECT_EQ(decodeQr(fromPdf), c.text);
    }
}

TEST(QrCode, TextTooLongForACodeFails)
{
    // A QR code holds at most 2,953 bytes, so 8,000 letters fit in none; the block builder throws
    // too, before any document exists.
    EXPECT_THROW(QrCode::encode(QString(8000, QLatin1Char('x'))), PdfError);
    EXPECT_THROW(pdfQrCode(QString(8000, QLatin1Char('x')), 54), PdfError);
}
