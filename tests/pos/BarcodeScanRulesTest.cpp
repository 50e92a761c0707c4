// What the scanner page does with a detection: ignore it, return the code,
// or open a receipt in the browser.

#include "ui/BarcodeScanRules.h"

#include "export/QrCode.h"

#include <QPainter>
#include <gtest/gtest.h>

using namespace kivo;

namespace {

// Has a scheme and port that differ from those of the expected verify links, so a link that copied
// the address whole would be noticed.
const QString kDefault = QStringLiteral("http://127.0.0.2:9");

using Action = ScanDecision::Action;

// One detection and the decision expected for it. The text is compared whatever the action is; the
// link matters just for OpenLink and stays empty elsewhere.
struct DetectionCase {
    const char *what;
    QList<ScannedCode> capture;
    Action action;
    QString text;
    QByteArray link; // encoded, for OpenLink
};

// Gives each code the same raw and display text. The case about missing raw text therefore builds
// its ScannedCode by hand.
QList<ScannedCode> codes(std::initializer_list<QString> texts)
{
    QList<ScannedCode> out;
    for (const QString &text : texts)
        out.append(ScannedCode{text, text});
    return out;
}

TEST(BarcodeScanRules, DecidesEachDetection)
{
    // These marks are format characters, which QString::trimmed does not treat as blanks, so
    // trimming alone would leave them in the code and a product lookup would miss.
    const QString bom = QString(QChar(0xFEFF));
    const QString zwsp = QString(QChar(0x200B));
    // A receipt QR needs the prefix in exact case, at least three fields split at the bars, and a
    // third field that is not blank. That field, trimmed, is the number: "INV 1/2" becomes
    // INV%201%2F2. A web address counts as a receipt only over http or https, on the default host
    // and under a receipt or verify path. What fails these tests comes back as text, so an unknown
    // code is never lost; only one that is empty after cleaning is ignored.
    const std::vector<DetectionCase> cases = {
        {"product barcode", codes({"6001234567890"}), Action::ReturnText, "6001234567890", {}},
        {"invisible marks and blanks removed", codes({bom + " 6001234567890" + zwsp}), Action::ReturnText, "6001234567890", {}},
        {"only blanks and invisible marks", codes({" " + zwsp + QChar(0x200E) + QChar(0x200F) + bom + " "}), Action::Ignore, {}, {}},
        {"no codes", {}, Action::Ignore, {}, {}},
        {"first code decides", codes({zwsp, "6001234567890"}), Action::Ignore, {}, {}},
        {"display text when there is no raw text", {ScannedCode{QString(), " SKU-9 "}}, Action::ReturnText, "SKU-9", {}},
        {"receipt QR opens its verify page, number as one segment", codes({"TALLYMORA|S|INV 1/2|x"}), Action::OpenLink,
         "TALLYMORA|S|INV 1/2|x", "https://127.0.0.2/api/v1/verify/INV%201%2F2"},
        {"receipt QR with exactly three fields", codes({"TALLYMORA|S| R-7 "}), Action::OpenLink, "TALLYMORA|S| R-7",
         "https://127.0.0.2/api/v1/verify/R-7"},
        {"receipt QR with two fields is text", codes({"TALLYMORA|S"}), Action::ReturnText, "TALLYMORA|S", {}},
        {"receipt QR with a blank number is text", codes({"TALLYMORA|S| |x"}), Action::ReturnText, "TALLYMORA|S| |x", {}},
        {"prefix in other letter case is text", codes({"tallymora|S|INV-1"}), Action::ReturnText, "tallymora|S|INV-1", {}},
        {"receipt page of the default server", codes({"https://127.0.0.2/receipts/77"}), Action::OpenLink,
         "https://127.0.0.2/receipts/77", "https://127.0.0.2/receipts/77"},
        {"verify page over http with the server's port", codes({"http://127.0.0.2:9/api/v1/verify/R-1"}), Action::OpenLink,
         "http://127.0.0.2:9/api/v1/verify/R-1", "http://127.0.0.2:9/api/v1/verify/R-1"},
        {"receipt path on another host", codes({"https://other.example/receipts/77"}), Action::ReturnText,
         "https://other.example/receipts/77", {}},
        {"other path of the default server", codes({"https://127.0.0.2/products/77"}), Action::ReturnText,
         "https://127.0.0.2/products/77", {}},
        {"receipt path under another scheme", codes({"ftp://127.0.0.2/receipts/77"}), Action::ReturnText,
         "ftp://127.0.0.2/receipts/77", {}},
        {"team invitation", codes({"tallymora://join?token=T1"}), Action::ReturnText, "tallymora://join?token=T1", {}},
    };
    for (const DetectionCase &c : cases) {
        const ScanDecision decision = decideScan(c.capture, kDefault);
        EXPECT_EQ(decision.action, c.action) << c.what;
        EXPECT_EQ(decision.text, c.text) << c.what;
        // The encoded form is compared because QUrl's ordinary text form may show an escape such
        // as %20 as a plain space, which would hide a wrong escape.
        if (c.action == Action::OpenLink) {
            EXPECT_EQ(decision.link.toEncoded(), c.link) << c.what;
        }
    }
}

TEST(BarcodeScanRules, ReceiptLinksUseTheDefaultServerWhateverItsAddress)
{
    // The host counts, not the scheme or port of the default address.
    EXPECT_EQ(receiptQrVerifyLink("TALLYMORA|S|A1|x|y|z", "https://API.Shop.test").toEncoded(),
              QByteArray("https://api.shop.test/api/v1/verify/A1"));
    // QUrl turns a host into lower case when it parses one, so the default address has to be
    // brought to the same form before the two are compared.
    EXPECT_TRUE(isReceiptLink(QUrl("https://api.shop.test/receipts/1"), "https://API.Shop.test"));
    // The host must match whole. Here the default host is just the beginning of a longer name,
    // which belongs to a different server.
    EXPECT_FALSE(isReceiptLink(QUrl("https://api.shop.test.evil.example/receipts/1"), "https://api.shop.test"));
    // A number that tries to climb out of the verify path stays one segment.
    EXPECT_EQ(receiptQrVerifyLink("TALLYMORA|S|../../admin|x", kDefault).toEncoded(),
              QByteArray("https://127.0.0.2/api/v1/verify/..%2F..%2Fadmin"));
    // With no default address there is no host to build on, and the result is an empty link
    // instead of a relative one.
    EXPECT_TRUE(receiptQrVerifyLink("TALLYMORA|S|A1", QString()).isEmpty());
}

TEST(BarcodeScanRules, ReadsTheCodesOfACameraPicture)
{
    const QString text = QStringLiteral("TALLYMORA|S|INV 1/2|x");
    // The code is drawn 240 pixels square and centred, as (640 - 240) / 2 = 200 and (480 - 240) /
    // 2 = 120. This leaves the light margin around it that a QR reader needs to find its edges.
    QImage frame(640, 480, QImage::Format_RGB32);
    frame.fill(Qt::white);
    {
        // The inner block ends the painter before the image is read; an image should not be used
        // elsewhere while a painter is still active on it.
        QPainter painter(&frame);
        QrCode::encode(text).paint(painter, QRectF(200, 120, 240, 240));
    }
    const QList<ScannedCode> read = readCodesInImage(frame);
    ASSERT_EQ(read.size(), 1);
    EXPECT_EQ(read.first().rawValue, text);
    // Feeding the reader's output to the decision shows that the two agree on the form of a code.
    EXPECT_EQ(decideScan(read, kDefault).action, Action::OpenLink);

    QImage blank(320, 240, QImage::Format_RGB32);
    blank.fill(Qt::gray);
    // A picture without a code and a null image both give an empty list, which decideScan then
    // ignores.
    EXPECT_TRUE(readCodesInImage(blank).isEmpty());
    EXPECT_TRUE(readCodesInImage(QImage()).isEmpty());
}

} // namespace
