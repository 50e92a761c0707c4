/*
 * Drives the currency, time zone and country pickers the way a user would, with synthetic clicks
 * and key presses, and checks what they show and report. A test builds a field with a callback
 * that records its calls, opens the chooser through openFrom(), then picks a row or leaves without
 * choosing. The choosers are found as children of the field or its owner, and their rows are read
 * through the PickerSheet item roles. A choice travels from row to callback, while the field keeps
 * its old value until its owner sets a new one. Events must be processed after each closing before
 * the chooser can be expected gone.
 */
#include "support/ManualClock.h"
#include "support/TestApp.h"

#include "core/AppState.h"
#include "core/TextLookup.h"
#include "ui/CountryPicker.h"
#include "ui/CurrencyPickerField.h"
#include "ui/TimeZonePickerField.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <functional>
#include <memory>

using namespace kivo;
using namespace kivo::test;

namespace {

// Clicks a field and gives the chooser it opened.
template<typename Sheet>
Sheet *openFrom(QAbstractButton *button, QWidget *owner)
{
    // The chooser is looked up among the descendants of the owner after pending events have run,
    // so the owner must be the field itself or a widget above it.
    QTest::mouseClick(button, Qt::LeftButton);
    processEvents();
    const QList<Sheet *> sheets = owner->findChildren<Sheet *>();
    // Exactly one chooser must exist. None, or a second one left over from an earlier opening,
    // gives null, so the caller's ASSERT_TRUE also proves that the previous chooser was destroyed.
    return sheets.size() == 1 ? sheets.first() : nullptr;
}

// Collects the stored values in row order, so comparing the result checks order as well as
// content. The count includes hidden rows, which means a search passes these tests only if it
// takes non-matching rows out of the list.
QStringList values(const QListWidget *list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out.append(list->item(i)->data(PickerSheet::ValueRole).toString());
    return out;
}

// Returns the first row holding the value, or null when there is none. The list owns the item, so
// the pointer must not be kept across a change of the search text that may refill the list.
QListWidgetItem *itemWithValue(QListWidget *list, const QString &value)
{
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->data(PickerSheet::ValueRole).toString() == value)
            return list->item(i);
    }
    return nullptr;
}

// Needs an item that is in the list, not null, because its rectangle is used to aim the click.
void clickRow(QListWidget *list, QListWidgetItem *item)
{
    // The rectangle of a row is given in viewport coordinates. Without scrolling first, a row far
    // down the list would lie outside the viewport and the click would miss it.
    list->scrollToItem(item);
    // Item views receive their mouse events on the viewport, so the click is sent there and not to
    // the list widget.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
}

// The ways of leaving a chooser without choosing.
const std::vector<std::pair<const char *, std::function<void(PickerSheet *)>>> kWaysToClose = {
    {"close button", [](PickerSheet *s) { QTest::mouseClick(s->findChild<QToolButton *>("pickerClose"), Qt::LeftButton); }},
    {"escape", [](PickerSheet *s) { QTest::keyClick(s->searchField(), Qt::Key_Escape); }},
    {"window closed", [](PickerSheet *s) { s->close(); }},
};

} // namespace

// Follows one field through a whole round: open, search, choose, apply the choice, open again.
TEST(CurrencyPickerField, ShowsTheSelectedCurrencyAndReportsAChoiceInUpperCase)
{
    QStringList reported;
    // The code is given in lower case on purpose; the text below and the selected row must still
    // come out as TZS.
    CurrencyPickerField field("tzs", [&](const QString &code) { reported.append(code); }, "Currency");
    field.show();
    EXPECT_EQ(field.caption(), "Currency");
    EXPECT_EQ(field.valueText(), QString::fromUtf8("TZS — Tanzanian Shilling (TSh)"));

    auto *sheet = openFrom<CurrencyChooserSheet>(field.button(), &field);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->titleLabel()->text(), "Select currency");
    EXPECT_EQ(sheet->searchField()->placeholderText(), "Search by currency name or code");
    EXPECT_EQ(sheet->searchField()->text(), "");
    // Without a search the chooser lists the currencies in the order of allWorldCurrencies(), with
    // no sorting or grouping of its own.
    EXPECT_EQ(values(sheet->list()), [] {
        QStringList all;
        for (const WorldCurrency &c : allWorldCurrencies())
            all.append(c.code);
        return all;
    }());

    // Only the selected currency is drawn as selected and checked.
    for (int i = 0; i < sheet->list()->count(); ++i) {
        const QListWidgetItem *item = sheet->list()->item(i);
        // The comparison is with upper case TZS although the field was built with tzs, so the
        // selection has to match regardless of the case passed in.
        const bool isTzs = item->data(PickerSheet::ValueRole).toString() == "TZS";
        EXPECT_EQ(item->data(PickerSheet::SelectedRole).toBool(), isTzs);
        EXPECT_EQ(item->data(PickerSheet::TrailingCheckRole).toBool(), isTzs);
    }

    // The typed text has a capital letter and the expected list is computed with a lower case one.
    // As the expectation comes from filterWorldCurrencies() itself, this checks that the chooser
    // uses that filter and keeps its order, not which currencies the filter ought to match.
    QTest::keyClicks(sheet->searchField(), "Sh");
    EXPECT_EQ(values(sheet->list()), [] {
        QStringList codes;
        for (const WorldCurrency &c : filterWorldCurrencies(allWorldCurrencies(), "sh"))
            codes.append(c.code);
        return codes;
    }());
    // Looked up after the typing is done, since the search may have replaced the rows that were
    // there before.
    QListWidgetItem *kes = itemWithValue(sheet->list(), "KES");
    ASSERT_TRUE(kes);
    EXPECT_EQ(kes->text(), "Kenyan Shilling");
    EXPECT_EQ(kes->data(PickerSheet::SubtitleRole).toString(), "KES");
    EXPECT_EQ(kes->data(PickerSheet::BadgeRole).toString(), "Ksh");

    // A QPointer turns null when its object is destroyed, which makes the check after the click
    // possible; the plain pointer would dangle by then.
    QPointer<CurrencyChooserSheet> guard(sheet);
    clickRow(sheet->list(), kes);
    processEvents();
    EXPECT_EQ(reported, QStringList({"KES"}));
    EXPECT_TRUE(guard.isNull()); // the chooser is gone once it has answered
    // The field holds no choice of its own: it shows what its owner gives it.
    EXPECT_EQ(field.valueText(), QString::fromUtf8("TZS — Tanzanian Shilling (TSh)"));
    // This is the owner's part of the exchange: the reported code is handed back, and the field
    // then shows the new name and symbol.
    field.setSelectedCode("KES");
    EXPECT_EQ(field.valueText(), QString::fromUtf8("KES — Kenyan Shilling (Ksh)"));

    // The search starts empty on every opening.
    sheet = openFrom<CurrencyChooserSheet>(field.button(), &field);
    // Passing here also shows that the first chooser is no longer a child of the field, since
    // openFrom() accepts only a single one.
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->searchField()->text(), "");
    sheet->reject();
    processEvents();
}

TEST(CurrencyPickerField, UnknownCodeIsShownInUpperCase)
{
    // A code without a known currency has no name or symbol to add, so xyz is shown as the bare
    // XYZ. An empty code gives an empty text, without a leftover dash or brackets.
    CurrencyPickerField unknown("xyz", {}, "currency_code");
    EXPECT_EQ(unknown.valueText(), "XYZ");
    CurrencyPickerField empty("", {}, "Currency");
    EXPECT_EQ(empty.valueText(), "");
}

// Each way of leaving gets a field and a counter of its own, so one way cannot hide the effect of
// another.
TEST(CurrencyPickerField, ClosingWithoutAChoiceCallsNothing)
{
    for (const auto &[name, close] : kWaysToClose) {
        // Adds the name of the closing way to a failure message, as the checks in the loop are the
        // same for each.
        SCOPED_TRACE(name);
        int calls = 0;
        CurrencyPickerField field("USD", [&](const QString &) { ++calls; }, "Currency");
        field.show();
        auto *sheet = openFrom<CurrencyChooserSheet>(field.button(), &field);
        ASSERT_TRUE(sheet);
        QPointer<CurrencyChooserSheet> guard(sheet);
        // The search is narrowed before leaving, so a matching row is on offer. Leaving must still
        // not take it as the choice.
        QTest::keyClicks(sheet->searchField(), "eur");
        close(sheet);
        processEvents();
        EXPECT_EQ(calls, 0);
        // The chooser has to be destroyed and not just hidden, otherwise the reopening below would
        // find two and fail.
        EXPECT_TRUE(guard.isNull());
        EXPECT_EQ(field.selectedCode(), "USD");

        // The field opens again after being closed.
        sheet = openFrom<CurrencyChooserSheet>(field.button(), &field);
        ASSERT_TRUE(sheet);
        sheet->reject();
        processEvents();
    }
}

// Covers the split between what is displayed and what is reported: rows and field show a localised
// zone name with its offset, while the value passed to the callback is the identifier.
TEST(TimeZonePickerField, ShowsTheZoneAndReportsTheIdentifierAsListed)
{
    QStringList reported;
    // The first zone is the selected one and the last argument is the recommended one. They differ
    // here, so a mix-up of the two would show in the value text.
    TimeZonePickerField field("America/Argentina/Rio_Gallegos", [&](const QString &z) { reported.append(z); },
                              "Africa/Nairobi");
    field.show();
    EXPECT_EQ(field.caption(), "Time zone");
    EXPECT_EQ(field.helperText(), "Automatically suggested; tap to choose any world time zone");
    // The zone's own name in the language, not its identifier.
    EXPECT_EQ(field.valueText(), "Argentina Standard Time (UTC-03:00)");

    auto *sheet = openFrom<TimeZoneChooserSheet>(field.button(), &field);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->titleLabel()->text(), "Choose time zone");
    // The rows carry identifiers in the order of allWorldTimeZones(), even though their visible
    // texts are zone names.
    EXPECT_EQ(values(sheet->list()), allWorldTimeZones());
    QListWidgetItem *selected = itemWithValue(sheet->list(), "America/Argentina/Rio_Gallegos");
    ASSERT_TRUE(selected);
    EXPECT_TRUE(selected->data(PickerSheet::SelectedRole).toBool());
    // Item data holds the mark as a plain int, so the enum value is cast before comparing.
    EXPECT_EQ(selected->data(PickerSheet::MarkRole).toInt(), int(PickerSheet::RowMark::CheckCircle));
    EXPECT_EQ(selected->text(), "Argentina Standard Time (UTC-03:00)");
    EXPECT_EQ(selected->data(PickerSheet::SubtitleRole).toString(), "America/Argentina/Rio_Gallegos");
    // UTC belongs to no region and gets the globe; it is also not the selected zone, whose row has
    // the check mark instead.
    EXPECT_EQ(itemWithValue(sheet->list(), "UTC")->data(PickerSheet::MarkRole).toInt(),
              int(PickerSheet::RowMark::Globe));

    // Zone identifiers are written with underscores, and the search does not treat a space as one.
    // So "dar es" finds nothing, while "dar_es" below finds Africa/Dar_es_Salaam in spite of the
    // capital D and the leading region.
    QTest::keyClicks(sheet->searchField(), "dar es");
    EXPECT_EQ(sheet->list()->count(), 0);
    // The earlier text must go first, as further key presses would be added to it.
    sheet->searchField()->clear();
    QTest::keyClicks(sheet->searchField(), "dar_es");
    EXPECT_EQ(values(sheet->list()), QStringList({"Africa/Dar_es_Salaam"}));
    // Row 0 is the only one left, as the check just above established.
    clickRow(sheet->list(), sheet->list()->item(0));
    processEvents();
    EXPECT_EQ(reported, QStringList({"Africa/Dar_es_Salaam"}));
    // The choice was reported but not applied by this owner, so the field still holds the zone it
    // was built with.
    EXPECT_EQ(field.selectedZone(), "America/Argentina/Rio_Gallegos");
}

// The recommendation is a button apart from the list, and it must report through the same callback
// as a row does.
TEST(TimeZonePickerField, RecommendedRowChoosesTheRecommendedZone)
{
    QStringList reported;
    TimeZonePickerField field("UTC", [&](const QString &z) { reported.append(z); }, "Africa/Nairobi");
    field.show();
    auto *sheet = openFrom<TimeZoneChooserSheet>(field.button(), &field);
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(sheet->recommendedButton());
    // The label shows the readable name and offset, while the click below reports the identifier
    // Africa/Nairobi.
    EXPECT_EQ(sheet->findChild<QLabel *>("recommendedTimeZoneValue")->text(), "East Africa Time (UTC+03:00)");
    QTest::mouseClick(sheet->recommendedButton(), Qt::LeftButton);
    processEvents();
    EXPECT_EQ(reported, QStringList({"Africa/Nairobi"}));

    // An empty recommendation means there is nothing to offer, so the chooser is built without the
    // button.
    TimeZonePickerField none("UTC", [&](const QString &z) { reported.append(z); }, "");
    none.show();
    sheet = openFrom<TimeZoneChooserSheet>(none.button(), &none);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->recommendedButton(), nullptr);
    // The accessor returning null would not rule out a stray widget, so the button is also
    // searched for by its object name.
    EXPECT_EQ(sheet->findChild<QPushButton *>("recommendedTimeZone"), nullptr);
    sheet->reject();
    processEvents();
    // Both fields append to the same list. A single entry at the end shows that closing the second
    // chooser added nothing.
    EXPECT_EQ(reported, QStringList({"Africa/Nairobi"}));
}

// The selected zone is also the recommended one here, so neither the current value nor the
// suggestion may be reported on the way out.
TEST(TimeZonePickerField, ClosingWithoutAChoiceCallsNothing)
{
    for (const auto &[name, close] : kWaysToClose) {
        SCOPED_TRACE(name);
        int calls = 0;
        TimeZonePickerField field("Africa/Dar_es_Salaam", [&](const QString &) { ++calls; }, "Africa/Dar_es_Salaam");
        field.show();
        auto *sheet = openFrom<TimeZoneChooserSheet>(field.button(), &field);
        ASSERT_TRUE(sheet);
        close(sheet);
        processEvents();
        EXPECT_EQ(calls, 0);
        EXPECT_EQ(field.selectedZone(), "Africa/Dar_es_Salaam");
    }
}

// All three pickers share one counter, and their choosers are open at the same time when the
// fields go. Each chooser must disappear along with its field, without the callback being run as
// part of the teardown.
TEST(PickerFields, DestroyingTheFieldWhileItsChooserIsOpenCallsNothing)
{
    int calls = 0;
    auto currency = std::make_unique<CurrencyPickerField>("USD", [&](const QString &) { ++calls; }, "Currency");
    currency->show();
    // Held in a QPointer from the start, because the chooser is going to be destroyed through its
    // field and not through a call made on it.
    QPointer<CurrencyChooserSheet> currencySheet = openFrom<CurrencyChooserSheet>(currency->button(), currency.get());
    ASSERT_TRUE(currencySheet);

    auto zone = std::make_unique<TimeZonePickerField>("UTC", [&](const QString &) { ++calls; }, "UTC");
    zone->show();
    QPointer<TimeZoneChooserSheet> zoneSheet = openFrom<TimeZoneChooserSheet>(zone->button(), zone.get());
    ASSERT_TRUE(zoneSheet);

    CountryPickerOptions options;
    auto country = std::make_unique<CountryPickerButton>(countryByCode("TZ"), [&](const Country &) { ++calls; },
                                                         options);
    country->show();
    // The country picker is itself a button, so it serves both as the thing to click and as the
    // owner to search.
    QPointer<CountryChooserSheet> countrySheet = openFrom<CountryChooserSheet>(country.get(), country.get());
    ASSERT_TRUE(countrySheet);

    // Each chooser was found among the descendants of its field, and Qt deletes children with
    // their parent. Events run afterwards so that anything still queued for the destroyed widgets
    // would get its chance to do harm before the checks.
    currency.reset();
    zone.reset();
    country.reset();
    processEvents();
    EXPECT_TRUE(currencySheet.isNull());
    EXPECT_TRUE(zoneSheet.isNull());
    EXPECT_TRUE(countrySheet.isNull());
    EXPECT_EQ(calls, 0);
}

TEST(PickerFields, OwnerMayReplaceTheFieldInsideItsCallback)
{
    // A form that rebuilds its field on every change deletes the field from within the
    // callback; the chooser must be finished with by then.
    QWidget form;
    // Declared after the form and so destroyed before it. The field removes itself from its parent
    // then; in the opposite order the form would delete its child and the pointer would delete it
    // a second time.
    std::unique_ptr<CurrencyPickerField> field;
    QStringList reported;
    field = std::make_unique<CurrencyPickerField>(
        "USD",
        [&](const QString &code) {
            // The code is recorded before the replacement, because the assignment that follows
            // destroys the old field, whose callback is still running.
            reported.append(code);
            field = std::make_unique<CurrencyPickerField>(code, nullptr, "Currency", &form);
        },
        "Currency", &form);
    form.show();
    // The form is searched instead of the field, since the field is about to be replaced and the
    // last check needs a root that outlives it.
    auto *sheet = openFrom<CurrencyChooserSheet>(field->button(), &form);
    ASSERT_TRUE(sheet);
    QTest::keyClicks(sheet->searchField(), "tzs");
    clickRow(sheet->list(), itemWithValue(sheet->list(), "TZS"));
    processEvents();
    EXPECT_EQ(reported, QStringList({"TZS"}));
    ASSERT_TRUE(field);
    // The code given to the new field arrived intact, although the field that reported it was
    // destroyed during the call.
    EXPECT_EQ(field->selectedCode(), "TZS");
    // Neither the old chooser nor a new one may remain anywhere under the form.
    EXPECT_TRUE(form.findChildren<CurrencyChooserSheet *>().isEmpty());
}

TEST(CountryPickerButton, FavouritesFirstSearchAndChoice)
{
    std::vector<QString> reported;
    CountryPickerOptions options;
    // Seven codes that are not in alphabetical order, so the check of the first seven rows can
    // tell the given order from a sorted one.
    options.favouriteCodes = {"TZ", "KE", "UG", "RW", "ZA", "US", "GB"};
    options.searchHint = "Search all countries...";
    CountryPickerButton button(countryByCode("TZ"), [&](const Country &c) { reported.push_back(c.isoCode); },
                               options);
    button.show();
    EXPECT_EQ(button.nameText(), "Tanzania");
    EXPECT_FALSE(button.flagText().isEmpty());

    auto *sheet = openFrom<CountryChooserSheet>(&button, &button);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->searchField()->placeholderText(), "Search all countries...");
    EXPECT_EQ(values(sheet->list()).mid(0, 7), options.favouriteCodes);
    // Equal sizes mean that the favourites are moved to the top and not listed a second time
    // further down.
    EXPECT_EQ(int(values(sheet->list()).size()), int(allCountries().size()));
    EXPECT_TRUE(itemWithValue(sheet->list(), "TZ")->data(PickerSheet::SelectedRole).toBool());

    // Other countries may match as well, so the test asks for at least one row and requires Kenya
    // to be the first.
    QTest::keyClicks(sheet->searchField(), "ken");
    ASSERT_GE(sheet->list()->count(), 1);
    EXPECT_EQ(sheet->list()->item(0)->data(PickerSheet::ValueRole).toString(), "KE");
    EXPECT_EQ(sheet->list()->item(0)->text(), "Kenya");
    clickRow(sheet->list(), sheet->list()->item(0));
    processEvents();
    EXPECT_EQ(reported, std::vector<QString>({"KE"}));
    EXPECT_EQ(button.nameText(), "Tanzania"); // until the owner applies the choice
    button.setCountry(countryByCode("KE"));
    EXPECT_EQ(button.nameText(), "Kenya");

    // The same button is reused for all the ways of closing, so each pass also shows that it opens
    // again after the previous one.
    for (const auto &[name, close] : kWaysToClose) {
        SCOPED_TRACE(name);
        sheet = openFrom<CountryChooserSheet>(&button, &button);
        ASSERT_TRUE(sheet);
        close(sheet);
        processEvents();
    }
    // Still the one choice made above: no way of closing added a report.
    EXPECT_EQ(reported, std::vector<QString>({"KE"}));
}

TEST(CountryPickerButton, WithoutACountryAsksToSelectOne)
{
    // With no country there is no name or flag to show, so the name gives way to a prompt and the
    // flag text stays empty.
    CountryPickerButton button(std::nullopt, {}, CountryPickerOptions{});
    EXPECT_EQ(button.nameText(), "Select country");
    EXPECT_EQ(button.flagText(), "");
}

TEST(CountryPickerButton, NamesSortsAndFindsCountriesAndCurrenciesInTheScreensLanguage)
{
    TestApp app;
    // The language is set before any widget exists, so the pickers are built in Kiswahili from the
    // start.
    app.state->languageProvider().set("sw");
    QWidget owner;
    // The pickers below are children of this widget and are given no app state themselves. It is
    // attached before they are created. The owner is declared after the app and therefore
    // destroyed before the state it refers to.
    setAppStateContext(&owner, app.state.get());
    auto *button = new CountryPickerButton(countryByCode("US"), {}, CountryPickerOptions{}, 28, &owner);
    owner.show();
    EXPECT_EQ(button->nameText(), "Marekani");

    auto *sheet = openFrom<CountryChooserSheet>(button, &owner);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(itemWithValue(sheet->list(), "DE")->text(), "Ujerumani");
    const QStringList order = values(sheet->list());
    // In English, Germany would come before Kenya. The order is reversed here because the rows are
    // sorted by their Kiswahili names.
    EXPECT_LT(order.indexOf("KE"), order.indexOf("DE")) << "Kenya before Ujerumani in Kiswahili";
    // Matches Msumbiji, the Kiswahili name of Mozambique; the typed letters do not occur in the
    // English name, so the search must be using the translated one.
    QTest::keyClicks(sheet->searchField(), "msumb");
    EXPECT_EQ(values(sheet->list()), QStringList({"MZ"}));
    sheet->close();
    processEvents();

    auto *field = new CurrencyPickerField("TZS", {}, QString(), &owner);
    // A child added to a parent that is already visible stays hidden until it is shown itself, and
    // a hidden field could not be clicked.
    field->show();
    EXPECT_EQ(field->valueText(), QString::fromUtf8("TZS — Shilingi ya Tanzania (TSh)"));
    auto *currencies = openFrom<CurrencyChooserSheet>(field->button(), &owner);
    ASSERT_TRUE(currencies);
    // The beginning is shared by other shilling currencies; the final t narrows it to the
    // Tanzanian one.
    QTest::keyClicks(currencies->searchField(), "shilingi ya t");
    ASSERT_EQ(values(currencies->list()), QStringList({"TZS"}));
    EXPECT_EQ(currencies->list()->item(0)->text(), "Shilingi ya Tanzania");
    currencies->close();
    processEvents();
}
