// Holds the six text tables to the project glossary (docs/glossary.md): one
// word per concept in each language, the words a shopkeeper there would use.

#include "core/MenuCatalog.h"
#include "core/ShellMenus.h"
#include "core/TextLookup.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace kivo;

namespace {

// Keeps the English text beside the translation, so a rule can depend on what the English says and
// not just on a word in the translation.
struct Entry {
    QString key;
    QString english;
    QString text;
};

// Every text of a language: the main table and the supplementary table.
std::vector<Entry> entriesOf(const QString &language)
{
    // The main table comes first, then the supplementary one. The two are laid out differently:
    // the main table is chosen by language and then read by key, while the supplementary table is
    // read by key and then by language.
    std::vector<Entry> out;
    const auto &english = textTable(QStringLiteral("en"));
    const auto &table = textTable(language);
    // The keys are those of the language's own table. A key that English does not have, as a form
    // that exists in Arabic alone would be, gets an empty English text, so tests that select
    // entries by an English word pass over it.
    for (auto it = table.begin(); it != table.end(); ++it)
        out.push_back({it.key(), english.value(it.key()), it.value()});
    const auto &supplementary = supplementaryTextTable();
    for (auto it = supplementary.begin(); it != supplementary.end(); ++it)
        out.push_back({it.key(), it.value().value(QStringLiteral("en")), it.value().value(language)});
    return out;
}

QStringList offending(const QString &language, const QRegularExpression &pattern)
{
    // Matches the translated text alone and returns "key: text" lines, ready to be joined into a
    // failure message. An empty list means that no text broke the rule.
    QStringList found;
    for (const Entry &e : entriesOf(language)) {
        if (pattern.match(e.text).hasMatch())
            found << e.key + ": " + e.text;
    }
    return found;
}

const QRegularExpression::PatternOptions kNoCase = QRegularExpression::CaseInsensitiveOption;

} // namespace

// Each row is a word or spelling that must not occur in one language, with the reason to print on
// failure. These rules look at the translation without its English, so a word that is right in
// some contexts needs an exception inside its pattern.
TEST(Glossary, NoTableUsesAWordTheGlossaryRulesOut)
{
    struct Case {
        const char *language;
        const char *pattern;
        QRegularExpression::PatternOptions options;
        const char *why;
    };
    // Rows with empty options depend on letter case: the Spanish imperatives are matched as they
    // open a sentence, since the same words in lower case can be subjunctives. Lookarounds keep
    // legitimate uses: "(?<!com)partilh" spares "compartilhar", "(?<!\{)\bbuild\b" spares the
    // start of a placeholder, and "maison" is allowed before " d'hôtes". Widening a pattern
    // without such an exception makes correct texts fail.
    const Case cases[] = {
        {"sw", "\\bstoo\\b", kNoCase, "\"stoo\" is the storeroom; stock is \"stoku\""},
        {"sw", "booking", kNoCase, "a booking is \"nafasi\""},
        {"sw", "nje ya mtandao", kNoCase, "offline is \"bila mtandao\""},
        {"sw", "\\badhabu\\b", kNoCase, "a fine is \"faini\""},
        {"sw", "changanu", kNoCase, "scan is \"skani\""},
        {"sw", "\\b(vitengo|kitengo)\\b", kNoCase, "units to let are rooms or houses"},
        {"es", "\\bestancias?\\b|\\bagreg|^Alta$", kNoCase, "one word each: estad\u00eda, a\u00f1adir, Creaci\u00f3n"},
        {"pt", "\\bestadias?\\b", kNoCase, "a hotel stay is \"hospedagem\""},
        {"ar", "\\([^(){}]+\\): \\{(count|days|months|minutes|hours|years)\\}", {}, "a count takes its forms, never a label in brackets (\"\u0645\u0646\u0630 (\u062f\u0642\u0627\u0626\u0642): 1\")"},
        {"sw", "\\bjalada\\b", kNoCase, "a loan portfolio is not a cover"},
        {"sw", "\\brudisha malipo", kNoCase, "reverse is \"Batilisha\", not a refund"},
        {"sw", "\\bununuzi\\b", kNoCase, "a purchase is \"manunuzi\""},
        {"sw", "\\bvipimo\\b", kNoCase, "vipimo are measurements; units of stock are \"vipande\""},
        {"fr", "’", {}, "one apostrophe style: the straight one"},
        {"es", "\\busted", kNoCase, "the app speaks tu"},
        {"es",
         "\\b(Toque|Escriba|Ingrese|ingrese|Escanee|Seleccione|Elija|Marque|Desactive|Desactívelo|Actualice|"
         "Verifique|Establezca|Ponga|Empiece|Deslice|Envíe|Envíenos|Cuéntenos|Comuníquela|Úselo|Revise|Arrastre|"
         "Use)\\b",
         {}, "imperatives in the tu form"},
        {"es", "\\b(Su|Sus) (mensaje|trabajo|nombre|propias)\\b|\\bLe responderemos\\b|\\bA\u00fan puede\\b", {},
         "tu, not usted"},
        {"es", "\\bbarra\\b", kNoCase, "the counter is \"mostrador\""},
        {"es", "\\bimporte\\b", kNoCase, "an amount is \"monto\""},
        {"es", "reembols", kNoCase, "a repayment is not a refund"},
        {"ar", "\u0643\u0627\u0648\u0646\u062a\u0631", {}, "the counter is \u0627\u0644\u0645\u0646\u0636\u062f\u0629, not a loanword"},
        {"pt", "roteador", kNoCase, "a hotspot is \"ponto de acesso\""},
        {"pt", "reembols", kNoCase, "a repayment is not a refund"},
        {"pt", "arrendament", kNoCase, "a tenancy is \"locação\" in Brazil"},
        {"pt", "\\bregistar", kNoCase, "Brazilian \"registrar\" / \"cadastrar\""},
        {"pt", "\\bstock\\b", kNoCase, "stock is \"estoque\""},
        {"pt", "(?<!com)partilh", kNoCase, "share is \"compartilhar\""},
        {"pt", "lavandaria", kNoCase, "laundry is \"lavanderia\""},
        {"pt", "\\breveja\\b", kNoCase, "review is \"revise\""},
        {"pt", "marca\u00e7", kNoCase, "an appointment is \"agendamento\""},
        {"pt", "\\bpropriedades?\\b", kNoCase, "a property to let is \"im\u00f3vel\""},
        {"pt", "suportado por", kNoCase, "Brazilian \"mantido por\""},
        {"es", "\\brentas?\\b", kNoCase, "rent is \"alquiler\""},
        {"es", "pr\u00f3rroga", kNoCase, "an extension is \"extensi\u00f3n\""},
        {"fr", "\\bagences?\\b", kNoCase, "a branch is \"succursale\""},
        {"sw", "\\bmali\\b", kNoCase, "a property is \"jengo\" (mali is wealth)"},
        // ("uhifadhi" alone is also "that you save", which stays.)
        {"sw", "^uhifadhi\\b|\\b(ya|wa|hariri) uhifadhi\\b", kNoCase, "a booking is \"nafasi\""},
        {"sw", "\\bmtoe\\b", kNoCase, "a guest's check-out is \"kuondoka\""},
        {"sw", "(?<!\\{)\\bbuild\\b", kNoCase, "a build of the program is \"toleo\""},
        {"ar", "\u0627\u0644\u0636\u064a\u0641|\u0627\u0644\u0636\u064a\u0648\u0641|\u0644\u0644\u0636\u064a\u0641|\u0644\u0644\u0636\u064a\u0648\u0641", {},
         "a hotel guest is \u0627\u0644\u0646\u0632\u064a\u0644"},
        {"ar", "\u0632\u0628\u0648\u0646|\u0632\u0628\u0627\u0626\u0646", {}, "a customer is \u0639\u0645\u064a\u0644"},
        {"ar", "\u0644\u0648\u062d\u0629 \u0627\u0644\u0645\u0639\u0644\u0648\u0645\u0627\u062a", {},
         "the dashboard is \u0644\u0648\u062d\u0629 \u0627\u0644\u062a\u062d\u0643\u0645"},
        // The building let out is one word in each language; a guest house stays.
        {"fr", "\\bmaisons?\\b(?! d'h\u00f4tes)", kNoCase, "a property is \"bien\""},
        {"es", "\\bcasas?\\b(?! de hu\u00e9spedes)", kNoCase, "a property is \"propiedad\""},
        {"pt", "\\bcasas?\\b", kNoCase, "a property is \"im\u00f3vel\""},
        {"ar", "\u0645\u0646\u0632\u0644|\u0645\u0646\u0627\u0632\u0644", {}, "a property is \u0639\u0642\u0627\u0631"},
        {"fr", "\\bpi\u00e8ces?\\b(?! d'identit\u00e9)", kNoCase, "a room to let is \"chambre\""},
        {"pt", "mutu\u00e1ri", kNoCase, "a borrower is \"tomador\""},
        {"sw", "\\bu?ijulishe kaunta\\b|\\btuma kaunta\\b", kNoCase, "the counter is told as its staff, sent to \"kwa kaunta\""},
        {"pt", "liquidar n\u00e3o pago", kNoCase, "clearing an unpaid balance is \"Limpar\""},
        {"es", "anular lo impagado", kNoCase, "clearing an unpaid balance is \"Borrar\""},
        {"ar", "\u0641\u064a \u0627\u0644\u0645\u0633\u062a\u062e\u062f\u0645\u0648\u0646", {},
         "after \u0641\u064a a screen's name is quoted: \u00ab\u0627\u0644\u0645\u0633\u062a\u062e\u062f\u0645\u0648\u0646\u00bb"},
        {"es", "\\b(Su|su) (estancia|contrato|estado)\\b|\\b(?<!se )puede registrar\\b|\\bint\u00e9ntelo\\b", {}, "the app speaks t\u00fa"},
    };
    for (const Case &c : cases) {
        // The Unicode option makes \b and \w count accented and Arabic letters as parts of a word.
        // Without it a boundary would fall inside words such as "añadir", at the ñ, and whole-word
        // patterns could match fragments.
        const QRegularExpression pattern(QString::fromUtf8(c.pattern),
                                         c.options | QRegularExpression::UseUnicodePropertiesOption);
        // An invalid expression matches nothing, which would look the same as a table without
        // offenders, so the test stops here instead.
        ASSERT_TRUE(pattern.isValid()) << c.pattern;
        const QStringList found = offending(QString::fromLatin1(c.language), pattern);
        EXPECT_TRUE(found.isEmpty()) << c.language << " (" << c.why << "): " << found.join(" | ").toStdString();
    }
}

TEST(Glossary, SpanishSpeaksTuAndPortugueseIsBrazilian)
{
    struct Case {
        const char *language;
        const char *pattern;
        const char *why;
    };
    // These patterns ignore case, so the Spanish one has to tell an imperative by its place: after
    // the start of the text, a closing or opening mark, a comma with a space, or one of "y", "e",
    // "o" and "luego". "Luego guarde" is reported; "cuando guarde" is not, since "cuando" is not
    // among the words that may come before.
    const Case cases[] = {
        // An usted imperative where a sentence, a clause or a tip starts, in
        // either case ("Consejo: registre …", "… y luego agregue …"); the same
        // forms after "cuando" or "se" are subjunctives and stay.
        {"es",
         "(?:^|[.:;!?\u00a1\u00bf\\n]\\s*|,\\s+|\\b(?:y|e|o|luego)\\s+)"
         "(toque|escriba|ingrese|escanee|seleccione|elija|marque|desactive|actualice|verifique|establezca|ponga|"
         "empiece|deslice|env\u00ede|revise|arrastre|use|cree|registre|agregue|a\u00f1ada|guarde|abra|configure|cambie|"
         "inicie|introduzca|elimine|con\u00e9ctese|intente|compruebe|espere|pulse|confirme|cobre|complete|reserve|"
         "anote|reimprima|decida|anule)\\b",
         "imperatives in the tu form"},
        {"es", "\\breduce las inventario\\b", "inventario is masculine"},
        {"pt",
         "\\b(registad[oa]s?|registos?|guardad[oa]s?|guardar|guarde|contactos?|contactar|sec\u00e7(\u00e3o|\u00f5es)|equipas?|"
         "introduza|por pagar|em falta|ecr\u00e3|telem\u00f3ve(l|is)|utilizador(es)?|palavra-passe|liga\u00e7\u00e3o|ligue-se|"
         "\u00e0 espera|a carregar)\\b",
         "Brazilian Portuguese: registrado, cadastro, salvo, contato, seção, equipe, Digite, tela, celular, usuário, senha"},
    };
    for (const Case &c : cases) {
        // Ignoring case is fixed for the whole table here, unlike in the test above, so a rule
        // that depends on capitals belongs in that one.
        const QRegularExpression pattern(QString::fromUtf8(c.pattern),
                                         kNoCase | QRegularExpression::UseUnicodePropertiesOption);
        ASSERT_TRUE(pattern.isValid()) << c.pattern;
        const QStringList found = offending(QString::fromLatin1(c.language), pattern);
        EXPECT_TRUE(found.isEmpty()) << c.language << " (" << c.why << "): " << found.join(" | ").toStdString();
    }
}

// Goes through each language's main table twice: first to collect its texts, then to look up the
// names quoted inside them. Renaming a button therefore fails here until the sentences that
// mention it are changed too.
TEST(Glossary, ANameQuotedInATextIsOneOfTheSameLanguagesTexts)
{
    // A text that sends the user to a button or a screen names it as that
    // language's table does; a quoted name that no text of the language has
    // points at a button that does not exist.
    const QRegularExpression quoted(QString::fromUtf8("\u00ab\\s*([^\u00bb]+?)\\s*\u00bb|\u201c([^\u201d]+)\u201d|\"([^\"]+)\""));
    // Anchored at both ends, so just a quoted text that is nothing but a placeholder is passed
    // over: its name is filled in when the text is shown and cannot be looked up here.
    const QRegularExpression placeholder(QStringLiteral("^\\{[A-Za-z0-9_]+\\}$"));
    for (const Language &language : supportedLanguages()) {
        const auto &table = textTable(language.code);
        // Texts are trimmed but keep their capitals, so a quoted name has to agree with the button
        // in upper and lower case as well.
        QSet<QString> texts;
        for (auto it = table.begin(); it != table.end(); ++it)
            texts.insert(it.value().trimmed());
        QStringList unknown;
        for (auto it = table.begin(); it != table.end(); ++it) {
            for (auto match = quoted.globalMatch(it.value()); match.hasNext();) {
                const QRegularExpressionMatch m = match.next();
                // The pattern has one group for each quoting style: guillemets, curly quotes and
                // straight quotes. A match fills one of the three, and the other two read as
                // empty.
                QString name = !m.captured(1).isEmpty() ? m.captured(1) : (!m.captured(2).isEmpty() ? m.captured(2) : m.captured(3));
                // A comma or full stop set inside the quotes belongs to the sentence.
                while (!name.isEmpty() && QStringLiteral(",.;:!?").contains(name.back()))
                    name.chop(1);
                // Trimmed again because French sets a space before marks such as "!": taking the
                // mark off leaves that space at the end of the name. The closing marks are taken
                // from the quoted name alone; the table's texts keep theirs.
                name = name.trimmed();
                if (placeholder.match(name).hasMatch() || texts.contains(name))
                    continue;
                unknown << it.key() + ": " + name;
            }
        }
        EXPECT_TRUE(unknown.isEmpty()) << language.code.toStdString() << ": " << unknown.join(" | ").toStdString();
    }
}

// The counterpart of the forbidden words: where the English matches, the translation must contain
// the required word. The two checks together keep a concept from being translated with some third
// word that nobody thought to forbid.
TEST(Glossary, WhereEnglishNamesTheConceptTheTranslationUsesTheGlossaryWord)
{
    struct Case {
        const char *language;
        const char *englishPattern;
        const char *word;
    };
    // Many required words are stems, so that inflected forms pass: "extourn", "batilish" and
    // "alugu" are not whole words. The lookarounds in the English patterns leave out text that is
    // not the concept, such as the placeholder {amount}, the product's full name, or "guest house"
    // where guests or houses are meant.
    const Case cases[] = {
        {"sw", "\\bstock\\b|(?<!Kivo )\\bRevaz\\b|\\binventory\\b", "stoku"},
        {"es", "\\bcounter\\b", "mostrador"},
        {"es", "(?<!\\{)\\bamount\\b(?!\\})", "monto"},
        {"ar", "\\bcounter\\b", "\u0645\u0646\u0636\u062f\u0629"},
        {"fr", "\\breverse( this)? payment|^reverse$|payment reversed", "extourn"},
        {"sw", "\\breverse( this)? payment|^reverse$|payment reversed", "batilish"},
        {"ar", "\\bvoid\\b", "\u0625\u0628\u0637\u0627\u0644"},
        {"pt", "\\brent\\b", "alugu"},
        {"es", "\\brent\\b", "alquiler"},
        {"fr", "\\bbranch(es)?\\b", "succursale"},
        {"es", "\\bbranch(es)?\\b", "sucursal"},
        {"pt", "\\bbranch(es)?\\b", "filia"},
        // Kiswahili: the building let out is "jengo", its rooms or houses "chumba / nyumba".
        {"sw", "(?<!\\{)\\bpropert(y|ies)\\b|(?<!guest )\\bhouses?\\b", "jengo"},
        // "kodi" alone is the rent; a tax is "kodi ya serikali" (a taxpayer "mlipakodi").
        {"sw", "\\btax(es)?\\b", "kodi ya serikali|mlipakodi"},
        {"ar", "\\bguests?\\b(?! house)", "\u0646\u0632\u064a\u0644|\u0646\u0632\u0644\u0627\u0621"},
        {"ar", "\\bcustomers?\\b", "\u0639\u0645\u064a\u0644|\u0639\u0645\u0644\u0627\u0621"},
        {"ar", "\\bdashboard\\b", "\u0644\u0648\u062d\u0629 (\u0627\u0644)?\u062a\u062d\u0643\u0645"},
        {"ar", "\\bofferings?\\b", "\u0627\u0644\u0639\u0637\u0627\u064a\u0627"},
    };
    for (const Case &c : cases) {
        // No Unicode option is needed: the English patterns put their boundaries around plain
        // ASCII words, and the required words are searched for without boundaries.
        const QRegularExpression english(QString::fromUtf8(c.englishPattern), kNoCase);
        // The glossary word, or its forms separated by "|".
        const QRegularExpression word(QString::fromUtf8(c.word), kNoCase);
        QStringList missing;
        int seen = 0;
        for (const Entry &e : entriesOf(QString::fromLatin1(c.language))) {
            if (!english.match(e.english).hasMatch())
                continue;
            // Counts the English texts that name the concept, whether or not the translation is
            // right.
            ++seen;
            if (!word.match(e.text).hasMatch())
                missing << e.key + ": " + e.text;
        }
        // A row whose English pattern no longer matches anything would pass for ever without
        // checking a text, so it has to select at least one.
        EXPECT_GT(seen, 0) << c.englishPattern;
        EXPECT_TRUE(missing.isEmpty()) << c.language << " " << c.word << ": " << missing.join(" | ").toStdString();
    }
}

// Works from the translation back to the English, unlike the test above: it starts at each Swahili
// text with a bare "kodi" and asks whether the English speaks of rent. "Mlipakodi" is not picked
// up, because "kodi" does not begin a word there.
TEST(Glossary, KiswahiliKodiIsTheRentAndATaxIsSaidApart)
{
    // A tenant reads "Kodi" as the rent: a tax line under a rent line must
    // not read "rent: 0". Bare "kodi" is only where the English is about rent.
    const QRegularExpression bareKodi(QStringLiteral("\\bkodi\\b(?! ya serikali)"), kNoCase);
    // There is no boundary after "rent", so "rents" and "rental" count too. "Monthly rate" is
    // accepted as another English way of naming the rent.
    const QRegularExpression rent(QStringLiteral("\\brent|\\bmonthly rate\\b"), kNoCase);
    QStringList found;
    int rentTexts = 0;
    for (const Entry &e : entriesOf(QStringLiteral("sw"))) {
        if (!bareKodi.match(e.text).hasMatch())
            continue;
        ++rentTexts;
        // An entry without an English text cannot show that it is about rent, so a bare "kodi" in
        // it is reported as well.
        if (!rent.match(e.english).hasMatch())
            found << e.key + ": " + e.english + " = " + e.text;
    }
    // Guards the selection itself: if the pattern stopped matching, nothing would be reported.
    // Removing many rent texts from the tables can also bring the count down to 50 and fail here.
    EXPECT_GT(rentTexts, 50);
    EXPECT_TRUE(found.isEmpty()) << found.join(" | ").toStdString();
}

// Takes the words on both sides of each arrow in the English texts, finds the screen titles they
// form, and then looks for the titles of the same keys in every translation of that text.
TEST(Glossary, AScreenNamedAsAPathUsesThatScreensTitles)
{
    // "Setup → Order menus": each side of the arrow is the title the tables
    // give that screen, in English and in every translation of the text.
    const auto &english = textTable(QStringLiteral("en"));
    // Maps an English text, trimmed and in lower case, to all the keys that hold it. Several keys
    // can share one English title and still be translated differently, which is why a list is
    // kept.
    QHash<QString, QStringList> keysOfText;
    for (auto it = english.begin(); it != english.end(); ++it)
        keysOfText[it.value().trimmed().toLower()] << it.key();
    const QString arrow = QString::fromUtf8("\u2192");
    // Finds the longest run of words next to the arrow that is itself an English text, and returns
    // its keys, or an empty list when not even one word is known. From "Open Setup", read from the
    // end, it tries "Open Setup" and then "Setup"; from "Order menus to begin", read from the
    // start, it shortens until "Order menus". Trying the longest first keeps a short title from
    // hiding a longer one that contains it.
    const auto longest = [&keysOfText](const QStringList &words, bool fromEnd) -> QStringList {
        for (qsizetype n = words.size(); n > 0; --n) {
            QString name = (fromEnd ? words.mid(words.size() - n) : words.mid(0, n)).join(QLatin1Char(' '));
            while (!name.isEmpty() && QStringLiteral(",.;:").contains(name.back()))
                name.chop(1);
            const auto found = keysOfText.constFind(name.toLower());
            if (found != keysOfText.constEnd())
                return *found;
        }
        return {};
    };
    int paths = 0;
    QStringList wrong;
    for (auto it = english.begin(); it != english.end(); ++it) {
        const QString &text = it.value();
        // Each arrow is treated as a path of its own. In "A → B → C" the middle name is looked up
        // twice, once as the end of the first path and once as the start of the second.
        for (qsizetype at = text.indexOf(arrow); at >= 0; at = text.indexOf(arrow, at + 1)) {
            const QStringList before = text.left(at).trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
            const QStringList after = text.mid(at + 1).trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (before.isEmpty() || after.isEmpty() || before.last().startsWith(QLatin1Char('{')))
                continue; // "{start} → {end}" is a range, not a path
            ++paths;
            const QStringList from = longest(before, true);
            const QStringList to = longest(after, false);
            // Without a known English title there are no keys to look up in the other languages,
            // so the text is reported once, for English, and its translations are not examined.
            if (from.isEmpty() || to.isEmpty()) {
                wrong << "en " + it.key() + ": " + text;
                continue;
            }
            for (const Language &language : supportedLanguages()) {
                const QString translated = textTable(language.code).value(it.key());
                // It is enough that the translation contains the title of one of the keys, since
                // the English alone does not tell which of several equal titles was meant. Case is
                // ignored because a title can be written differently inside a sentence.
                const auto named = [&](const QStringList &keys) {
                    return std::any_of(keys.begin(), keys.end(), [&](const QString &key) {
                        return translated.contains(textTable(language.code).value(key).trimmed(), Qt::CaseInsensitive);
                    });
                };
                if (!named(from) || !named(to))
                    wrong << language.code + " " + it.key() + ": " + translated;
            }
        }
    }
    // Without this, a change of the arrow character in the texts would leave nothing to check and
    // the test would still pass.
    EXPECT_GT(paths, 0);
    EXPECT_TRUE(wrong.isEmpty()) << wrong.join(" | ").toStdString();
}

TEST(Glossary, PortugueseKeepsDinheiroForCash)
{
    // "Dinheiro" is the payment method; money in general is "valores",
    // "entradas" and "saídas". Mobile money keeps its fixed name.
    const QRegularExpression cash(QStringLiteral("\\bcash\\b"), kNoCase);
    // Taken out of the text before the search below, so the fixed name for mobile money does not
    // count as a use of "dinheiro".
    const QRegularExpression mobileMoney(QString::fromUtf8("dinheiro m\u00f3vel"), kNoCase);
    QStringList found;
    for (const Entry &e : entriesOf(QStringLiteral("pt"))) {
        // Works on a copy, so that the failure message can show the full text. A text with both
        // "dinheiro móvel" and a second "dinheiro" is still examined for the second one.
        QString text = e.text;
        text.remove(mobileMoney);
        if (text.contains(QStringLiteral("dinheiro"), Qt::CaseInsensitive) && !cash.match(e.english).hasMatch())
            found << e.key + ": " + e.text;
    }
    EXPECT_TRUE(found.isEmpty()) << found.join(" | ").toStdString();
}

TEST(Glossary, FrenchPutsASpaceBeforeHighPunctuation)
{
    // The first part finds "?", "!" or ";" straight after a character that is not a space, an
    // ordinary or narrow no-break space included. Two marks in a row are caught as well, since the
    // second follows the first. The second part asks for a colon after a word, a bracket or a
    // guillemet and before a space or the end, so the colon in "12:30" is left alone.
    const QRegularExpression tight(QString::fromUtf8("[^\\s\u00a0\u202f][?!;]|[\\w)\u00bb]:(\\s|$)"),
                                   QRegularExpression::UseUnicodePropertiesOption);
    EXPECT_TRUE(offending(QStringLiteral("fr"), tight).isEmpty())
        << offending(QStringLiteral("fr"), tight).join(" | ").toStdString();
}

TEST(Glossary, ArabicCountsFollowTheirLabel)
{
    // "label: {count}" keeps every noun clear of agreement with the number;
    // the same for every number a text shows ("label: {n} من {total}" too).
    // A text with Arabic's own count forms ("منذ 3 دقائق", key_few and the
    // others beside it) agrees instead.
    const QRegularExpression form(QStringLiteral("_(zero|one|two|few|many)$"));
    const auto &arabic = textTable(QStringLiteral("ar"));
    // Placeholders that stand for a number beside a noun. A new numeric placeholder is not checked
    // until it is added to this list.
    static const QStringList numbers{QStringLiteral("{count}"),   QStringLiteral("{days}"),    QStringLiteral("{months}"),
                                     QStringLiteral("{units}"),   QStringLiteral("{minutes}"), QStringLiteral("{bedrooms}"),
                                     QStringLiteral("{occupied}"), QStringLiteral("{entered}"), QStringLiteral("{counted}"),
                                     QStringLiteral("{sales}"),   QStringLiteral("{items}"),   QStringLiteral("{available}")};
    QStringList found;
    for (const Entry &e : entriesOf(QStringLiteral("ar"))) {
        // The form ending is removed first, so "days_left_two" and "days_left" lead to the same
        // base key and are exempted together.
        const QString base = QString(e.key).remove(form);
        // Both "_few" and "_two" must exist before a text counts as having forms of its own. One
        // of them alone does not free it from the label order.
        if (arabic.contains(base + QLatin1String("_few")) && arabic.contains(base + QLatin1String("_two")))
            continue;
        for (const QString &placeholder : numbers) {
            // The text passes for a placeholder when that placeholder stands somewhere after ": "
            // or after the Arabic word for "of". Each placeholder is judged separately, so "label:
            // {n} من {total}" satisfies both of its numbers.
            if (e.text.contains(placeholder) && !e.text.contains(QStringLiteral(": ") + placeholder)
                && !e.text.contains(QString::fromUtf8(" \u0645\u0646 ") + placeholder))
                found << e.key + ": " + e.text;
        }
    }
    EXPECT_TRUE(found.isEmpty()) << found.join(" | ").toStdString();
    // Day and today are two words.
    EXPECT_NE(textTable(QStringLiteral("ar")).value(QStringLiteral("day")),
              textTable(QStringLiteral("ar")).value(QStringLiteral("today")));
}

TEST(Glossary, ShortLabelsAreInSentenceCase)
{
    // A label of up to four words capitalises its first word only (names of
    // products and formats aside). Longer texts may quote screen names.
    static const QSet<QString> names = {
        "WhatsApp", "QR",   "PDF",   "Kivo",    "Revaz",   "SACCO",   "LAN",   "SKU", "TIN", "API",   "Windows",
        "Internet", "POS",  "ID",    "VIP",     "Lipa",    "Number",  "Namba", "Mobile", "Money", "Msaada", "Soporte",
        "Suporte",  "Support", "WebP", "Mo",    "MB",      "John",    "Ijumaa",
    };
    // A text with one of these marks is treated as a sentence and left out, as a capital in the
    // middle of it may start a new sentence.
    const QRegularExpression sentence(QStringLiteral("[.!?:]"));
    // A capital is right again after these signs, so the label is cut at them and the first word
    // of each piece is free: "Stoku / Mauzo" gives two pieces of one word each, and neither is
    // reported.
    const QRegularExpression separators(QString::fromUtf8("[/\u00b7\u2022\u2014,()\u2192\u00ab\u00bb\u201c\u201d]"));
    // Arabic has no capital letters, so this rule would have nothing to find there.
    for (const QString &language : {QStringLiteral("sw"), QStringLiteral("fr"), QStringLiteral("es"), QStringLiteral("pt")}) {
        QStringList found;
        for (const Entry &e : entriesOf(language)) {
            if (sentence.match(e.text).hasMatch() || e.text.split(' ', Qt::SkipEmptyParts).size() > 4)
                continue;
            // Names of countries and of their currencies are proper names.
            if (e.key.startsWith(QStringLiteral("country_")) || e.key.startsWith(QStringLiteral("currency_")))
                continue;
            for (const QString &segment : e.text.split(separators)) {
                const QStringList words = segment.split(' ', Qt::SkipEmptyParts);
                // Starts at the second word, because the first may carry its capital.
                for (qsizetype i = 1; i < words.size(); ++i) {
                    QString word = words[i];
                    // Without the apostrophe an elided article joins its noun, so "l'Accès"
                    // becomes "lAccès" and begins with a small letter. The names are compared
                    // after this step and must be listed without apostrophes.
                    word.remove(QRegularExpression(QString::fromUtf8("['\u2026]")));
                    // A word wholly in capitals equals its own upper-case form and passes as an
                    // abbreviation, so abbreviations need no entry in the list of names.
                    // Mixed-case names such as "WhatsApp" do.
                    if (!word.isEmpty() && word[0].isUpper() && word != word.toUpper() && !names.contains(word)) {
                        found << e.key + ": " + e.text;
                        // Ends the search in this piece alone. A later piece of the same label can
                        // add the label a second time.
                        break;
                    }
                }
            }
        }
        EXPECT_TRUE(found.isEmpty()) << language.toStdString() << ": " << found.join(" | ").toStdString();
    }
}

TEST(Glossary, StockMenuReadsTheGlossaryWord)
{
    // The goods-on-hand menu is labelled "Revaz"; its name comes from the
    // tables' stock key in the bottom bar and in the access editor alike.
    struct Case {
        const char *language;
        const char *name;
    };
    // The expected names are the glossary's words for stock and not the menu's internal label, so
    // a result that merely passes the label through fails in all six rows.
    const Case cases[] = {
        {"en", "Stock"}, {"sw", "Stoku"}, {"fr", "Stock"}, {"es", "Inventario"},
        {"ar", "\u0627\u0644\u0645\u062e\u0632\u0648\u0646"}, {"pt", "Estoque"},
    };
    for (const Case &c : cases) {
        const QString language = QString::fromLatin1(c.language);
        // The label function receives its texts through this lookup instead of a language code, so
        // the test supplies one bound to the language of the current row.
        const auto lookup = [&language](const QString &key) { return kivo::tr(language, key); };
        // The same name is checked along two routes, through businessNavLabel and through the key
        // from menuNameTextKey. They have to change together, or one menu would carry two names.
        EXPECT_EQ(businessNavLabel(lookup, QStringLiteral("Revaz")), QString::fromUtf8(c.name)) << c.language;
        EXPECT_EQ(kivo::tr(language, menuNameTextKey(QStringLiteral("Revaz"))), QString::fromUtf8(c.name))
            << c.language;
    }
    // Other labels keep their own text keys.
    EXPECT_EQ(menuNameTextKey(QStringLiteral("My sales")), QStringLiteral("my sales"));
}

TEST(Glossary, EnglishSaysStockForGoodsOnHand)
{
    // "Revaz" on an English screen is only ever the product's name.
    const QRegularExpression goods(QStringLiteral("(?<!Kivo )\\bRevaz\\b|\\brezor\\b"));
    const auto &english = textTable(QStringLiteral("en"));
    // Checks the main English table entry by entry, so each offending key is reported separately.
    // The pattern respects case and leaves out the name when "Kivo " stands right before it.
    for (auto it = english.cbegin(); it != english.cend(); ++it)
        EXPECT_FALSE(goods.match(it.value()).hasMatch()) << it.key().toStdString() << ": " << it.value().toStdString();
}

TEST(Glossary, ButtonsAndSwitcherTextsAreFoundInEveryLanguage)
{
    // Texts the dialogs and the business switcher pass as English: each is
    // found in every table instead of falling through to the English given.
    const char *given[] = {
        "OK",
        "ok",
        "Select date",
        "Switch business",
        "Your business",
        "Choose the workspace you want to manage",
        "Add another business when you need a separate workspace",
        "Showing figures saved on this device. They will refresh when the connection returns.",
    };
    for (const Language &language : supportedLanguages()) {
        for (const char *text : given) {
            // The English text is turned into its table key just as a caller's text would be. "OK"
            // and "ok" are both listed, so either spelling has to lead to a key that exists.
            const QString key = normalizeKey(QString::fromUtf8(text));
            // Asks whether the key is present, not what it says. A lookup alone would not show a
            // gap, since an unknown text falls back to the English given and still looks like an
            // answer.
            EXPECT_TRUE(textTable(language.code).contains(key)) << language.code.toStdString() << " " << text;
        }
    }
    // Goes one step further than the presence check: the text actually shown must be the
    // translated one, and in the next case the business name must be put in place of {name}.
    EXPECT_EQ(kivo::tr(QStringLiteral("sw"), QStringLiteral("OK")), QStringLiteral("Sawa"));
    EXPECT_EQ(kivo::tr(QStringLiteral("fr"), QStringLiteral("switched_to_name"), {{QStringLiteral("name"), QStringLiteral("Duka")}}),
              QString::fromUtf8("Vous \u00eates pass\u00e9 \u00e0 Duka"));
}
