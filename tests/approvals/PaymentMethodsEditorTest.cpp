/*
 * Checks how a business's payment methods are edited, saved and offered to payment forms.
 * EditorFixture runs the setup dialog as a detached coroutine, so a test can tick boxes and press
 * buttons while the dialog waits, then read the result. A save goes two ways: to the server inside
 * the complete business settings, and to a copy on the device that still serves when the server
 * does not answer. PaymentMethodFields turns such a configuration into dropdowns and reports
 * choices through callbacks, which Reported records. Script the transport before calling open,
 * because the flow reads the settings at once.
 */
#include "core/AppState.h"
#include "core/Async.h"
#include "core/PaymentMethods.h"
#include "core/Preferences.h"
#include "core/Session.h"
#include "support/FakeTransport.h"
#include "support/ManualClock.h"
#include "support/TestApp.h"
#include "ui/PaymentMethodFields.h"
#include "ui/SnackBar.h"
#include "ui/UiTestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::test;

namespace {

// Records what the dropdowns report: events keeps the order, while category and provider hold the
// latest values, as a form would. The callbacks keep a pointer to it, so declare it before the
// fields that use it.
struct Reported {
    QStringList events;
    QString category;
    std::optional<QString> provider;
};

PaymentMethodFieldsSpec fieldsSpec(const PaymentMethodConfig &config, const QString &category, bool includeCredit, Reported *out)
{
    PaymentMethodFieldsSpec spec;
    spec.config = config;
    spec.category = category;
    spec.includeCredit = includeCredit;
    spec.onCategoryChanged = [out](const QString &key) {
        out->events << "category:" + key;
        out->category = key;
    };
    spec.onProviderChanged = [out](const std::optional<QString> &provider) {
        out->events << "provider:" + provider.value_or("<none>");
        out->provider = provider;
    };
    return spec;
}

void choose(QComboBox *combo, const QString &key)
{
    const int index = combo->findData(key);
    ASSERT_GE(index, 0) << key.toStdString();
    // Qt sends activated for a user's choice and not for setCurrentIndex, so the signal is sent by
    // hand to act like a click on the item.
    combo->setCurrentIndex(index);
    Q_EMIT combo->activated(index);
}

// Mobile money has two providers, so the first and the chosen one can differ. Bank has one, and
// card has none.
PaymentMethodConfig sampleConfig()
{
    PaymentMethodConfig config;
    config.setProviders("mobile_money", {"Airtel Money", "HaloPesa"});
    config.setProviders("bank", {"CRDB"});
    return config;
}

// Settings that have nothing to do with payments. A save sends the whole settings object, so these
// must come back unchanged or the business would lose them.
const QJsonObject kRegional{{"country_code", "TZ"},
                            {"language_code", "sw"},
                            {"currency_code", "TZS"},
                            {"currency_override", true},
                            {"timezone", "Africa/Dar_es_Salaam"}};

// Gives the full settings body as the server sends it. Pass the payment methods as an object; an
// empty one means that the key is there but nothing is enabled.
QJsonObject settingsWith(const QJsonObject &paymentMethods)
{
    QJsonObject settings = kRegional;
    settings.insert("payment_methods", paymentMethods);
    settings.insert("receipt_footer", "Karibu tena");
    return settings;
}

struct EditorFixture {
    EditorFixture()
    {
        await(app.state->sessionProvider.set(Session{QStringLiteral("tok"), QStringLiteral("biz-1"), QStringLiteral("user-1")}));
        host = SnackBarHost::install(&w.window, app.clock);
        screen = new QWidget(&w.window);
    }

    // Starts the setup flow and returns the dialog's editor once shown.
    QWidget *open()
    {
        // The fixture is passed as a parameter and not captured. A coroutine keeps its parameters
        // in its own frame, while captures live in the lambda object, which is gone once open
        // returns and the dialog is still waiting.
        auto run = [](EditorFixture *f) -> QCoro::Task<void> {
            f->result = co_await openPaymentMethodsSetupDialog(f->screen, f->app.state.get());
            // Set after the result, so a test that sees finished can trust result. It also tells a
            // cancelled dialog, which gives false, from one that is still open.
            f->finished = true;
        };
        runDetached(run(this));
        processEvents(10);
        return w.window.findChild<QWidget *>("paymentMethodsDialog");
    }

    void press(QWidget *dialog, const char *button)
    {
        QTest::mouseClick(dialog->findChild<QPushButton *>(button), Qt::LeftButton);
        processEvents(10);
    }

    // Returns the body of each settings write in order. An empty list is how a test proves that
    // nothing was sent.
    std::vector<QJsonObject> puts() const
    {
        std::vector<QJsonObject> out;
        for (const TransportRequest &r : app.http->requestsTo("PUT", "/api/v1/business/settings"))
            out.push_back(QJsonDocument::fromJson(r.body).object());
        return out;
    }

    // Passing no server value leaves the copy on the device as the only source, so this shows what
    // a form would get offline.
    PaymentMethodConfig localCopy() { return resolvePaymentMethods(*app.prefs, "biz-1", QJsonValue()); }

    TestApp app;
    TestWindow w;
    SnackBarHost *host = nullptr;
    QWidget *screen = nullptr;
    bool finished = false;
    bool result = false;
};

} // namespace

TEST(PaymentMethodFields, ShowsTheFormsChoiceOrCashWithoutReportingIt)
{
    struct Case {
        const char *name;
        QString category;
        std::optional<QString> provider;
        bool includeCredit;
        QString shownCategory;
        QString shownProvider; // empty: no provider dropdown
    };
    // A category that is unknown or not offered falls back to cash. A provider that is no longer
    // in the list falls back to the first one, so M-Pesa shows as Airtel Money.
    const Case cases[] = {
        {"credit not offered", "credit", std::nullopt, false, "cash", ""},
        {"credit offered", "credit", std::nullopt, true, "credit", ""},
        {"unknown category", "cheque", std::nullopt, true, "cash", ""},
        {"chosen provider", "mobile_money", QString("HaloPesa"), true, "mobile_money", "HaloPesa"},
        {"provider no longer offered", "mobile_money", QString("M-Pesa"), true, "mobile_money", "Airtel Money"},
        {"category without providers", "card", std::nullopt, true, "card", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Reported reported;
        PaymentMethodFieldsSpec spec = fieldsSpec(sampleConfig(), c.category, c.includeCredit, &reported);
        spec.provider = c.provider;
        PaymentMethodFields fields(spec);
        auto *category = fields.findChild<QComboBox *>("paymentCategoryCombo");
        ASSERT_NE(category, nullptr);
        EXPECT_EQ(category->currentData().toString(), c.shownCategory);
        // Credit must be missing from the list itself when it is not offered, not merely left
        // unselected.
        EXPECT_EQ(category->findData("credit") >= 0, c.includeCredit);
        auto *provider = fields.findChild<QComboBox *>("paymentProviderCombo");
        EXPECT_EQ(provider ? provider->currentText() : QString(), c.shownProvider);
        // Even when a fallback is shown in place of the form's value, building the fields reports
        // nothing. Events stand for the user's choices alone.
        EXPECT_TRUE(reported.events.isEmpty());
    }

    Reported reported;
    PaymentMethodFields fields(fieldsSpec(sampleConfig(), "credit", false, &reported));
    EXPECT_EQ(fields.findChild<QComboBox *>("paymentCategoryCombo")->currentText(), "Cash");
    // The key is made from the category shown, cash, and not from the credit that was asked for.
    // It ends in a dash because there is no provider.
    EXPECT_EQ(fields.fieldsKey(), "payment-fields-cash-");
}

TEST(PaymentMethodFields, ChoosingACategoryReportsItThenItsFirstProvider)
{
    struct Case {
        const char *category;
        QStringList events;
    };
    const Case cases[] = {
        {"mobile_money", {"category:mobile_money", "provider:Airtel Money"}},
        {"card", {"category:card", "provider:<none>"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.category);
        Reported reported;
        PaymentMethodFields fields(fieldsSpec(sampleConfig(), "cash", true, &reported));
        choose(fields.findChild<QComboBox *>("paymentCategoryCombo"), c.category);
        EXPECT_EQ(reported.events, c.events);
    }

    Reported reported;
    PaymentMethodFieldsSpec spec = fieldsSpec(sampleConfig(), "mobile_money", true, &reported);
    PaymentMethodFields fields(spec);
    choose(fields.findChild<QComboBox *>("paymentProviderCombo"), "HaloPesa");
    // Changing the provider within a category must not report the category again.
    EXPECT_EQ(reported.events, QStringList{"provider:HaloPesa"});
}

TEST(PaymentMethodsEditor, TickedAndTypedProvidersAreSavedAndOfferedToForms)
{
    EditorFixture f;
    f.app.http->on("GET", "/api/v1/business/settings", FakeAnswer::json(200, settingsWith(QJsonObject{{"bank", QJsonArray{"CRDB"}}})));
    f.app.http->on("PUT", "/api/v1/business/settings", FakeAnswer::json(200, QJsonObject{{"ok", true}}));
    QWidget *dialog = f.open();
    ASSERT_NE(dialog, nullptr);

    dialog->findChild<QCheckBox *>("paymentPreset_mobile_money_HaloPesa")->click();
    // The name is typed but the add button is not pressed. Confirming has to pick up the pending
    // text, or the user would lose it without notice.
    QTest::keyClicks(dialog->findChild<QLineEdit *>("paymentAdd_bank"), "Equity");
    f.press(dialog, "dialogConfirmButton");

    ASSERT_TRUE(f.finished);
    EXPECT_TRUE(f.result);
    const auto puts = f.puts();
    ASSERT_EQ(puts.size(), 1u);
    // The expected body starts from the same settings and replaces payment_methods alone, so the
    // comparison also proves that the regional fields and the receipt footer survive.
    QJsonObject expected = settingsWith(QJsonObject{});
    PaymentMethodConfig saved;
    saved.setProviders("mobile_money", {"HaloPesa"});
    saved.setProviders("bank", {"CRDB", "Equity"});
    expected.insert("payment_methods", saved.toJson());
    EXPECT_EQ(puts[0], expected);
    EXPECT_EQ(f.localCopy(), saved);
    EXPECT_EQ(f.host->currentText(), "Payment methods saved for this business.");
    // The settings are read once for opening and once more for saving, so the write is built on
    // what the server holds at that moment.
    EXPECT_EQ(f.app.http->requestsTo("GET", "/api/v1/business/settings").size(), 2u);

    // A payment form opened later offers what was saved, even offline.
    Reported reported;
    PaymentMethodFields fields(fieldsSpec(f.localCopy(), "cash", true, &reported));
    auto *category = fields.findChild<QComboBox *>("paymentCategoryCombo");
    choose(category, "mobile_money");
    EXPECT_EQ(category->currentText(), "Mobile Money");
    // The test plays the form's part here: it hands the reported choice back to the fields, and
    // the provider dropdown is looked up after that.
    fields.setChoice(reported.category, reported.provider);
    auto *provider = fields.findChild<QComboBox *>("paymentProviderCombo");
    ASSERT_NE(provider, nullptr);
    EXPECT_EQ(provider->currentText(), "HaloPesa");
    // A payment stores category and provider as one text joined by a colon.
    EXPECT_EQ(storedPaymentMethod(reported.category, reported.provider.value_or(QString())), "mobile_money:HaloPesa");
}

TEST(PaymentMethodsEditor, EditingRules)
{
    // The lower case "crdb" is meant to match the preset CRDB, while "Equity" matches no preset.
    // Card is left out so that one card starts closed.
    PaymentMethodConfig initial;
    initial.setProviders("bank", {"crdb", "Equity"});
    initial.setProviders("mobile_money", {"HaloPesa"});
    PaymentMethodsEditor editor(initial);

    // A preset chosen in another letter case shows ticked; a name of the user's own gets its own box.
    EXPECT_TRUE(editor.findChild<QCheckBox *>("paymentPreset_bank_CRDB")->isChecked());
    EXPECT_FALSE(editor.findChild<QCheckBox *>("paymentPreset_bank_NBC")->isChecked());
    ASSERT_NE(editor.findChild<QCheckBox *>("custom-bank-Equity"), nullptr);
    // A second box for crdb would let the same bank be ticked twice.
    EXPECT_EQ(editor.findChild<QCheckBox *>("custom-bank-crdb"), nullptr);
    EXPECT_TRUE(editor.isExpanded("bank"));
    EXPECT_FALSE(editor.isExpanded("card"));

    // Adding a name already chosen in another case changes nothing and clears the field.
    auto *bankField = editor.findChild<QLineEdit *>("paymentAdd_bank");
    // Covers spaces and letter case together: "  EQUITY " trims to EQUITY, which equals the Equity
    // already there. The stored spelling stays as it was.
    bankField->setText("  EQUITY ");
    editor.findChild<QToolButton *>("paymentAddButton_bank")->click();
    EXPECT_EQ(editor.methods().providers("bank"), (QStringList{"crdb", "Equity"}));
    EXPECT_EQ(bankField->text(), QString());

    // Adding to a closed card opens it.
    editor.findChild<QLineEdit *>("paymentAdd_card")->setText("Visa");
    editor.addCustom("card");
    EXPECT_EQ(editor.methods().providers("card"), QStringList{"Visa"});
    EXPECT_TRUE(editor.isExpanded("card"));

    editor.findChild<QToolButton *>("customRemove-bank-Equity")->click();
    // Lets the editor finish updating its boxes before the test looks for the one that was
    // removed.
    processEvents();
    EXPECT_EQ(editor.methods().providers("bank"), QStringList{"crdb"});
    EXPECT_EQ(editor.findChild<QCheckBox *>("custom-bank-Equity"), nullptr);

    // HaloPesa is the sole provider of its category, so this click unticks it and empties the
    // category. The subtitle has to follow.
    editor.findChild<QCheckBox *>("paymentPreset_mobile_money_HaloPesa")->click();
    processEvents();
    EXPECT_TRUE(editor.methods().providers("mobile_money").isEmpty());
    EXPECT_EQ(editor.findChild<QLabel *>("paymentCardSubtitle_mobile_money")->text(), "Not enabled yet");
}

TEST(PaymentMethodsEditor, CancelWritesNothing)
{
    EditorFixture f;
    f.app.http->on("GET", "/api/v1/business/settings", FakeAnswer::json(200, settingsWith(QJsonObject{})));
    QWidget *dialog = f.open();
    ASSERT_NE(dialog, nullptr);
    // Makes a change first, so that cancelling has something to throw away.
    dialog->findChild<QCheckBox *>("paymentPreset_bank_NBC")->click();
    f.press(dialog, "dialogCancelButton");
    ASSERT_TRUE(f.finished);
    EXPECT_FALSE(f.result);
    EXPECT_TRUE(f.puts().empty());
    // The device's copy must stay empty too. A cancelled choice kept there would later be offered
    // in payment forms.
    EXPECT_EQ(f.localCopy(), emptyPaymentMethods());
    EXPECT_EQ(f.host->currentText(), QString());
}

// A save replaces the whole settings object, so writing without having read it would wipe the
// regional fields. When no readable settings are at hand the choice stays on the device and no
// write is sent.
TEST(PaymentMethodsEditor, UnreadableSettingsAreNeverOverwrittenWithDefaults)
{
    struct Case {
        const char *name;
        std::vector<FakeAnswer> reads;
        bool sent;
    };
    // The first case fails on opening but succeeds on the read before the write, so it may send.
    // In the last case status 200 is not enough: a list and a plain text are not settings that can
    // be merged into.
    const Case cases[] = {
        {"readable on the second try", {FakeAnswer::json(500, QJsonObject{{"detail", "down"}}), FakeAnswer::json(200, settingsWith({}))}, true},
        {"never readable", {FakeAnswer::json(500, QJsonObject{{"detail", "down"}})}, false},
        {"not an object", {FakeAnswer::json(200, QJsonArray{}), FakeAnswer::json(200, QJsonValue("x"))}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EditorFixture f;
        f.app.http->onSequence("GET", "/api/v1/business/settings", c.reads);
        f.app.http->on("PUT", "/api/v1/business/settings", FakeAnswer::json(200, QJsonObject{}));
        QWidget *dialog = f.open();
        ASSERT_NE(dialog, nullptr);
        dialog->findChild<QCheckBox *>("paymentPreset_bank_NBC")->click();
        f.press(dialog, "dialogConfirmButton");
        ASSERT_TRUE(f.finished);
        // The dialog reports success even when nothing was sent, because the choice was kept on
        // the device. The snack text is what tells the two outcomes apart.
        EXPECT_TRUE(f.result);
        EXPECT_EQ(f.localCopy().providers("bank"), QStringList{"NBC"});
        const auto puts = f.puts();
        if (c.sent) {
            ASSERT_EQ(puts.size(), 1u);
            // Each regional field must have come from the successful second read, since the first
            // answer held none of them.
            for (auto it = kRegional.begin(); it != kRegional.end(); ++it)
                EXPECT_EQ(puts[0].value(it.key()), it.value()) << it.key().toStdString();
            EXPECT_EQ(f.host->currentText(), "Payment methods saved for this business.");
        } else {
            EXPECT_TRUE(puts.empty());
            EXPECT_NE(f.host->currentText(), "Payment methods saved for this business.");
            EXPECT_TRUE(f.host->currentText().contains("kept on this device")) << f.host->currentText().toStdString();
        }
    }
}

// Reading works here and the write fails, so the choice must survive a refusal by the server as
// well as an unreachable one.
TEST(PaymentMethodsEditor, RefusedSaveIsReportedAndTheChoiceKeptOnTheDevice)
{
    struct Case {
        const char *name;
        FakeAnswer answer;
        QString reason;
    };
    const Case cases[] = {
        {"refused", FakeAnswer::json(403, QJsonObject{{"detail", "Only the owner can change settings."}}), "Only the owner can change settings."},
        // A server out of reach is told as one, never as a missing network.
        {"server out of reach", FakeAnswer::fail(FakeFailure::refused), "The server is not answering."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EditorFixture f;
        f.app.http->on("GET", "/api/v1/business/settings", FakeAnswer::json(200, settingsWith({})));
        f.app.http->on("PUT", "/api/v1/business/settings", c.answer);
        QWidget *dialog = f.open();
        ASSERT_NE(dialog, nullptr);
        dialog->findChild<QCheckBox *>("paymentPreset_bank_NBC")->click();
        f.press(dialog, "dialogConfirmButton");
        ASSERT_TRUE(f.finished);
        const QString shown = f.host->currentText();
        // The message joins the reason with the note about the device, so each part is looked for
        // separately.
        EXPECT_TRUE(shown.contains(c.reason)) << shown.toStdString();
        EXPECT_TRUE(shown.contains("kept on this device")) << shown.toStdString();
        EXPECT_FALSE(shown.contains("Payment methods saved for this business."));
        EXPECT_EQ(f.localCopy().providers("bank"), QStringList{"NBC"});
    }
}

TEST(PaymentConfig, ServerMethodsAreRememberedAndAFailedReadFallsBackToThem)
{
    struct Case {
        const char *name;
        FakeAnswer read;
        QStringList mobileMoney;
    };
    QJsonObject saved;
    saved.insert("mobile_money", QJsonArray{"M-Pesa"});
    // The device starts with Airtel Money and HaloPesa. Server methods replace them with M-Pesa. A
    // failed read, or settings without the payment_methods key, leaves them alone: a missing key
    // means that nothing is known, not that nothing is enabled.
    const Case cases[] = {
        {"server methods win", FakeAnswer::json(200, settingsWith(saved)), {"M-Pesa"}},
        {"server down keeps the remembered ones", FakeAnswer::json(503, QJsonObject{{"detail", "down"}}), {"Airtel Money", "HaloPesa"}},
        {"settings without methods", FakeAnswer::json(200, kRegional), {"Airtel Money", "HaloPesa"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EditorFixture f;
        // Stored before the load, so the two fallback cases have something to return that differs
        // from the server's M-Pesa.
        savePaymentMethodsLocally(*f.app.prefs, "biz-1", sampleConfig());
        f.app.http->on("GET", "/api/v1/business/settings", c.read);
        const PaymentMethodConfig config = await(loadPaymentConfig(*f.app.state));
        EXPECT_EQ(config.providers("mobile_money"), c.mobileMoney);
        // The device's copy must equal what was returned. In the first case this proves that the
        // server's methods were also written down for the next time it cannot be reached.
        EXPECT_EQ(f.localCopy().providers("mobile_money"), c.mobileMoney);
    }
}
