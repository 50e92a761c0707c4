// The reports page against the demo server, through the real HTTP client:
// the month opens, "week" loads the week with its comparison, and the full
// report is exported as a PDF into the export folder.

#include "core/AppState.h"
#include "export/ExportTestSupport.h"
#include "features/reports/ReportsScreen.h"
#include "server/DemoApiServer.h"
#include "support/DemoSignIn.h"
#include "support/Loopback.h"
#include "support/RecordingPlatformServices.h"
#include "ui/ExportShare.h"

#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::test;

TEST(ReportsDemo, TheWeekLoadsAndTheFullReportIsExported)
{
    DemoApiServer server(kDemoServerNow);
    DemoSignIn demo(server);
    ASSERT_TRUE(demo.signedIn) << demo.signInError.toStdString();
    demo.state().currencyProvider.setForBusiness(QStringLiteral("TZS"), QString::fromLatin1(kDemoBusinessId));
    // The folder is removed when the test ends, and the exported file with it.
    QTemporaryDir root;
    RecordingPlatformServices platform;
    ExportShareHost *host = ExportShareHost::install(&demo.window, platform, root.path());
    QStringList messages;
    // The collected messages serve twice: the first one shows that the export has ended, and they
    // are printed if the file can't be opened.
    host->setMessageHandler([&messages](QWidget *, const QString &text) { messages << text; });

    auto *page = demo.show(new ReportsScreen(demo.state()));
    int loads = 0;
    // The counter is connected after the page is shown, so it relies on the load finishing later,
    // in the event loop. Waiting for an exact count keeps the month's load from being taken for
    // the week's.
    QObject::connect(page, &ShellPage::loadFinished, &demo.window, [&loads] { ++loads; });
    ASSERT_TRUE(waitUntil([&] { return loads == 1; }));
    ASSERT_EQ(page->view(), ShellPage::View::Content) << page->failureText().toStdString();
    // The server's today is Wednesday 6 March 2024.
    EXPECT_EQ(page->report().value("start_date").toString(), "2024-03-01");

    QTest::mouseClick(demo.window.findChild<QAbstractButton *>("periodChip_week"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return loads == 2; }));
    const QJsonObject week = page->report();
    // The week starts on Monday, two days before the server's Wednesday.
    EXPECT_EQ(week.value("start_date").toString(), "2024-03-04");
    EXPECT_GT(week.value("summary").toObject().value("sales").toDouble(), 0);
    EXPECT_TRUE(week.value("comparison").toObject().contains("sales_change_percent"));
    EXPECT_EQ(week.value("staff_performance").toArray().size(), 3);

    QTest::mouseClick(demo.window.findChild<QAbstractButton *>("reportsPreviewFull"), Qt::LeftButton);
    // The preview appears some time after the click, so its share button is awaited before it is
    // pressed.
    ASSERT_TRUE(waitUntil([&] { return demo.window.findChild<QWidget *>("reportPreviewShare") != nullptr; }));
    QTest::mouseClick(demo.window.findChild<QAbstractButton *>("reportPreviewShare"), Qt::LeftButton);
    QDialog *choice = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        // Dialogs are searched by name and visibility, so a hidden one still owned by the window
        // isn't picked.
        for (QDialog *d : demo.window.findChildren<QDialog *>("exportChoiceDialog"))
            if (d->isVisible())
                choice = d;
        return choice != nullptr;
    }));
    // A check box reacts only on its box and label. The default click goes to the widget's centre,
    // which can miss both when the widget is wide, so the click is placed near the left edge.
    QTest::mouseClick(choice->findChild<QCheckBox *>("exportPdfCheck"), Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseClick(choice->findChild<QPushButton *>("exportDownloadButton"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !messages.isEmpty(); }));

    // The shop's name, then the report's title.
    const QString name = QStringLiteral("Demo-Duka-Complete-Business-Performance-Report-") +
                         demo.state().clock().now().toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".pdf");
    // The date in the name comes from the app's clock, not from the server's day in March 2024, so
    // the expected name reads that same clock.
    QFile file(root.path() + QStringLiteral("/Kivo Revaz/") + name);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << messages.join('|').toStdString();
    OpenedPdf pdf(file.readAll());
    ASSERT_TRUE(pdf.ready());
    // Line breaks and repeated spaces in the extracted text are folded into single spaces, so a
    // phrase wrapped in a table cell is still found.
    const QString text = pdf.pageTexts().join(' ').simplified();
    // The shop's own name, products and people.
    EXPECT_TRUE(text.contains(QString::fromLatin1(kDemoBusinessName)));
    // The low stock mark is printed as words after the product's name. These rows and the staff
    // name below show that the full report holds its inventory and staff parts.
    EXPECT_TRUE(text.contains("Bar soap (Low stock)"));
    EXPECT_TRUE(text.contains("Soda 350 ml (Low stock)"));
    EXPECT_TRUE(text.contains("Baraka Mushi"));
}
