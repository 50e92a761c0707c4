// Telling a handheld scanner from a person at the keyboard: a code typed
// at scanner speed and ended with Enter is a scan; the same keys typed
// slowly, a short burst, or Enter after a pause are ordinary typing. Time
// comes from a manual clock that the test moves between keys.

#include "support/ManualClock.h"
#include "ui/ScannerInput.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::test;

namespace {

struct Typist {
    ManualClock clock;
    QLineEdit field;
    ScannerInputDetector detector{&field, clock};
    QStringList scans;
    QStringList enters;
    int returnsSeen = 0;

    Typist()
    {
        QObject::connect(&detector, &ScannerInputDetector::scanned, [this](const QString &code) { scans << code; });
        QObject::connect(&detector, &ScannerInputDetector::enterPressed, [this](const QString &text) { enters << text; });
        QObject::connect(&field, &QLineEdit::returnPressed, [this] { ++returnsSeen; });
    }
    // Types each character gapMs after the one before.
    void type(const QString &text, qint64 gapMs)
    {
        for (const QChar c : text) {
            clock.setNow(clock.now().addMSecs(gapMs));
            QTest::keyClick(&field, c.toLatin1());
        }
    }
    void enter(qint64 afterMs)
    {
        clock.setNow(clock.now().addMSecs(afterMs));
        QTest::keyClick(&field, Qt::Key_Return);
    }
};

} // namespace

TEST(ScannerInput, OnlyFastTypingEndedWithEnterIsAScan)
{
    struct Case {
        const char *name;
        QString slowPrefix; // typed by hand first
        QString fast;       // then typed with the gap below
        qint64 gapMs;
        qint64 enterAfterMs;
        QString scanned; // empty: no scan, Enter goes on as usual
    } cases[] = {
        {"a scanner's barcode", "", "06001234567890", 8, 8, "06001234567890"},
        {"at the longest gap a scanner leaves", "", "SKU-77", 60, 60, "SKU-77"},
        {"the same code typed by a person", "", "06001234567890", 180, 150, ""},
        {"fast typing then a pause before Enter", "", "06001234567890", 8, 400, ""},
        {"a burst too short for a code", "", "123", 5, 5, ""},
        {"a scan after text typed by hand", "ric", "6200000000028", 10, 10, "6200000000028"},
    };
    for (const Case &c : cases) {
        Typist t;
        t.type(c.slowPrefix, 300);
        t.clock.setNow(t.clock.now().addMSecs(300));
        t.type(c.fast, c.gapMs);
        t.enter(c.enterAfterMs);
        if (c.scanned.isEmpty()) {
            EXPECT_TRUE(t.scans.isEmpty()) << c.name;
            EXPECT_EQ(t.enters, QStringList{c.slowPrefix + c.fast}) << c.name;
            EXPECT_EQ(t.returnsSeen, 1) << c.name;
        } else {
            EXPECT_EQ(t.scans, QStringList{c.scanned}) << c.name;
            EXPECT_TRUE(t.enters.isEmpty()) << c.name;
            EXPECT_EQ(t.returnsSeen, 0) << c.name << ": the scanner's Enter goes no further";
        }
    }
}

TEST(ScannerInput, EachScanStandsAlone)
{
    Typist t;
    t.type("6200000000028", 10);
    t.enter(10);
    t.field.clear();
    // A second code a moment later, and an edit key in the middle of typing.
    t.type("4000000000006", 10);
    t.enter(10);
    t.type("12", 10);
    QTest::keyClick(&t.field, Qt::Key_Backspace);
    t.type("345", 10);
    t.enter(10);
    EXPECT_EQ(t.scans, (QStringList{"6200000000028", "4000000000006"}));
    EXPECT_EQ(t.enters.size(), 1);
}
