// Counted nouns read in the form their number takes in each language: "1
// loan" and "2 loans", "Mkopo 1" and "Mikopo 2", French singular for 0 and
// 1, Portuguese only for 1; Arabic "label: n" for a counted list and its six
// forms for a time or a duration ("منذ دقيقتين", "بقي 3 أيام").

#include "core/ConnectionStatus.h"
#include "core/PluralText.h"
#include "features/accommodation/ContractRules.h"
#include "core/TextLookup.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace kivo;

namespace {

// 0 and 1 separate French from the languages that use the singular for 1 alone. 2, 3, 11 and 100
// fall into four different Arabic forms: two, few, many and other.
const qint64 kCounts[] = {0, 1, 2, 3, 11, 100};

// Whether the language writes the count with its singular noun.
bool takesSingular(const QString &language, qint64 count)
{
    if (language == QLatin1String("fr"))
        return count <= 1;
    // Arabic also ends up here. The answer makes no difference for it, because its two texts in
    // kNouns are the same or both nullptr.
    return count == 1;
}

// One counted text and what it must read in six languages. The outer index of texts is the
// position of the language in supportedLanguages(), so the rows of kNouns must keep that order,
// and a further language needs a larger array and a new pair in every row before the test below
// can index it.
struct Noun {
    const char *key;
    const char *placeholder; // the number's own placeholder
    // The text in each language with "#" for the number: singular, then plural.
    // Arabic writes one text for every number; nullptr where it has its own
    // forms (ArabicTimesAndDurationsTakeTheirSixForms).
    const char *texts[6][2];
};

// en, sw, fr, es, ar, pt
const Noun kNouns[] = {
    {"loan_count_label", "count",
     {{"# loan", "# loans"}, {"Mkopo #", "Mikopo #"}, {"# prêt", "# prêts"}, {"# préstamo", "# préstamos"},
      {"القروض: #", "القروض: #"}, {"# empréstimo", "# empréstimos"}}},
    {"overdue_loans_count", "count",
     {{"# overdue loan", "# overdue loans"}, {"Mkopo # uliochelewa", "Mikopo # iliyochelewa"},
      {"# prêt en retard", "# prêts en retard"}, {"# préstamo vencido", "# préstamos vencidos"},
      {"القروض المتأخرة: #", "القروض المتأخرة: #"}, {"# empréstimo em atraso", "# empréstimos em atraso"}}},
    {"days_overdue_long", "count",
     {{"# day overdue", "# days overdue"}, {"Siku # imepita", "Siku # zimepita"}, {"# jour de retard", "# jours de retard"},
      {"# día de atraso", "# días de atraso"}, {nullptr, nullptr}, {"# dia de atraso", "# dias de atraso"}}},
    {"days_before_due", "count",
     {{"# day before due", "# days before due"}, {"Siku # kabla ya tarehe ya kulipa", "Siku # kabla ya tarehe ya kulipa"},
      {"# jour avant l'échéance", "# jours avant l'échéance"}, {"# día antes del vencimiento", "# días antes del vencimiento"},
      {nullptr, nullptr}, {"# dia antes do vencimento", "# dias antes do vencimento"}}},
    {"payments_count", "count",
     {{"# payment", "# payments"}, {"Malipo #", "Malipo #"}, {"# paiement", "# paiements"}, {"# pago", "# pagos"},
      {"الدفعات: #", "الدفعات: #"}, {"# pagamento", "# pagamentos"}}},
    {"approvals_waiting", "count",
     {{"# approval waiting", "# approvals waiting"}, {"Idhini # inasubiri", "Idhini # zinasubiri"},
      {"# approbation en attente", "# approbations en attente"}, {"# aprobación pendiente", "# aprobaciones pendientes"},
      {"موافقات بانتظار المراجعة: #", "موافقات بانتظار المراجعة: #"}, {"# aprovação pendente", "# aprovações pendentes"}}},
    {"units_sold_count", "count",
     {{"# unit sold", "# units sold"}, {"Kipande # kimeuzwa", "Vipande # vimeuzwa"}, {"# unité vendue", "# unités vendues"},
      {"# unidad vendida", "# unidades vendidas"}, {"الوحدات المباعة: #", "الوحدات المباعة: #"},
      {"# unidade vendida", "# unidades vendidas"}}},
    {"full_months_covered", "months",
     {{"# full month covered", "# full months covered"}, {"Mwezi kamili # umelipiwa", "Miezi kamili # imelipiwa"},
      {"# mois complet couvert", "# mois complets couverts"}, {"# mes completo cubierto", "# meses completos cubiertos"},
      {"الأشهر الكاملة المغطاة: #", "الأشهر الكاملة المغطاة: #"}, {"# mês completo coberto", "# meses completos cobertos"}}},
    {"service_duration_minutes", "minutes",
     {{"# minute", "# minutes"}, {"Dakika #", "Dakika #"}, {"# minute", "# minutes"}, {"# minuto", "# minutos"},
      {nullptr, nullptr}, {"# minuto", "# minutos"}}},
    {"rooms_already_entered", "count",
     {{"# room already entered", "# rooms already entered"}, {"Chumba # tayari kimeingizwa", "Vyumba # tayari vimeingizwa"},
      {"# chambre déjà saisie", "# chambres déjà saisies"}, {"# habitación ya registrada", "# habitaciones ya registradas"},
      {"الغرف المدخلة بالفعل: #", "الغرف المدخلة بالفعل: #"}, {"# quarto já cadastrado", "# quartos já cadastrados"}}},
    {"team_menus_card_subtitle", "count",
     {{"Assign these under Add user / Change access · # menu", "Assign these under Add user / Change access · # menus"},
      {"Wape hizi kupitia Ongeza mtumiaji / Badilisha ruhusa · menyu #",
       "Wape hizi kupitia Ongeza mtumiaji / Badilisha ruhusa · menyu #"},
      {"À attribuer via Ajouter un utilisateur / Modifier l'accès · # menu",
       "À attribuer via Ajouter un utilisateur / Modifier l'accès · # menus"},
      {"Asígnalos en Añadir usuario / Cambiar acceso · # menú", "Asígnalos en Añadir usuario / Cambiar acceso · # menús"},
      {"عيّنها من إضافة مستخدم / تغيير الصلاحيات · القوائم: #", "عيّنها من إضافة مستخدم / تغيير الصلاحيات · القوائم: #"},
      {"Atribua em Adicionar usuário / Alterar acesso · # menu", "Atribua em Adicionar usuário / Alterar acesso · # menus"}}},
};

} // namespace

// Compares each noun's text with a template in which "#" stands for the number. The expected form
// comes from takesSingular, independently of the rules inside trCount, so a change to the plural
// rules shows up here.
TEST(CountTexts, EachCountedNounTakesTheFormOfItsNumber)
{
    const auto &languages = supportedLanguages();
    for (const Noun &noun : kNouns) {
        // The index is needed as well as the language itself, because it also picks the column in
        // noun.texts.
        for (size_t l = 0; l < languages.size(); ++l) {
            const QString language = languages[l].code;
            for (const qint64 count : kCounts) {
                const QString number = QString::number(count);
                TrParams params;
                // A text that uses {count} gets no parameter from here, which also tests that
                // trCount fills that placeholder by itself. A text with a name of its own, such as
                // {months} or {minutes}, depends on the caller to pass the number under that name.
                if (qstrcmp(noun.placeholder, "count") != 0)
                    params.emplace_back(QString::fromLatin1(noun.placeholder), number);
                const char *form = noun.texts[l][takesSingular(language, count) ? 0 : 1];
                // A nullptr marks a language whose forms this two-column table cannot hold, as
                // with the Arabic day counts, so nothing is compared for it.
                if (!form)
                    continue;
                // For example "Mikopo #" with a count of 3 gives "Mikopo 3".
                const QString expected = QString::fromUtf8(form).replace(QLatin1Char('#'), number);
                // Numbers inside Arabic texts are set apart by direction isolates.
                QString shown = trCount(language, QString::fromLatin1(noun.key), count, params);
                shown.remove(QChar(0x2068)).remove(QChar(0x2069));
                EXPECT_EQ(shown, expected)
                    << noun.key << " " << language.toStdString() << " " << count;
            }
        }
    }
}

// Finds its keys in the English table instead of listing them, so a newly added counted text is
// covered without a change here.
TEST(CountTexts, EveryCountedTextKeepsItsNumberAndFillsEveryPlaceholder)
{
    // Every key with a singular form, in every language and for every count:
    // the number is shown and no placeholder is left unfilled.
    const QRegularExpression placeholder(QStringLiteral("\\{([A-Za-z0-9_]+)\\}"));
    const auto &english = textTable(QStringLiteral("en"));
    QStringList keys;
    for (auto it = english.begin(); it != english.end(); ++it) {
        // Captions without a number ("agreements" under a figure) aside.
        if (it.key().endsWith(QLatin1String("_one")) && english.contains(it.key().chopped(4))
            && it.value().contains(QLatin1Char('{')))
            keys << it.key().chopped(4);
    }
    // If the naming of the singular keys changed, the list would be empty and the loops below
    // would pass without checking anything.
    ASSERT_FALSE(keys.isEmpty());
    for (const QString &key : keys) {
        // The number's placeholder: "{count}" unless the text names another.
        QStringList names;
        // The names are read from the English singular text. A translation that uses a placeholder
        // the English singular lacks gets no value for it, and the check for a leftover brace
        // reports it.
        for (auto m = placeholder.globalMatch(english.value(key + QLatin1String("_one"))); m.hasNext();)
            names << m.next().captured(1);
        for (const Language &language : supportedLanguages()) {
            for (const qint64 count : kCounts) {
                TrParams params;
                // When {count} is among the names it alone gets the number and the others get "X",
                // so the number found in the result cannot have come from another placeholder.
                // When the text has no {count}, each of its placeholders gets the number: a text
                // with just {days} and a count of 3 receives days = "3".
                for (const QString &name : names)
                    params.emplace_back(name, name == QLatin1String("count") || !names.contains(QStringLiteral("count"))
                                                  ? QString::number(count)
                                                  : QStringLiteral("X"));
                const QString shown = trCount(language.code, key, count, params);
                EXPECT_FALSE(shown.contains(QLatin1Char('{'))) << key.toStdString() << " " << language.code.toStdString();
                // Arabic's one and two forms say the number by the noun ("يومان").
                const QString form = pluralForm(language.code, count);
                // The exemption needs both the form and a text stored for it. When the Arabic
                // table has no key ending in "_one" or "_two" for this text, the general text is
                // used and must still show the digit.
                if (language.code == QLatin1String("ar") && (form == QLatin1String("one") || form == QLatin1String("two"))
                    && textTable(language.code).contains(key + QLatin1Char('_') + form))
                    continue;
                EXPECT_TRUE(shown.contains(QString::number(count)))
                    << key.toStdString() << " " << language.code.toStdString() << " " << count << ": "
                    << shown.toStdString();
            }
        }
    }
}

TEST(CountTexts, EnglishPluralsHaveTheirSingular)
{
    // An English text that puts a plural noun after a number has a singular
    // form: "1 days overdue" is never shown. "(s)" is not a form.
    const QRegularExpression counted(QStringLiteral(
        "\\{(count|days|months|units|minutes|bedrooms|sales)\\}\\s+(\\w+\\s+)?(loans|days|months|units|minutes|rooms|"
        "payments|approvals|items|sales|products|requests|records|entries|menus|areas|bedrooms|agreements|changes|lines|"
        "nights|purchases|expenses|members|orders)\\b"));
    const QRegularExpression formSuffix(QStringLiteral("_(one|two|few|many|zero)$"));
    const auto &english = textTable(QStringLiteral("en"));
    QStringList missing;
    // "{count} overdue loans" is caught because the pattern allows one word between the number and
    // the noun; two words between them would not match. A text with "(s)" is reported even when a
    // singular key exists beside it, while a plural after a number is accepted once the key with
    // "_one" is there.
    for (auto it = english.begin(); it != english.end(); ++it) {
        if (it.value().contains(QLatin1String("(s)")))
            missing << it.key() + ": " + it.value();
        else if (counted.match(it.value()).hasMatch() && !formSuffix.match(it.key()).hasMatch()
                 && !english.contains(it.key() + QLatin1String("_one")))
            missing << it.key() + ": " + it.value();
    }
    // The offenders are gathered first so that one run names them all, each with its key and text.
    EXPECT_TRUE(missing.isEmpty()) << missing.join(" | ").toStdString();
}

TEST(CountTexts, ShownCountsOfTheScreensTakeTheirForm)
{
    struct Case {
        const char *language;
        const char *key;
        qint64 count;
        const char *shown;
    };
    // Whole sentences are written out because more than the noun changes with the number: the verb
    // does in "Queda 1 día" and "Quedan 3 días", and so does "is waiting". The captions hold no
    // number at all, so the count does nothing there but choose the form, and 1 and 100 give the
    // same Arabic word.
    const Case cases[] = {
        {"en", "nights_selected", 1, "1 night selected"},
        {"fr", "nights_selected", 0, "0 nuit choisie"},
        {"en", "counter_new_request", 1, "New table request — 1 item is waiting at the counter."},
        {"pt", "counter_new_request", 0, "Novo pedido de mesa — 0 itens aguardam no balcão."},
        {"sw", "sync_outcome_sent_plural", 1, "Badiliko 1 limesawazishwa"},
        {"sw", "sync_outcome_sent_plural", 2, "Mabadiliko 2 yamesawazishwa"},
        {"sw", "sync_badge_waiting", 1, "1 linasubiri"},
        {"es", "days_left", 1, "Queda 1 día"},
        {"es", "days_left", 3, "Quedan 3 días"},
        {"en", "expected_rent_for_months", 1, "Expected rent for 1 month"},
        {"fr", "transaction_approvals_waiting_plural", 1, "1 approbation de transaction en attente"},
        {"en", "approval_requests_waiting", 1, "1 approval request waiting"},
        {"fr", "approval_requests_waiting", 0, "0 demande d'approbation en attente"},
        {"en", "password_reset_requests_count", 1, "1 password reset request"},
        {"en", "protected_areas_count", 1, "1 protected area"},
        {"ar", "protected_areas_count", 1, "مناطق محمية: 1"},
        // A caption under a figure: Arabic's dual, few and many forms.
        {"ar", "agreements_count_caption", 1, "عقد"},
        {"ar", "agreements_count_caption", 2, "عقدان"},
        {"ar", "agreements_count_caption", 3, "عقود"},
        {"ar", "agreements_count_caption", 11, "عقدًا"},
        {"ar", "agreements_count_caption", 100, "عقد"},
        {"ar", "bookings_count_caption", 2, "حجزان"},
        {"sw", "agreements_count_caption", 1, "mkataba"},
        {"sw", "agreements_count_caption", 4, "mikataba"},
        {"fr", "bookings_count_caption", 0, "réservation"},
        {"en", "agreements_count_caption", 0, "agreements"},
    };
    // No parameters are passed, so the number in these texts is the one trCount puts in from the
    // count.
    for (const Case &c : cases) {
        // Numbers inside Arabic texts are set apart by direction isolates.
        QString shown = trCount(QString::fromLatin1(c.language), QString::fromLatin1(c.key), c.count);
        shown.remove(QChar(0x2068)).remove(QChar(0x2069));
        EXPECT_EQ(shown, QString::fromUtf8(c.shown)) << c.language << " " << c.key << " " << c.count;
    }
}

TEST(CountTexts, APartOfAWholeTakesTheFormOfTheNumberItsNounAgreesWith)
{
    // The form is chosen by the whole ("of 5 rooms"); the noun must agree
    // with that number, not with the part.
    struct Case {
        const char *language;
        const char *key;
        const char *part;
        qint64 whole;
        const char *shown;
    };
    // The French rows tell the two numbers apart. "1 sur 5 chambres" would turn singular if the
    // part of 1 chose the form, while "0 sur 1 chambre" is singular because the whole is 1. With 0
    // of 0, Portuguese takes the plural, as its singular is for 1 alone.
    const Case cases[] = {
        {"en", "occupied_of_units_rooms_occupied", "1", 5, "1 of 5 rooms occupied"},
        {"fr", "occupied_of_units_rooms_occupied", "1", 5, "1 sur 5 chambres occupées"},
        {"fr", "occupied_of_units_rooms_occupied", "0", 1, "0 sur 1 chambre occupée"},
        {"fr", "property_rooms_entered", "1", 4, "1 sur 4 chambres saisies"},
        {"sw", "occupied_of_units_rooms_occupied", "1", 5, "Vyumba vyenye wapangaji: 1 kati ya 5"},
        {"pt", "property_rooms_entered", "0", 0, "0 de 0 quartos cadastrados"},
    };
    for (const Case &c : cases) {
        const QString whole = QString::number(c.whole);
        // One parameter list serves both kinds of key: the part is given as "occupied" and as
        // "entered", and a name the text does not use must leave no trace in the result.
        const TrParams params{{QStringLiteral("occupied"), QString::fromLatin1(c.part)},
                              {QStringLiteral("entered"), QString::fromLatin1(c.part)},
                              {QStringLiteral("units"), whole}};
        // The texts are compared without removing direction isolates, since no case here is
        // Arabic. An Arabic row would need the removal the other tests do.
        EXPECT_EQ(trCount(QString::fromLatin1(c.language), QString::fromLatin1(c.key), c.whole, params), QString::fromUtf8(c.shown))
            << c.language << " " << c.key;
    }
}

TEST(CountTexts, ArabicTimesAndDurationsTakeTheirSixForms)
{
    // The number's form in Arabic: zero, one and two said by the noun, 3-10
    // with the plural, 11-99 with the singular in the accusative, 100 with
    // the singular; every other language keeps its one and other.
    struct Case {
        const char *key;
        const char *number; // the number's own placeholder when not "count"
        qint64 count;
        const char *shown;
    };
    // The form follows the last two digits, not the size of the number: 103 ends in 03 and takes
    // the plural like 3, while 100 takes the plain singular. 15 and 45 fall in the range from 11
    // to 99. The two-forms "دقيقتين" and "يومان" hold no digit, so a number in front of them would
    // fail the comparison.
    const Case cases[] = {
        {"sync_minutes_ago_short", nullptr, 1, "منذ دقيقة"},
        {"sync_minutes_ago_short", nullptr, 2, "منذ دقيقتين"},
        {"sync_minutes_ago_short", nullptr, 3, "منذ 3 دقائق"},
        {"sync_minutes_ago_short", nullptr, 11, "منذ 11 دقيقة"},
        {"sync_hours_ago_short", nullptr, 10, "منذ 10 ساعات"},
        {"sync_days_ago_short", nullptr, 2, "منذ يومين"},
        {"sync_synced_minutes_ago", nullptr, 45, "تمت المزامنة منذ 45 دقيقة"},
        {"sync_synced_hours_ago", nullptr, 1, "تمت المزامنة منذ ساعة"},
        {"this_amount_pays_more_than_years_of_rent_check_it", "years", 3,
         "هذا المبلغ يغطي إيجار أكثر من 3 سنوات. تحقق منه قبل الحفظ."},
        {"days_left", nullptr, 2, "بقي يومان"},
        {"days_left", nullptr, 15, "بقي 15 يومًا"},
        {"days_left", nullptr, 100, "بقي 100 يوم"},
        {"days_left", nullptr, 103, "بقي 103 أيام"},
        {"loan_overdue_by_days", "days", 1, "متأخر يومًا واحدًا"},
        {"service_duration_minutes", "minutes", 2, "دقيقتان"},
        {"contract_months_count", nullptr, 12, "12 شهرًا"},
        {"expected_rent_for_months", nullptr, 0, "الإيجار المتوقع عن 0 شهر"},
    };
    for (const Case &c : cases) {
        TrParams params;
        // A null number means the text uses {count}, which trCount fills without help. "years",
        // "days" and "minutes" have to be passed by name, in addition to the count that picks the
        // form.
        if (c.number)
            params.emplace_back(QString::fromLatin1(c.number), QString::number(c.count));
        QString shown = trCount(QStringLiteral("ar"), QString::fromLatin1(c.key), c.count, params);
        shown.remove(QChar(0x2068)).remove(QChar(0x2069));
        EXPECT_EQ(shown, QString::fromUtf8(c.shown)) << c.key << " " << c.count;
    }
    // The badge of the last sync and a rent payment's warning, as the screens make them.
    const QDateTime now(QDate(2026, 12, 18), QTime(9, 0), Qt::UTC);
    // The current time is a fixed argument, so the label depends on the given age alone and not on
    // the clock of the machine. 120 seconds must reach the form for two minutes, and exactly 60
    // already count as one minute rather than as seconds.
    const auto badge = [&now](const QString &language, int seconds) {
        return lastSyncShortLabel(language, now.addSecs(-seconds), now).remove(QChar(0x2068)).remove(QChar(0x2069));
    };
    EXPECT_EQ(badge(QStringLiteral("ar"), 120), QString::fromUtf8("منذ دقيقتين"));
    EXPECT_EQ(badge(QStringLiteral("ar"), 60), QString::fromUtf8("منذ دقيقة"));
    EXPECT_EQ(badge(QStringLiteral("en"), 120), QStringLiteral("2m ago"));
    const std::optional<QString> warning = paymentCoverageWarning(QStringLiteral("4000000"), 100000, QStringLiteral("ar"));
    // The next line dereferences the optional, so the test has to stop here when no warning came
    // back.
    ASSERT_TRUE(warning.has_value());
    // Only the noun is looked for: "سنوات" is the plural that goes with 3 to 10, so a warning
    // built with a plain lookup or another form would miss it, whatever the rest of the sentence
    // says.
    EXPECT_TRUE(warning->contains(QString::fromUtf8("سنوات"))) << warning->toStdString();
    // French has no separate form for 3, so the counted lookup must end at the same text as the
    // plain one. This guards the languages that did not need Arabic's extra keys for this
    // sentence.
    EXPECT_EQ(trCount(QStringLiteral("fr"), QStringLiteral("this_amount_pays_more_than_years_of_rent_check_it"), 3,
                      {{QStringLiteral("years"), QStringLiteral("3")}}),
              tr(QStringLiteral("fr"), QStringLiteral("this_amount_pays_more_than_years_of_rent_check_it"),
                 {{QStringLiteral("years"), QStringLiteral("3")}}));
}
