// The scanner page pushed through scanCode, fed by a scripted code source.

#include "ui/BarcodeScannerScreen.h"
#include "ui/CameraCodeSource.h"
#include "support/FakeCodeScanSource.h"

#include "core/Async.h"
#include "support/RecordingPlatformServices.h"
#include "support/ScreenFixture.h"
#include "ui/ExportShare.h"
#include "ui/PageStack.h"

#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QPointer>
#include <QToolButton>

using namespace kivo;
using namespace kivo::test;

namespace {

// A window with a page stack, the recording platform and the fake source.
struct ScannerFixture {
    ScreenFixture f;
    RecordingPlatformServices platform;
    PageStack *stack = nullptr;
    QWidget *home = nullptr;
    // Turns null by itself when the fake is destroyed, so a test can see that the camera went away
    // with its page, and no dangling pointer is left after closing.
    QPointer<FakeCodeScanSource> source;
    // Runs on a new fake before the page receives it. It must be set before open(), as the page
    // reads the camera's abilities and starts it while opening.
    std::function<void(FakeCodeScanSource &)> prepare;

    // Whether scanCode completed, and with what.
    bool done = false;
    // Empty both before the scan ends and when it ends with nothing, so it has to be read together
    // with done.
    std::optional<QString> result;

    // The scan's caller resumes while `result` still exists.
    ~ScannerFixture() { f.closePages(); }

    // Passing false leaves the page to make its own camera source, which is how the last test
    // reaches the real one.
    explicit ScannerFixture(bool installFake = true)
    {
        // With the recording platform installed on the window, the links that the page opens end
        // up in openedUrls.
        ExportShareHost::install(&f.window, platform, f.app.dir.path());
        home = new QWidget;
        stack = f.show(new PageStack(home));
        if (installFake) {
            // Makes a new fake for each call and hands it over. The fixture keeps just a weak
            // pointer, because the fake's life ends with the page. Capturing the fixture is also
            // why it has to outlive the pages it shows.
            installCodeScanSourceMaker(&f.window, [this]() -> CodeScanSource * {
                auto *fake = new FakeCodeScanSource;
                if (prepare)
                    prepare(*fake);
                source = fake;
                return fake;
            });
        }
    }

    void open()
    {
        // Clears what an earlier scan left, so one fixture can scan twice without the first result
        // passing for the second.
        done = false;
        result.reset();
        // The scan finishes only when its page closes, so the test starts it and goes on instead
        // of waiting. An exception is dropped here and shows up as done staying false.
        runDetached(collect(), [](std::exception_ptr) {});
        f.settle();
    }

    // Read when open() starts the scan; a change after that has no effect on the page already
    // shown.
    ScanPurpose purpose = ScanPurpose::ProductOrReceipt;

    QCoro::Task<void> collect()
    {
        result = co_await scanCode(f.state(), home, purpose);
        // Set after the assignment, so once done is true the result is final.
        done = true;
    }

    // Home is the first page of the stack and the scanner the second.
    bool pageOpen() const { return stack->depth() == 2; }
};

TEST(BarcodeScannerScreen, ProductCodeComesBackNormalisedAndTheCameraStopsFirst)
{
    ScannerFixture s;
    // Keeps the stop unfinished until finishStop is called, which opens up the time between asking
    // the camera to stop and its having stopped.
    s.prepare = [](FakeCodeScanSource &fake) { fake.stopsAtOnce = false; };
    s.open();
    ASSERT_TRUE(s.pageOpen());
    ASSERT_TRUE(s.source);
    EXPECT_EQ(s.source->startCalls, 1);
    EXPECT_EQ(s.f.textOf("scannerTitle"), "Scan Product Or Receipt");

    s.source->read({QString(QChar(0xFEFF)) + " 6001234567890" + QChar(0x200B)});
    s.f.settle();
    EXPECT_EQ(s.source->stopCalls, 1);
    EXPECT_FALSE(s.done); // waits until the camera has stopped
    // A detection that arrives while the camera stops is ignored.
    s.source->read({"999"});
    s.f.settle();
    // Still one call: the late code neither starts a second stop nor, as the result below shows,
    // replaces the first code.
    EXPECT_EQ(s.source->stopCalls, 1);
    s.source->finishStop();
    s.f.settle();
    ASSERT_TRUE(s.done);
    EXPECT_EQ(s.result, std::optional<QString>("6001234567890"));
    EXPECT_FALSE(s.pageOpen());
    EXPECT_TRUE(s.platform.openedUrls.empty());
}

TEST(BarcodeScannerScreen, ReceiptQrOpensItsVerifyPageAndReturnsNothing)
{
    ScannerFixture s;
    s.open();
    s.source->read({"TALLYMORA|S|INV 1/2|x", "6001234567890"});
    s.f.settle();
    ASSERT_TRUE(s.done);
    // The scan is done but has no code: the receipt was dealt with in the browser, and the caller
    // must not look it up as a product. The second code of the same detection is not used in its
    // place.
    EXPECT_EQ(s.result, std::nullopt);
    ASSERT_EQ(s.platform.openedUrls.size(), 1u);
    EXPECT_EQ(s.platform.openedUrls[0].toEncoded(), QByteArray("https://127.0.0.2/api/v1/verify/INV%201%2F2"));
    EXPECT_FALSE(s.pageOpen());
}

TEST(BarcodeScannerScreen, BlankCodeIsIgnoredAndScanningGoesOn)
{
    ScannerFixture s;
    s.open();
    s.source->read({QString(" ") + QChar(0x200B) + QChar(0xFEFF) + " "});
    s.f.settle();
    // The camera is stopped only for a code that leads somewhere; stopping here would leave the
    // page open with nothing being read.
    EXPECT_EQ(s.source->stopCalls, 0);
    EXPECT_TRUE(s.pageOpen());
    EXPECT_FALSE(s.done);
    // Links that are not receipts of the default server come back as text.
    s.source->read({"tallymora://join?token=T1"});
    s.f.settle();
    EXPECT_EQ(s.result, std::optional<QString>("tallymora://join?token=T1"));
}

TEST(BarcodeScannerScreen, ReceiptThatWillNotOpenRestartsTheCameraAndTheNextCodeCounts)
{
    ScannerFixture s;
    s.platform.openUrlSucceeds = false;
    s.open();
    s.source->read({"https://127.0.0.2/receipts/77"});
    s.f.settle();
    EXPECT_EQ(s.f.snackText(), "Could not open the receipt link in this browser.");
    EXPECT_TRUE(s.pageOpen());
    EXPECT_FALSE(s.done);
    // The camera was stopped before the link was tried, so a failed opening has to start it again,
    // or the page would stay open without reading another code.
    EXPECT_EQ(s.source->startCalls, 2);
    EXPECT_TRUE(s.source->running);
    // The platform records a refused link as well, so this is one attempt. The count stays at 1
    // below because the next address is on another host and comes back as text.
    ASSERT_EQ(s.platform.openedUrls.size(), 1u);

    s.source->read({"https://other.example/receipts/77"});
    s.f.settle();
    ASSERT_TRUE(s.done);
    EXPECT_EQ(s.result, std::optional<QString>("https://other.example/receipts/77"));
    EXPECT_EQ(s.platform.openedUrls.size(), 1u);
}

TEST(BarcodeScannerScreen, PageClosedWhileTheCameraStopsDropsTheCode)
{
    ScannerFixture s;
    s.prepare = [](FakeCodeScanSource &fake) { fake.stopsAtOnce = false; };
    s.open();
    s.source->read({"https://127.0.0.2/receipts/77"});
    s.f.settle();
    ASSERT_FALSE(s.done);
    // Closing ends the scan at once. It does not wait for the camera, whose stop is never finished
    // in this test.
    s.f.click("scannerBackButton");
    ASSERT_TRUE(s.done);
    EXPECT_EQ(s.result, std::nullopt);
    // The page and its camera are gone; the stop that was awaited ends without
    // opening the receipt or closing anything else.
    EXPECT_FALSE(s.source);
    // Gives leftover work a chance to run, so that a link opened late would show up in the checks
    // below.
    s.f.settle();
    EXPECT_TRUE(s.platform.openedUrls.empty());
    // If the abandoned scan closed a page after the user already had, it would be home that
    // disappeared.
    EXPECT_EQ(s.stack->depth(), 1);
    EXPECT_EQ(s.stack->topPage(), s.home);
}

TEST(BarcodeScannerScreen, TheInvitationScannerSpeaksOfInvitations)
{
    ScannerFixture s;
    s.purpose = ScanPurpose::TeamInvitation;
    s.open();
    ASSERT_TRUE(s.pageOpen());
    EXPECT_EQ(s.f.textOf("scannerTitle"), "Scan team invitation");
    EXPECT_EQ(s.f.textOf("scannerCaption"), "Scan the team invitation QR code that the business owner shows you.");
    s.source->read({"tallymora://invite?code=abc"});
    s.f.settle();
    ASSERT_TRUE(s.done);
    EXPECT_EQ(s.result, std::optional<QString>("tallymora://invite?code=abc"));
}

// The caption under the camera's guide shows every line of its text, with
// or without a camera, at both window sizes and in a longer language.
TEST(BarcodeScannerScreen, TheCaptionShowsWhole)
{
    struct Case {
        ScanPurpose purpose;
        bool camera;
        const char *language;
        QSize window;
    };
    const Case cases[] = {
        {ScanPurpose::ProductOrReceipt, false, "en", QSize(1024, 640)},
        {ScanPurpose::ProductOrReceipt, true, "en", QSize(1366, 768)},
        {ScanPurpose::TeamInvitation, false, "ar", QSize(1366, 768)},
        {ScanPurpose::TeamInvitation, false, "sw", QSize(1024, 640)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + std::to_string(c.window.width()) + (c.camera ? " camera" : ""));
        ScannerFixture s;
        // The language, like the window size, is set before the page opens, so its first layout
        // already uses the text and width under test.
        s.f.state().languageProvider().set(QString::fromLatin1(c.language));
        s.f.window.resize(c.window);
        s.purpose = c.purpose;
        const bool camera = c.camera;
        s.prepare = [camera](FakeCodeScanSource &fake) { fake.camera = camera; };
        s.open();
        ASSERT_TRUE(s.pageOpen());
        s.f.settle();
        auto *caption = s.f.find<QLabel>("scannerCaption");
        ASSERT_NE(caption, nullptr);
        // A label's height depends on its width only while it wraps its text, so this makes sure
        // that the comparison below is about wrapped lines.
        ASSERT_TRUE(caption->hasHeightForWidth());
        // Two pixels are allowed for rounding: a caption that needs 60 passes at 58 but fails at
        // 57, long before a whole line is cut off.
        EXPECT_GE(caption->height(), caption->heightForWidth(caption->width()) - 2)
            << caption->text().toStdString() << " at " << caption->width() << " px";
        s.f.click("scannerBackButton");
    }
}

TEST(BarcodeScannerScreen, WithoutACameraTheTypedCodeIsUsedAndBackGivesNothing)
{
    ScannerFixture s;
    s.prepare = [](FakeCodeScanSource &fake) { fake.camera = false; };
    s.open();
    EXPECT_TRUE(s.f.shows("scannerNoCameraNote"));
    EXPECT_EQ(s.f.textOf("scannerCaption"),
              "Scan a product barcode or QR code.\nReceipt QR codes open in your browser automatically.");
    // Without a camera both buttons are hidden, whereas a single camera leaves the switch button
    // in place but disabled.
    EXPECT_FALSE(s.f.shows("scannerTorchButton"));
    EXPECT_FALSE(s.f.shows("scannerSwitchCameraButton"));

    // Blank typing does nothing; a typed code goes through the same decision.
    s.f.click("scannerManualButton");
    EXPECT_TRUE(s.pageOpen());
    auto *field = s.f.find<QLineEdit>("scannerManualField");
    QTest::keyClicks(field, "  ABC-1");
    field->insert(QString(QChar(0x200B))); // pasted: no key types it
    s.f.click("scannerManualButton");
    ASSERT_TRUE(s.done);
    // The leading blanks and the invisible mark are removed just as they are from a scanned code.
    EXPECT_EQ(s.result, std::optional<QString>("ABC-1"));

    s.open();
    ASSERT_TRUE(s.pageOpen());
    s.f.click("scannerBackButton");
    ASSERT_TRUE(s.done);
    // open() cleared the earlier ABC-1, so this empty result belongs to the second scan.
    EXPECT_EQ(s.result, std::nullopt);
}

TEST(BarcodeScannerScreen, TorchShowsOnlyWhereTheCameraHasOneAndCamerasCycle)
{
    struct Case {
        bool torch;
        int cameras;
        bool torchShown;
        bool switchEnabled;
    };
    for (const Case c : {Case{true, 2, true, true}, Case{false, 1, false, false}}) {
        ScannerFixture s;
        s.prepare = [c](FakeCodeScanSource &fake) {
            fake.torch = c.torch;
            fake.cameras = c.cameras;
        };
        s.open();
        EXPECT_EQ(s.f.shows("scannerTorchButton"), c.torchShown);
        EXPECT_FALSE(s.f.shows("scannerNoCameraNote"));
        auto *switcher = s.f.find<QToolButton>("scannerSwitchCameraButton");
        EXPECT_EQ(switcher->isEnabled(), c.switchEnabled);
        if (c.torchShown) {
            // The same button switches both ways: the first click turns the torch on and the
            // second turns it off.
            s.f.click("scannerTorchButton");
            EXPECT_TRUE(s.source->torchIsOn);
            s.f.click("scannerTorchButton");
            EXPECT_FALSE(s.source->torchIsOn);
        }
        if (c.switchEnabled) {
            s.f.click("scannerSwitchCameraButton");
            EXPECT_EQ(s.source->switchCalls, 1);
        }
    }
}

// The camera module sits beside the application, not beside the tests: the
// page's own source then has no camera and the typed code still works.
TEST(BarcodeScannerScreen, WithoutTheCameraModuleThePageTakesTypedCodes)
{
    CameraCodeSource source;
    EXPECT_FALSE(source.hasCamera());
    EXPECT_FALSE(source.torchSupported());
    // The spy has to be connected before stop(), because the signal is counted right after the
    // call with no event loop in between.
    QSignalSpy stopped(&source, &CodeScanSource::stopped);
    source.start();
    source.stop();
    // The signal must come even when there was no camera to stop, since the page waits for the
    // stop before it hands over a code. Without it a typed code would never be returned.
    EXPECT_EQ(stopped.count(), 1);

    ScannerFixture s(false);
    s.open();
    ASSERT_TRUE(s.pageOpen());
    EXPECT_TRUE(s.f.shows("scannerNoCameraNote"));
    QTest::keyClicks(s.f.find<QLineEdit>("scannerManualField"), "6001234567890");
    // The Return key in the field does the same as the button beside it.
    QTest::keyClick(s.f.find<QLineEdit>("scannerManualField"), Qt::Key_Return);
    s.f.settle();
    ASSERT_TRUE(s.done);
    EXPECT_EQ(s.result, std::optional<QString>("6001234567890"));
}

} // namespace
