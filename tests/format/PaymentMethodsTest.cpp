/*
 * Pins how a payment method is stored as "category" or "category:provider", how it is shown as
 * words in a language, and how the providers of a business are configured. A configuration is
 * parsed from JSON into one provider list per category. Resolving it takes the server's value when
 * there is one and otherwise the device copy, which sits under a single preference key and belongs
 * to one business. The tests that use preferences each build their own TestApp, and the order of
 * calls inside them matters, because a resolve or a save can replace the copy that later lines
 * read.
 */
#include "core/PaymentMethods.h"
#include "core/FigureText.h"
#include "core/Json.h"
#include "core/Preferences.h"
#include "support/TestApp.h"

#include <QJsonArray>
#include <gtest/gtest.h>

#include <array>

using namespace kivo;
using namespace kivo::test;

namespace {

// Lets a test plant raw text where the device copy is kept, going round savePaymentMethodsLocally,
// which could not produce the damaged forms.
const QString kKey = QString::fromLatin1(kPaymentMethodsPreferenceKey);

// Fills one category only, so a test can tell from a single list which configuration it got back.
PaymentMethodConfig configWith(const QString &category, const QStringList &providers)
{
    PaymentMethodConfig config;
    config.setProviders(category, providers);
    return config;
}

} // namespace

TEST(PaymentMethods, CategoriesInFixedOrder)
{
    // The list comparison is sensitive to order, so moving a category fails here just as removing
    // one does.
    EXPECT_EQ(enabledPaymentCategories(),
              QStringList({"cash", "card", "lipa_number", "mobile_money", "bank", "credit"}));
    EXPECT_EQ(paymentCategoryTitle("credit"), "Credit / Pay later");
    // A category outside the fixed list still gets something to show: its own key as the title
    // and, below, the icon of cash.
    EXPECT_EQ(paymentCategoryTitle("cheque"), "cheque");
    EXPECT_EQ(paymentMethodIcon("bank"), "account_balance");
    EXPECT_EQ(paymentMethodIcon("cheque"), paymentMethodIcon("cash"));
    // The icon depends on the part before the colon, so "bank:CRDB" gets the icon of "bank". An
    // empty stored method counts as cash.
    EXPECT_EQ(storedPaymentMethodIcon("bank:CRDB"), "account_balance");
    EXPECT_EQ(storedPaymentMethodIcon("mobile_money"), paymentMethodIcon("mobile_money"));
    EXPECT_EQ(storedPaymentMethodIcon(""), paymentMethodIcon("cash"));
    EXPECT_EQ(presetPaymentProviders("mobile_money"),
              QStringList({"Vodacom M-Pesa", "Tigo Pesa", "HaloPesa", "Airtel Money"}));
    EXPECT_EQ(paymentCategoryTextKey("lipa_number"), "payment_lipa_number");
}

TEST(PaymentMethods, StoredForm)
{
    struct Case {
        const char *category;
        QString provider;
        const char *expected;
    };
    // Cash and credit drop whatever provider they are given, and a blank provider leaves the bare
    // category. Other providers are trimmed first and then cut to 14 characters: "  Standard
    // Chartered Bank " becomes "Standard Chart". Cutting before trimming would lose two more
    // letters to the leading spaces.
    const Case cases[] = {
        {"cash", "Cash", "cash"},
        {"credit", "Anything", "credit"},
        {"card", {}, "card"},
        {"card", "   ", "card"},
        {"bank", "  Standard Chartered Bank ", "bank:Standard Chart"},
        {"mobile_money", "Vodacom M-Pesa", "mobile_money:Vodacom M-Pesa"}, // the longest preset fits whole
        {"lipa_number", "ABCDEFGHIJKLMNOPQRST", "lipa_number:ABCDEFGHIJKLMN"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(storedPaymentMethod(c.category, c.provider), QString::fromUtf8(c.expected)) << c.expected;
}

// The English words of stored methods, as the lists always showed them.
TEST(PaymentMethods, EnglishWordsOfStoredMethods)
{
    struct Case {
        const char *stored;
        const char *expected;
    };
    // Only the first colon separates category from provider, so "bank:Till:42" keeps "Till:42"
    // whole. A blank provider adds no separator, and an unknown category is shown with a capital
    // letter.
    const Case cases[] = {
        {"", "Cash"},
        {"   ", "Cash"},
        {"mobile_money:Airtel Money", "Mobile Money \u00B7 Airtel Money"},
        {"lipa_number", "Lipa Number"},
        {"bank:  ", "Bank"},
        {"cheque", "Cheque"},
        {"bank:Till:42", "Bank \u00B7 Till:42"},
        {"credit", "Credit / Pay later"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(paymentMethodText("en", QString::fromUtf8(c.stored)), QString::fromUtf8(c.expected)) << c.stored;
}

TEST(PaymentMethods, ParsingCleansListsAndIgnoresOtherShapes)
{
    // The bank list holds the cleaning rules: " CRDB " is trimmed and then dropped as a duplicate,
    // the empty text and the null go, and the number 7 stays as "7". "card" holds text instead of
    // an array and "cheque" is no known category, so both come out empty.
    const QJsonObject raw = jsonObjectFromText(
        R"({"bank": ["CRDB", " CRDB ", "", 7, null, "NBC"], "card": "Visa", "cheque": ["X"],
            "mobile_money": [" Airtel Money "]})");
    const PaymentMethodConfig config = parsePaymentMethods(raw);
    EXPECT_EQ(config.providers("bank"), QStringList({"CRDB", "7", "NBC"}));
    EXPECT_TRUE(config.providers("card").isEmpty());
    EXPECT_TRUE(config.providers("cheque").isEmpty());
    EXPECT_EQ(config.providers("mobile_money"), QStringList({"Airtel Money"}));

    // An array is not searched for a configuration inside it, even when its only element would be
    // a valid one; it reads as empty, as null does.
    EXPECT_EQ(parsePaymentMethods(QJsonArray{QJsonObject{{"bank", QJsonArray{"CRDB"}}}}), emptyPaymentMethods());
    EXPECT_EQ(parsePaymentMethods(QJsonValue()), emptyPaymentMethods());

    // The JSON form reads back to the same configuration and holds every category.
    const QJsonObject json = config.toJson();
    // Categories without providers are written too, as empty arrays, so all six keys are present
    // although only two lists were filled.
    EXPECT_EQ(json.keys().size(), 6);
    EXPECT_EQ(json.value("credit"), QJsonArray());
    EXPECT_EQ(parsePaymentMethods(json), config);

    // The default is the first provider in the list, so the order kept by parsing matters. A
    // category with no providers gives nullopt, not empty text.
    EXPECT_EQ(defaultProviderFor(config, "bank"), QString("CRDB"));
    EXPECT_EQ(defaultProviderFor(config, "card"), std::nullopt);
    EXPECT_EQ(defaultProviderFor(configWith("cash", presetPaymentProviders("cash")), "cash"), QString("Cash"));
}

TEST(PaymentMethods, ResolveKeepsTheServerCopyForItsBusinessOnly)
{
    TestApp app;
    Preferences &prefs = *app.prefs;
    const QJsonObject serverValue{{"bank", QJsonArray{"CRDB"}}, {"card", QJsonArray{"Visa"}}};

    // Nothing saved yet: empty lists.
    EXPECT_EQ(resolvePaymentMethods(prefs, "b1", QJsonValue()), emptyPaymentMethods());

    // Resolving with a server value has a side effect: it also stores the value as the device copy
    // for "b1". The offline checks below depend on this call having run first.
    const PaymentMethodConfig fromServer = resolvePaymentMethods(prefs, "b1", serverValue);
    EXPECT_EQ(fromServer.providers("bank"), QStringList({"CRDB"}));

    // Offline (null) or an answer without the member: the device copy of the same business.
    EXPECT_EQ(resolvePaymentMethods(prefs, "b1", QJsonValue()), fromServer);
    // The id is trimmed before it is compared, so " b1 " finds the copy of "b1". An empty object
    // counts as no answer and does not clear the copy.
    EXPECT_EQ(resolvePaymentMethods(prefs, " b1 ", QJsonObject()), fromServer);
    // Another business never sees it.
    EXPECT_EQ(resolvePaymentMethods(prefs, "b2", QJsonValue()), emptyPaymentMethods());
    // An empty id owns nothing, even while a copy for "b1" is stored.
    EXPECT_EQ(resolvePaymentMethods(prefs, "", QJsonValue()), emptyPaymentMethods());

    // Saving for the other business replaces the copy; the first business no longer gets it.
    ASSERT_TRUE(savePaymentMethodsLocally(prefs, "b2", configWith("mobile_money", {"Airtel Money"})));
    EXPECT_EQ(resolvePaymentMethods(prefs, "b2", QJsonValue()).providers("mobile_money"), QStringList({"Airtel Money"}));
    // There is one slot, not one per business: the save for "b2" overwrote the copy of "b1", and
    // resolving for "b1" must then give empty lists, not the providers of "b2".
    EXPECT_EQ(resolvePaymentMethods(prefs, "b1", QJsonValue()), emptyPaymentMethods());
    // A blank id is refused with false, since a copy saved under it could not be matched to a
    // business later.
    EXPECT_FALSE(savePaymentMethodsLocally(prefs, "  ", fromServer));
}

TEST(PaymentMethods, ResolveSurvivesDamagedOrUnownedCopiesAndFailingStore)
{
    TestApp app;
    Preferences &prefs = *app.prefs;
    // The four copies fail at different steps: text that does not parse, JSON that is not an
    // object, an object without an owner, and an owner given as the number 7 instead of text. The
    // last two hold a valid bank list, so only the ownership check keeps it from being shown.
    const struct {
        const char *stored;
    } copies[] = {{"not json"}, {"[1,2]"}, {R"({"bank":["CRDB"]})"}, {R"({"bank":["CRDB"],"business_id":7})"}};
    for (const auto &c : copies) {
        prefs.setString(kKey, QString::fromUtf8(c.stored));
        EXPECT_EQ(resolvePaymentMethods(prefs, "b1", QJsonValue()), emptyPaymentMethods()) << c.stored;
    }

    // A store that cannot write still gives the server's configuration.
    prefs.setFailWrites(true);
    const QJsonObject serverValue{{"bank", QJsonArray{"NBC"}}};
    // With writes failing, the result has to come from the value passed in. Reading it back from
    // the store would lose "NBC".
    EXPECT_EQ(resolvePaymentMethods(prefs, "b1", serverValue).providers("bank"), QStringList({"NBC"}));
    // Resolving hides a failed write, but an explicit save reports it, so its caller can tell that
    // nothing was kept.
    EXPECT_FALSE(savePaymentMethodsLocally(prefs, "b1", emptyPaymentMethods()));
}

TEST(PaymentMethods, ShownAsWordsInTheLanguageNeverAsKeys)
{
    struct Case {
        const char *language;
        const char *stored;
        QString shown;
    };
    // Keys match whatever their case, as "Mobile_Money" shows. An unknown key such as
    // "bank_transfer" has its underscore turned into a space and its first letter raised.
    const Case cases[] = {
        {"en", "mobile_money", "Mobile Money"},
        {"en", "cash", "Cash"},
        {"en", "", "Cash"},
        {"en", "lipa_number", "Lipa Number"},
        {"en", "bank:CRDB", QStringLiteral("Bank \u00B7 CRDB")},
        {"en", "Mobile_Money", "Mobile Money"},
        {"en", "offline", "Offline"},
        {"en", "bank_transfer", "Bank transfer"},
        {"sw", "mobile_money", "Pesa kwa simu"},
        {"sw", "cash", "Taslimu"},
        {"fr", "card", "Carte"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + c.stored);
        const QString shown = paymentMethodText(QString::fromLatin1(c.language), QString::fromLatin1(c.stored));
        EXPECT_EQ(shown, c.shown);
        EXPECT_FALSE(shown.contains(QLatin1Char('_')));
    }
}

// Every way of paying reads as the words of each of the six languages, the
// same in lists, sheets, chips and reports; a provider follows its method.
TEST(PaymentMethods, OneTextForEveryMethodInEveryLanguage)
{
    // The order here must match the words in each case below, because one index picks both the
    // language and its expected text.
    const char *const languages[] = {"en", "sw", "fr", "es", "ar", "pt"};
    struct Case {
        const char *stored;
        std::array<const char *, 6> words; // en, sw, fr, es, ar, pt
    };
    const Case cases[] = {
        {"cash", {"Cash", "Taslimu", "Espèces", "Efectivo", "نقدًا", "Dinheiro"}},
        {"card", {"Card", "Kadi", "Carte", "Tarjeta", "بطاقة", "Cartão"}},
        {"lipa_number", {"Lipa Number", "Lipa Namba", "Numéro Lipa", "Número Lipa", "رقم ليبا", "Número Lipa"}},
        {"mobile_money", {"Mobile Money", "Pesa kwa simu", "Mobile Money", "Dinero móvil", "الأموال عبر الهاتف المحمول", "Dinheiro móvel"}},
        {"bank", {"Bank", "Benki", "Banque", "Banco", "بنك", "Banco"}},
        {"credit", {"Credit / Pay later", "Mkopo / Lipa baadaye", "Crédit / Payer plus tard", "Crédito / Pagar después", "آجل / الدفع لاحقًا", "Fiado / Pagar depois"}},
        {"offline", {"Offline", "Bila mtandao", "Hors ligne", "Sin conexión", "دون اتصال", "Offline"}},
    };
    for (const Case &c : cases) {
        for (size_t i = 0; i < 6; ++i) {
            SCOPED_TRACE(std::string(languages[i]) + " " + c.stored);
            const QString words = QString::fromUtf8(c.words[i]);
            const QString language = QString::fromLatin1(languages[i]);
            EXPECT_EQ(paymentMethodText(language, QString::fromLatin1(c.stored)), words);
            // The provider is added after the translated title and is not translated itself.
            EXPECT_EQ(paymentMethodText(language, QString::fromLatin1(c.stored) + ":CRDB"),
                      words + QStringLiteral(" \u00B7 CRDB"));
        }
    }
    // No method is cash; a key this version does not know reads as words, never as the key.
    EXPECT_EQ(paymentMethodText("sw", ""), QString::fromUtf8("Taslimu"));
    // No language has words for this key, so French gets the same text made from the key as
    // English does.
    EXPECT_EQ(paymentMethodText("fr", "bank_transfer"), "Bank transfer");
    // Spaces around both parts and the case of the key are ignored, while the provider keeps its
    // own case.
    EXPECT_EQ(paymentMethodText("ar", " MOBILE_MONEY : Airtel Money "),
              QString::fromUtf8("الأموال عبر الهاتف المحمول \u00B7 Airtel Money"));
}

// The payment settings show a ready-made provider that is a method's own
// title in the language; networks, banks and tills as written.
TEST(PaymentMethods, ProviderNamesInTheLanguage)
{
    // A name is translated only when the whole of it matches a method, in any case: "card" gives
    // "Tarjeta". "Vodacom M-Pesa" matches none and stays as it is.
    const struct {
        const char *language;
        const char *name;
        const char *shown;
    } cases[] = {
        {"sw", "Credit / Pay later", "Mkopo / Lipa baadaye"},
        {"fr", "Bank", "Banque"},
        {"pt", "Cash", "Dinheiro"},
        {"es", "card", "Tarjeta"},
        {"en", "Credit / Pay later", "Credit / Pay later"},
        {"sw", "M-Pesa", "M-Pesa"},
        {"ar", "Vodacom M-Pesa", "Vodacom M-Pesa"},
        {"fr", "CRDB", "CRDB"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(paymentProviderText(QString::fromLatin1(c.language), QString::fromUtf8(c.name)), QString::fromUtf8(c.shown))
            << c.language << " " << c.name;
}

TEST(PaymentMethods, FiguresThatAreNoNumberShowAsMissing)
{
    // Three outcomes are kept apart. Null and undefined give the caller's fallback, here "-";
    // values that are not finite or are far too large give the long dash; other text is returned
    // unchanged. "Nancy" shows that text is compared whole, not by its first letters "nan".
    const std::vector<std::pair<QJsonValue, QString>> cases{
        {QJsonValue(12), "12"},
        {QJsonValue(2.5), "2.5"},
        {QJsonValue("7"), "7"},
        {QJsonValue("NaN"), "—"},
        {QJsonValue("Infinity"), "—"},
        {QJsonValue(" -infinity "), "—"},
        {QJsonValue("inf"), "—"},
        {QJsonValue(1e308), "—"},
        {QJsonValue("1e308"), "—"},
        {QJsonValue(QJsonValue::Null), "-"},
        {QJsonValue(QJsonValue::Undefined), "-"},
        {QJsonValue("Nancy"), "Nancy"},
    };
    for (const auto &[value, shown] : cases) {
        SCOPED_TRACE(value.toVariant().toString().toStdString());
        EXPECT_EQ(figureTextOr(value, QStringLiteral("-")), shown);
    }
}
