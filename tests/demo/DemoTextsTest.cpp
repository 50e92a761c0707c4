// What the demo server sends in English (a state, a role, a payment method,
// the lines of the receipts it makes itself) reads in Kiswahili and Arabic
// on the screens: every code it holds or computes goes through the lookup.

#include "core/AppState.h"
#include "core/Async.h"
#include "core/PaymentMethods.h"
#include "core/StoredText.h"
#include "core/TextLookup.h"
#include "net/HttpClient.h"
#include "server/DemoApiServer.h"
#include "server/DemoStore.h"
#include "support/DemoSignIn.h"
#include "sync/WriteRoad.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

#include <functional>

using namespace kivo;
using namespace kivo::test;

namespace {

// The fields whose values are codes: states and roles, shown through
// shownKnownValue, and payment methods, shown through paymentMethodText.
const QStringList kStateFields{QStringLiteral("status"), QStringLiteral("payment_status"),
                               QStringLiteral("borrower_status"), QStringLiteral("role")};
const QStringList kMethodFields{QStringLiteral("payment_method"), QStringLiteral("method")};

struct Codes {
    QSet<QString> states;
    QSet<QString> methods;

    void add(const QString &field, const QString &value)
    {
        const QString code = value.trimmed();
        // A field's name beside another ({"method", "payment_method"}) is no value.
        if (code.isEmpty() || kStateFields.contains(code) || kMethodFields.contains(code))
            return;
        (kMethodFields.contains(field) ? methods : states).insert(code);
    }
};

// Every code held in a record, however deep.
void collectCodes(const QJsonValue &value, Codes &codes)
{
    if (value.isArray()) {
        for (const QJsonValue &item : value.toArray())
            collectCodes(item, codes);
        return;
    }
    if (!value.isObject())
        return;
    const QJsonObject record = value.toObject();
    for (auto it = record.begin(); it != record.end(); ++it) {
        if ((kStateFields.contains(it.key()) || kMethodFields.contains(it.key())) && it.value().isString())
            codes.add(it.key(), it.value().toString());
        else
            collectCodes(it.value(), codes);
    }
}

// The codes the server's handlers write or compare as they answer ("overdue"
// is worked out when a debt is read), found in its sources.
Codes codesOfTheServersSources()
{
    const QString fields = (kStateFields + kMethodFields).join(QLatin1Char('|'));
    // {"status", paid > 0 ? "partial" : "unpaid"} and insert("status", QStringLiteral("occupied"))
    const QRegularExpression written(QStringLiteral("\"(%1)\"\\s*,\\s*([^,;{}]*)[})]").arg(fields));
    // value("status")) == QLatin1String("voided")
    const QRegularExpression compared(
        QStringLiteral("\"(%1)\"\\)+(?:\\.\\w+\\(\\))?\\s*[!=]=\\s*(?:QLatin1String|QStringLiteral)\\(\"([a-z_]+)\"\\)").arg(fields));
    const QRegularExpression literal(QStringLiteral("\"([a-z][a-z_]*)\""));
    Codes codes;
    const QDir server(QStringLiteral(KIVO_DEMO_SERVER_SOURCES));
    EXPECT_TRUE(server.exists()) << KIVO_DEMO_SERVER_SOURCES;
    for (QDirIterator it(server.absolutePath(), {QStringLiteral("*.cpp")}, QDir::Files, QDirIterator::Subdirectories);
         it.hasNext();) {
        QFile file(it.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString source = QString::fromUtf8(file.readAll());
        for (auto m = written.globalMatch(source); m.hasNext();) {
            const QRegularExpressionMatch found = m.next();
            for (auto l = literal.globalMatch(found.captured(2)); l.hasNext();)
                codes.add(found.captured(1), l.next().captured(1));
        }
        for (auto m = compared.globalMatch(source); m.hasNext();) {
            const QRegularExpressionMatch found = m.next();
            codes.add(found.captured(1), found.captured(2));
        }
    }
    // The answers of the health check and of the sync push to the device,
    // never shown as a record's state.
    codes.states.remove(QStringLiteral("ok"));
    codes.states.remove(QStringLiteral("applied"));
    return codes;
}

// A payment recorded the way the rent and stay screens record it, so that
// the server makes its receipt.
void recordPayment(DemoApiServer &server, const QString &business, const QJsonObject &payment)
{
    DemoSignIn demo(server, DemoSignInOptions{.businessId = business});
    ASSERT_TRUE(demo.signedIn) << demo.signInError.toStdString();
    ConfirmedWrite write;
    write.path = QStringLiteral("/api/v1/accommodation/payments");
    write.body = ApiBody(payment);
    ASSERT_TRUE(await(demo.state().writes().run(std::move(write), {})).sent());
}

} // namespace

TEST(DemoTexts, EveryStateRoleAndReceiptLineOfTheServerReadsInKiswahiliAndArabic)
{
    DemoApiServer server(kDemoServerNow);
    // A rent, a deposit and a hotel stay paid: the server writes their receipts' lines.
    const QJsonObject rent{{"contract_id", "t_neema"}, {"amount", 50000},     {"payment_date", "2024-03-06"},
                           {"method", "cash"},        {"payment_type", "rent"}, {"rent_start_month", "2024-02-01"}};
    recordPayment(server, QStringLiteral("b_demo_nyumba"), rent);
    QJsonObject deposit = rent;
    deposit.insert("payment_type", "deposit");
    recordPayment(server, QStringLiteral("b_demo_nyumba"), deposit);
    recordPayment(server, QStringLiteral("b_demo_lake_hotel"),
                  QJsonObject{{"contract_id", "h_amina"}, {"amount", 90000}, {"payment_date", "2024-03-06"},
                              {"method", "mobile_money"}, {"payment_type", "rent"}});

    Codes codes = codesOfTheServersSources();
    QStringList lines; // what the server wrote on the receipts it made
    server.withStore([&](demo::DemoStore &store) {
        for (const demo::Business &business : store.businesses) {
            for (const demo::Member &member : business.members)
                codes.add(QStringLiteral("role"), member.role);
            for (const auto &[collection, records] : business.records) {
                for (const QJsonObject &record : records) {
                    collectCodes(record, codes);
                    const QString notes = record.value("notes").toString();
                    if (!notes.startsWith(QStringLiteral("Automatically created")))
                        continue;
                    lines << notes;
                    // A sale's receipt names the shop's own products; a payment's says what it paid for.
                    if (notes.contains(QStringLiteral("recorded payment"))) {
                        for (const QJsonValue &item : record.value("items").toArray())
                            lines << item.toObject().value("description").toString();
                    }
                }
            }
        }
    });
    // The sources and the records both gave what they hold.
    for (const char *code : {"overdue", "partially_paid", "owner", "staff", "voided"})
        EXPECT_TRUE(codes.states.contains(QString::fromLatin1(code))) << code;
    EXPECT_TRUE(codes.methods.contains(QStringLiteral("mobile_money")));
    for (const char *line : {"Room stay - 101", "Rent - A2", "Security deposit - A2"})
        EXPECT_TRUE(lines.contains(QString::fromLatin1(line))) << line << " in " << lines.join(" | ").toStdString();

    for (const char *code : {"sw", "ar"}) {
        const QString language = QString::fromLatin1(code);
        SCOPED_TRACE(code);
        QSet<QString> ownTexts;
        for (const QString &text : textTable(language))
            ownTexts.insert(text);
        for (const QHash<QString, QString> &texts : supplementaryTextTable())
            ownTexts.insert(texts.value(language));
        QStringList english;
        for (const QString &code : codes.states) {
            const QString shown = shownKnownValue(language, code);
            if (!ownTexts.contains(shown) || shown == shownKnownValue(QStringLiteral("en"), code))
                english << code + " -> " + shown;
        }
        for (const QString &code : codes.methods) {
            // "mobile_money:M-Pesa": the method in the language, the provider's own name after it.
            const QString shown = paymentMethodText(language, code);
            if (!ownTexts.contains(shown.section(QStringLiteral(" \u00B7 "), 0, 0))
                || shown == paymentMethodText(QStringLiteral("en"), code))
                english << code + " -> " + shown;
        }
        for (const QString &line : lines) {
            const QString shown = shownStoredText(language, line);
            const QString lead = line.section(QStringLiteral(" - "), 0, 0);
            if (shown == line || shown.contains(lead))
                english << line + " -> " + shown;
        }
        EXPECT_TRUE(english.isEmpty()) << english.join(" | ").toStdString();
    }
}
