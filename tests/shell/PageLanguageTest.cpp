// Every page a menu opens, built in Kiswahili and in Arabic, shows none of
// the texts its English build shows: each label, button text, field hint and
// tool tip was looked up in the language. A text may stay the same only
// where it holds no words (figures, money), where the language's own table
// writes it so (a word the glossary keeps), where it is a name, or where it
// is a date: how dates and figures are written is the formatting's own
// matter, checked with the formatting.
//
// Each page is also walked button by button in Kiswahili and Arabic: the
// sheets, dialogs, menus and pushed pages it opens show no English text of
// the tables. (A language chosen while pages are open: tests/app/LanguageChangeTest.)

#include "core/BusinessMenus.h"
#include "core/TextLookup.h"
#include "features/shell/PageRegistry.h"
#include "support/MenuPages.h"
#include "support/ScreenFixture.h"
#include "support/VisibleTexts.h"
#include "ui/BottomSheet.h"
#include "ui/ButtonText.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QMenu>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QTimer>

using namespace kivo;
using namespace kivo::test;

namespace {

// The texts shown by a menu page built in the language, in its direction of
// writing, for a business with nothing yet.
QStringList pageTexts(const MenuPage &menu, const QString &language)
{
    ScreenFixture f;
    f.state().languageProvider().set(language);
    f.window.setLayoutDirection(localeFor(language).textDirection());
    f.http().otherwise(QStringLiteral("GET"), emptyBusinessAnswer);
    f.show(PageRegistry::standard().build(f.state(), menu.label, menu.type, businessNavFlagsFor(menu.type, {}),
                                          [](const QString &) {}));
    f.settle();
    return visibleTexts(&f.window);
}

// Texts that are the same in every language: names the fixture signs in
// with, and the product's name.
bool isName(const QString &text)
{
    static const QSet<QString> names{QStringLiteral("Kivo Revaz")};
    return names.contains(text);
}

// Whether a text shown in the language's build and in the English build is
// one the language should have said its own way.
bool staysEnglish(const QString &text, const QSet<QString> &localTexts)
{
    static const QRegularExpression letter(QStringLiteral("\\p{L}{2,}"));
    static const QRegularExpression date(QStringLiteral(
        "^[\\d\\s,.:/\\-\u2013\u2014]*((Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec)[\\d\\s,.:/\\-\u2013\u2014]+)+$"));
    if (!letter.match(text).hasMatch() || date.match(text).hasMatch())
        return false; // figures, money, signs, dates
    if (localTexts.contains(text) || isName(text))
        return false;
    return true;
}

// English the code once wrote itself or passed on from the server and the
// transport: placeholders, counts, failure texts, codes and default names.
QStringList listedEnglishAmong(const QStringList &texts)
{
    static const QRegularExpression listed(QStringLiteral(
        "e\\.g\\. |\\bcollections\\b|Could not update the business name|Server error|Unknown error|badResponse|"
        "connectionError|[a-z]Timeout to |\\(HTTP \\d|\\| via |took longer than|Membership contribution|\\bOffering\\b|"
        "\\bsales[ .](create|void)\\b|Method: cash|\\b(active|upcoming|overdue)\\b|\\bGeneral\\b"));
    QStringList found;
    for (const QString &text : texts) {
        if (listed.match(text).hasMatch() && !found.contains(text))
            found << text;
    }
    return found;
}

} // namespace

TEST(PageLanguage, EveryMenuPageInKiswahiliAndArabicShowsNoTextOfItsEnglishBuild)
{
    // Each English page is built once, for both languages (by its place in the list).
    const std::vector<MenuPage> pages = menuPages();
    QHash<std::size_t, QStringList> englishTexts;
    for (const QString &language : {QStringLiteral("sw"), QStringLiteral("ar")}) {
        QSet<QString> localTexts;
        const auto &table = textTable(language);
        for (auto it = table.begin(); it != table.end(); ++it)
            localTexts.insert(it.value().trimmed());
        for (std::size_t i = 0; i < pages.size(); ++i) {
            const MenuPage &menu = pages[i];
            SCOPED_TRACE(nameOf(menu).toStdString());
            if (!englishTexts.contains(i))
                englishTexts.insert(i, pageTexts(menu, QStringLiteral("en")));
            const QStringList &english = englishTexts[i];
            const QSet<QString> englishSet(english.begin(), english.end());
            QStringList same;
            const QStringList shown = pageTexts(menu, language);
            for (const QString &text : shown) {
                if (englishSet.contains(text) && staysEnglish(text, localTexts) && !same.contains(text))
                    same << text;
            }
            EXPECT_TRUE(same.isEmpty()) << language.toStdString() << ": " << same.join(" | ").toStdString();
            const QStringList listed = listedEnglishAmong(shown);
            EXPECT_TRUE(listed.isEmpty()) << language.toStdString() << ": " << listed.join(" | ").toStdString();
        }
    }
}

namespace {

// What the sheets, dialogs and menus open over the window show, each closed
// once read. A dialog run in a loop of its own is read and closed the same
// way by the timer while its loop runs.
struct OpenedTexts {
    QStringList texts;

    void readAndClose(QWidget *window)
    {
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (top == window || !top->isVisible())
                continue;
            if (auto *menu = qobject_cast<QMenu *>(top)) {
                for (QAction *action : menu->actions())
                    texts << shownButtonText(action->text());
                menu->close();
            } else if (auto *dialog = qobject_cast<QDialog *>(top)) {
                texts << dialog->windowTitle() << visibleTexts(dialog);
                dialog->reject();
            }
        }
        while (BottomSheet *sheet = BottomSheet::openSheet(window)) {
            texts << visibleTexts(sheet);
            sheet->finish(QVariant());
        }
    }
};

// The buttons a person can press on the page now, by object name.
QStringList pressableButtons(const QWidget *window)
{
    QStringList names;
    for (const QAbstractButton *button : window->findChildren<QAbstractButton *>()) {
        if (button->isVisibleTo(window) && button->isEnabled() && !button->objectName().isEmpty()
            && !names.contains(button->objectName()))
            names << button->objectName();
    }
    return names;
}

// Every text a person meets pressing each button of the page in turn: the
// page itself (a pushed page, a snack bar), its sheets, dialogs and menus,
// and the titles and texts of the dialogs it asks the dialog service for.
QStringList textsBehindButtons(const MenuPage &menu, const QString &language)
{
    ScreenFixture f;
    f.state().languageProvider().set(language);
    f.window.setLayoutDirection(localeFor(language).textDirection());
    // As the application's root does: a sheet's content built before it has
    // a parent reads the application's language.
    setAppStateContext(QCoreApplication::instance(), &f.state());
    f.http().otherwise(QStringLiteral("GET"), emptyBusinessAnswer);
    f.show(PageRegistry::standard().build(f.state(), menu.label, menu.type, businessNavFlagsFor(menu.type, {}),
                                          [](const QString &) {}));
    f.settle();
    OpenedTexts opened;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] { opened.readAndClose(&f.window); });
    closer.start(20);
    for (const QString &name : pressableButtons(&f.window)) {
        auto *button = f.window.findChild<QAbstractButton *>(name);
        if (!button || !button->isVisibleTo(&f.window) || !button->isEnabled())
            continue;
        QTest::mouseClick(button, Qt::LeftButton);
        f.settle();
        opened.texts << visibleTexts(&f.window);
        opened.readAndClose(&f.window);
        f.settle();
    }
    for (const FakeDialogService::Call &call : f.dialogs->calls)
        opened.texts << call.title;
    opened.texts << f.dialogs->lastConfirm.message << f.dialogs->lastConfirm.confirmLabel << f.dialogs->lastForm.message;
    for (const FormFieldRequest &field : f.dialogs->lastForm.fields)
        opened.texts << field.label << field.hint;
    closer.stop();
    f.closePages();
    setAppStateContext(QCoreApplication::instance(), nullptr);
    return opened.texts;
}

} // namespace

TEST(PageLanguage, EverySheetAndDialogAPageOpensReadsInKiswahiliAndArabic)
{
    // Each page once, with its argument and switch: the sheets and dialogs of
    // a page are the same whatever business type shows it.
    std::vector<MenuPage> pages;
    QSet<QString> seen;
    for (const MenuPage &menu : menuPages()) {
        const QString key = menu.spec.page + QLatin1Char('/') + menu.spec.argument + QLatin1Char('/')
                          + (menu.spec.flag ? QString::number(*menu.spec.flag) : QString());
        if (!seen.contains(key)) {
            seen.insert(key);
            pages.push_back(menu);
        }
    }
    for (const QString &language : {QStringLiteral("sw"), QStringLiteral("ar")}) {
        for (const MenuPage &menu : pages) {
            SCOPED_TRACE(nameOf(menu).toStdString());
            const QStringList opened = textsBehindButtons(menu, language);
            QStringList english = untranslatedAmong(opened, language);
            english.removeDuplicates();
            EXPECT_TRUE(english.isEmpty()) << language.toStdString() << ": " << english.join(" | ").toStdString();
            const QStringList listed = listedEnglishAmong(opened);
            EXPECT_TRUE(listed.isEmpty()) << language.toStdString() << ": " << listed.join(" | ").toStdString();
        }
    }
}
