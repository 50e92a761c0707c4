// The sign-in page as a person sees it: its language, its direction, its
// busy state and its size.

#include "features/signin/LoginScreen.h"
#include "features/signin/RegistrationDialog.h"
#include "signin/SignInTestSupport.h"

#include "core/AppState.h"
#include "core/TextLookup.h"
#include "support/TestApp.h"
#include "support/VisibleTexts.h"

#include <QAbstractButton>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::test;

namespace {

// The sign-in page in a window of its own, as the root shows it: the window
// names the application state and takes the language's direction.
struct PageWindow {
    explicit PageWindow(const QString &language, QSize size = QSize(480, 900))
    {
        app.state->languageProvider().set(language);
        setAppStateContext(&window, app.state.get());
        window.setLayoutDirection(localeFor(language).textDirection());
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        services = std::make_shared<TestSignInServices>();
        screen = new LoginScreen(*app.state, services, &window);
        layout->addWidget(screen);
        window.resize(size);
        window.show();
        processEvents();
    }

    TestApp app;
    QWidget window;
    std::shared_ptr<TestSignInServices> services;
    LoginScreen *screen = nullptr;
};

// Columns of the image that hold anything but the background of the
// button's middle row band.
std::vector<bool> inkColumns(const QImage &image, const QColor &background)
{
    std::vector<bool> ink(static_cast<std::size_t>(image.width()), false);
    for (int x = 0; x < image.width(); ++x) {
        for (int y = image.height() / 4; y < image.height() * 3 / 4; ++y) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - background.red()) + std::abs(c.green() - background.green())
                    + std::abs(c.blue() - background.blue())
                > 90) {
                ink[static_cast<std::size_t>(x)] = true;
                break;
            }
        }
    }
    return ink;
}

// The widest run of empty columns between the first and the last inked
// column, leaving out a few pixels at each edge (the border).
int widestInnerGap(const std::vector<bool> &ink, int edge)
{
    int first = -1;
    int last = -1;
    for (int x = edge; x < static_cast<int>(ink.size()) - edge; ++x) {
        if (ink[static_cast<std::size_t>(x)]) {
            if (first < 0)
                first = x;
            last = x;
        }
    }
    int widest = 0;
    int run = 0;
    for (int x = first; x >= 0 && x <= last; ++x) {
        run = ink[static_cast<std::size_t>(x)] ? 0 : run + 1;
        widest = std::max(widest, run);
    }
    return widest;
}

} // namespace

TEST(LoginScreenLook, KiswahiliAndArabicShowNoEnglishTextTheTablesHold)
{
    const struct {
        QString language;
        QString wrongPassword;
        QString signIn;
    } cases[] = {
        {"sw", "Barua pepe/simu au nenosiri si sahihi", "Ingia"},
        {"ar", "البريد الإلكتروني/الهاتف أو كلمة المرور غير صحيحة", "تسجيل الدخول"},
    };
    for (const auto &c : cases) {
        const QString &language = c.language;
        PageWindow w(language);
        // The wrong-password line too.
        w.app.http->on("POST", kLoginPath, FakeAnswer::json(401, QJsonObject{{"detail", "Invalid credentials"}}));
        await(w.screen->flow().login("ann@shop.co", "nope"));
        processEvents();
        const QStringList english = untranslatedTexts(&w.window, language);
        EXPECT_TRUE(english.isEmpty()) << language.toStdString() << ": " << english.join(" | ").toStdString();
        EXPECT_EQ(w.screen->findChild<QLabel *>("errorText")->text(), c.wrongPassword);
        EXPECT_EQ(w.screen->findChild<QPushButton *>("signInButton")->text(), c.signIn);
    }
}

TEST(LoginScreenLook, TheSignUpFormAndItsCheckSpeakTheUsersLanguage)
{
    const struct {
        QString language;
        QString namesMissing;
    } cases[] = {
        {"sw", "Weka jina la mmiliki na jina la biashara."},
        {"ar", "أدخل اسم المالك واسم النشاط التجاري."},
    };
    for (const auto &c : cases) {
        const QString &language = c.language;
        PageWindow w(language);
        auto *dialog = new RegistrationDialog(language, &w.window);
        dialog->show();
        processEvents();
        const QStringList english = untranslatedTexts(dialog, language);
        EXPECT_TRUE(english.isEmpty()) << language.toStdString() << ": " << english.join(" | ").toStdString();
        // A form sent without names is refused in the same language.
        await(w.screen->flow().createAccount(RegistrationForm::initial()));
        EXPECT_EQ(w.screen->findChild<QLabel *>("errorText")->text(), c.namesMissing);
        delete dialog;
    }
}

TEST(LoginScreenLook, InArabicTheInvitationButtonKeepsItsIconBesideItsText)
{
    for (const QString &language : {QStringLiteral("en"), QStringLiteral("ar")}) {
        PageWindow w(language);
        EXPECT_EQ(w.window.layoutDirection(), language == "ar" ? Qt::RightToLeft : Qt::LeftToRight);
        auto *scan = w.screen->findChild<QPushButton *>("scanInvitationButton");
        ASSERT_NE(scan, nullptr);
        EXPECT_EQ(scan->isRightToLeft(), language == "ar");
        ASSERT_GT(scan->width(), 300); // full width: room for the icon to drift away
        const QImage image = scan->grab().toImage();
        const QColor background = image.pixelColor(6, image.height() / 2);
        // Icon, gap, text: nothing wider than a few letters' space apart.
        EXPECT_LT(widestInnerGap(inkColumns(image, background), 4), 16) << language.toStdString();
    }
}

TEST(LoginScreenLook, ButtonsLookDisabledWhileSigningIn)
{
    PageWindow w("en");
    const char *names[] = {"scanInvitationButton", "createAccountButton", "forgotPasswordButton", "signInButton"};
    std::vector<QImage> before;
    for (const char *name : names)
        before.push_back(w.screen->findChild<QPushButton *>(name)->grab().toImage());

    // A sign-in whose answer never comes keeps the page busy.
    w.app.http->on("POST", kLoginPath, FakeAnswer::fail(FakeFailure::noAnswer));
    QCoro::Task<void> pending = w.screen->flow().login("ann@shop.co", "secret");
    processEvents();
    ASSERT_TRUE(w.screen->flow().isBusy());
    for (std::size_t i = 0; i < std::size(names); ++i) {
        auto *button = w.screen->findChild<QPushButton *>(names[i]);
        EXPECT_FALSE(button->isEnabled()) << names[i];
        if (std::string(names[i]) == "signInButton")
            continue; // its text changes anyway
        EXPECT_NE(button->grab().toImage(), before[i]) << names[i] << " looks the same when disabled";
    }
    // The request times out; the page is free again and looks it.
    w.app.clock.advance(60000);
    await(std::move(pending));
    EXPECT_FALSE(w.screen->flow().isBusy());
    EXPECT_EQ(w.screen->findChild<QPushButton *>("scanInvitationButton")->grab().toImage(), before[0]);
}

TEST(LoginScreenLook, FitsTheDefaultWindowAndScrollsInASmallerOne)
{
    // The window opens at 1100 by 760; on a 1280 by 800 screen a panel and
    // the title bar leave it about 700 high. The page fits that, with an
    // error line shown, in the longest of the languages too.
    for (const QString &language : {QStringLiteral("en"), QStringLiteral("fr"), QStringLiteral("sw")}) {
        PageWindow large(language, QSize(1100, 700));
        large.app.http->on("POST", kLoginPath, FakeAnswer::json(401, QJsonObject{{"detail", "Invalid credentials"}}));
        await(large.screen->flow().login("ann@shop.co", "nope"));
        processEvents();
        ASSERT_TRUE(large.screen->findChild<QLabel *>("errorText")->isVisible());
        auto *scroll = large.screen->findChild<QScrollArea *>();
        ASSERT_NE(scroll, nullptr);
        EXPECT_FALSE(scroll->verticalScrollBar()->isVisible()) << language.toStdString();
        EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0) << language.toStdString();
    }

    PageWindow small("en", QSize(600, 480));
    auto *smallScroll = small.screen->findChild<QScrollArea *>();
    EXPECT_GT(smallScroll->verticalScrollBar()->maximum(), 0);
}

TEST(LoginScreenLook, TheLogoTileShowsItsLettersInItsMiddle)
{
    PageWindow w("en");
    auto *tile = w.screen->findChild<QWidget *>("appLogo");
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->size(), QSize(112, 112));
    const QImage image = tile->grab().toImage();
    // The letters are the light pixels on the dark tile (inside its rounded
    // corners, where the page's own light ground shows).
    QRect ink;
    for (int y = 16; y < image.height() - 16; ++y) {
        for (int x = 16; x < image.width() - 16; ++x) {
            if (qGray(image.pixel(x, y)) > 200)
                ink |= QRect(x, y, 1, 1);
        }
    }
    ASSERT_FALSE(ink.isEmpty()) << "the tile shows no letters";
    // Two letters about 40 pixels high, centred both ways.
    EXPECT_GT(ink.height(), 24);
    EXPECT_LT(ink.height(), 40);
    EXPECT_GT(ink.width(), 40);
    EXPECT_LT(ink.width(), 90);
    EXPECT_LE(std::abs(ink.center().x() - image.width() / 2), 2);
    EXPECT_LE(std::abs(ink.center().y() - image.height() / 2), 2);
}
