/*
 * Drives the AppForm dialog with key presses and clicks and checks what it shows, how it ends and
 * what reaches the server. An open form is a coroutine, started by drive with a submit made in the
 * test or by driveWrite with a real write through the offline kit. Its end is written into a
 * FormRun, which the test reads after processEvents has let the form go on. The task and the
 * FormRun must live as long as the form is open, so a test that does not confirm its form rejects
 * it before returning.
 */
#include "net/ApiError.h"
#include "support/FakeDialogService.h"
#include "support/TestApp.h"
#include "net/ConnectionFailure.h"
#include "core/ShownError.h"
#include "sync/OfflineKit.h"
#include "ui/AppForm.h"
#include "ui/PickerSheet.h"
#include "ui/SnackBar.h"
#include "ui/UiTestSupport.h"

#include <QCoroSignal>
#include <QJsonArray>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::test;

namespace {

// The same path is the address of the write and the key of the cached list, so the offline test
// can read back what the form kept.
const QString kProducts = QStringLiteral("/api/v1/products");
// A fixed id lets the offline test recognise the row it saved.
const QString kProductId = QStringLiteral("7d2f0c4e-1a3b-4c5d-8e9f-0a1b2c3d4e5f");

// The outcome starts as Refused, which no test expects at the end of a run, so one that was never
// written cannot pass for a result.
struct FormRun {
    bool finished = false;
    FormOutcome outcome = FormOutcome::Refused;
};

QCoro::Task<void> drive(AppForm *form, std::function<QCoro::Task<FormOutcome>()> submit, FormRun *out)
{
    // The outcome is stored before finished is set, so a test that sees finished may rely on the
    // outcome.
    out->outcome = co_await form->run(std::move(submit));
    out->finished = true;
}

// A product form: a required name of at most 10 characters (not "tbd") and a
// required price above zero.
AppForm *productForm(QWidget *parent)
{
    auto *form = new AppForm(QStringLiteral("New product"), QStringLiteral("inventory_2"), parent);
    FieldRules name;
    name.required = true;
    name.maxLength = 10;
    // A check accepts by returning an empty text; any other text is the error shown under the
    // field. Case is ignored, so "TBD" is refused as well.
    name.check = [](const QString &text) {
        return text.compare(QStringLiteral("tbd"), Qt::CaseInsensitive) == 0 ? QStringLiteral("Give a real name")
                                                                              : QString();
    };
    form->addText(QStringLiteral("productName"), QStringLiteral("Name"), {}, name);
    FieldRules price;
    price.required = true;
    price.positive = true;
    // No initial amount leaves the field empty, which is not the same as 0: an empty price breaks
    // the required rule, a typed 0 the positive one.
    form->addMoney(QStringLiteral("productPrice"), QStringLiteral("Price"), std::nullopt, price);
    return form;
}

OfflineMutation productMutation(const AppForm *form)
{
    OfflineMutation m;
    m.action = "create";
    m.entityId = kProductId;
    m.entityType = "product";
    m.cachedListPath = kProducts;
    m.localKind = "product";
    // The row has no id of its own; the entity id above supplies it when the row is kept on the
    // device. The payload is a copy of this row, so what is sent and what is kept cannot differ.
    m.localRow = QJsonObject{{"name", form->text("productName")}, {"price", form->money("productPrice")}};
    m.method = "POST";
    m.path = kProducts;
    m.payload = m.localRow;
    return m;
}

// Opens the form for the product's write (AppForm::runWrite), a refusal shown
// in the form, and tells its end on the page as pages do.
QCoro::Task<void> driveWrite(AppForm *form, AppState *state, QWidget *page, FormRun *out)
{
    // The mutation is built when runWrite asks for it, not here. At this point the form is still
    // empty, since openFilledProductForm types only after starting this coroutine, so building it
    // now would send blank values.
    FormWriteBuild build = [form]() -> std::optional<ConfirmedWrite> { return confirmedWriteOf(productMutation(form)); };
    FormRefusalText refusal = [](std::exception_ptr failure) { return apiFailureDetail(failure); };
    QCoro::Task<std::optional<WriteOutcome>> running = form->runWrite(*state, {}, std::move(build), std::move(refusal));
    const std::optional<WriteOutcome> written = co_await std::move(running);
    // No outcome means that the form was closed without a write. That counts as cancelled, and the
    // page is told nothing.
    out->outcome = written ? formOutcomeOf(*written) : FormOutcome::Cancelled;
    if (written)
        showFormWrite(page, *written);
    out->finished = true;
}

// Types into a line edit the way a person does (each key an edit).
void typeInto(QLineEdit *line, const QString &text)
{
    // Keys are used instead of setText because setText skips the line's validator and does not
    // count as an edit by the user, and the tests depend on both.
    line->setFocus();
    QTest::keyClicks(line, text);
}

QString fieldError(AppForm *form, const QString &name) { return form->field(name)->error(); }

// A shown window with a scripted dialog service, a snack bar host and a
// signed-in application whose server is the fake transport.
struct FormFixture {
    // Members are destroyed in reverse order, so the window and the forms on it go first, while
    // the application state they use still exists.
    TestApp app;
    TestWindow w;
    FakeDialogService *dialogs = nullptr;
    SnackBarHost *snacks = nullptr;

    FormFixture()
    {
        // The session is in place before a form can be opened, so each write is made by a
        // signed-in user.
        const Session session{QStringLiteral("tok-1"), QStringLiteral("b1"), QStringLiteral("u1")};
        await(app.state->sessionProvider.set(session));
        dialogs = new FakeDialogService(&w.window);
        // The host runs on the application's clock, which a test moves by hand.
        snacks = SnackBarHost::install(&w.window, app.clock);
    }

    // The filled product form, opened with a submit through the offline kit.
    AppForm *openFilledProductForm(FormRun *out, QCoro::Task<void> *task)
    {
        // The form starts empty and is filled only once it is open, as a user would do it. The
        // task goes back through the pointer because the test has to hold it for as long as the
        // form runs.
        AppForm *form = productForm(&w.window);
        AppState *state = app.state.get();
        *task = driveWrite(form, state, &w.window, out);
        // Lets the form open before the first key is typed.
        processEvents();
        typeInto(child<QLineEdit>(form, "productName"), QStringLiteral("Soap"));
        typeInto(child<QLineEdit>(form, "productPrice"), QStringLiteral("2500"));
        return form;
    }
};

} // namespace

TEST(AppForm, ConfirmIsEnabledOnlyWhileEveryFieldIsValid)
{
    struct Case {
        const char *name;
        QString typedName;
        bool thenErased; // the typed name is erased again with Backspace
        QString typedPrice;
        bool enabled;
        QString nameError;
        QString priceError;
    };
    // The name may have 10 characters and "Bar soap 250g" has 13. Three blanks are within the
    // limit but count as empty. A price of 0 is filled in, so it gets the message about the amount
    // and not the one about a required field.
    const Case cases[] = {
        {"empty required text", QStringLiteral("x"), true, QStringLiteral("100"), false, QStringLiteral("This field is required"), {}},
        {"blanks only", QStringLiteral("   "), false, QStringLiteral("100"), false, QStringLiteral("This field is required"), {}},
        {"too long", QStringLiteral("Bar soap 250g"), false, QStringLiteral("100"), false, QStringLiteral("At most 10 characters"), {}},
        {"caller's own check", QStringLiteral("TBD"), false, QStringLiteral("100"), false, QStringLiteral("Give a real name"), {}},
        {"zero price", QStringLiteral("Soap"), false, QStringLiteral("0"), false, {}, QStringLiteral("Enter a valid amount")},
        // Refused keystrokes change nothing: the price is still empty and untouched.
        {"letters are refused by the money field", QStringLiteral("Soap"), false, QStringLiteral("abc"), false, {}, {}},
        {"valid", QStringLiteral("Soap"), false, QStringLiteral("1234.5"), true, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new window and form, because a field remembers that it was touched and
        // would show its error too early in the next case.
        TestWindow w;
        AppForm *form = productForm(&w.window);
        FormRun out;
        auto submit = []() -> QCoro::Task<FormOutcome> { co_return FormOutcome::Saved; };
        auto task = drive(form, submit, &out);
        processEvents();
        QPushButton *confirm = child<QPushButton>(form, "dialogConfirmButton");
        // Untouched: invalid, but no error is shown yet.
        EXPECT_FALSE(confirm->isEnabled());
        EXPECT_EQ(fieldError(form, "productName"), QString());
        EXPECT_EQ(fieldError(form, "productPrice"), QString());

        auto *name = child<QLineEdit>(form, "productName");
        auto *price = child<QLineEdit>(form, "productPrice");
        typeInto(name, c.typedName);
        // One Backspace is enough, as the only erased name is the single letter "x". The field is
        // then empty but touched, so it shows the error that an untouched empty field keeps back.
        if (c.thenErased)
            QTest::keyClick(name, Qt::Key_Backspace);
        typeInto(price, c.typedPrice);

        EXPECT_EQ(confirm->isEnabled(), c.enabled);
        EXPECT_EQ(form->isValid(), c.enabled);
        EXPECT_EQ(fieldError(form, "productName"), c.nameError);
        EXPECT_EQ(fieldError(form, "productPrice"), c.priceError);
        // The line under the field shows the error itself, so a test of the error alone would miss
        // one that is set but not displayed.
        EXPECT_EQ(form->field("productName")->supportText(), c.nameError);
        if (c.enabled) {
            // The field groups the digits for display, and money() gives the number back without
            // the grouping.
            EXPECT_EQ(price->text(), QStringLiteral("1,234.5"));
            EXPECT_DOUBLE_EQ(form->money("productPrice"), 1234.5);
            EXPECT_EQ(form->text("productName"), QStringLiteral("Soap"));
        }
        // The valid form is cancelled too: being ready to save must not turn a rejection into
        // Saved.
        form->reject();
        processEvents();
        EXPECT_TRUE(out.finished);
        EXPECT_EQ(out.outcome, FormOutcome::Cancelled);
    }
}

TEST(AppForm, InitialValuesCountAndAreShownFormatted)
{
    // This form is never run; its starting values have to count and be formatted from the moment
    // the fields are added.
    TestWindow w;
    auto *form = new AppForm(QStringLiteral("Edit product"), QStringLiteral("edit"), &w.window);
    FieldRules required;
    required.required = true;
    form->addText(QStringLiteral("productName"), QStringLiteral("Name"), QStringLiteral("Soap"), required);
    form->addMoney(QStringLiteral("productPrice"), QStringLiteral("Price"), 12500.5, required);
    EXPECT_TRUE(form->isValid());
    EXPECT_EQ(child<QLineEdit>(form, "productPrice")->text(), QStringLiteral("12,500.5"));
    EXPECT_DOUBLE_EQ(form->money("productPrice"), 12500.5);
    // A text longer than its limit is not cut: it shows why it is refused.
    FieldRules shortText;
    // "ABCD" has four characters against a limit of three. The limit makes the form invalid but
    // leaves the text whole, so an older, longer value is not shortened without the user knowing.
    shortText.maxLength = 3;
    form->addText(QStringLiteral("productCode"), QStringLiteral("Code"), QStringLiteral("ABCD"), shortText);
    EXPECT_FALSE(form->isValid());
    EXPECT_EQ(form->text("productCode"), QStringLiteral("ABCD"));
    // No run closes this form, so the test deletes it while its window still exists.
    delete form;
}

TEST(AppForm, DateAndTimeFieldsAreAnsweredByTheDialogService)
{
    TestWindow w;
    auto *dialogs = new FakeDialogService(&w.window);
    auto *form = new AppForm(QStringLiteral("New booking"), QStringLiteral("event"), &w.window);
    FieldRules required;
    required.required = true;
    // An invalid QDate stands for an empty field, so the required date alone holds the confirm
    // back; the time starts at 9:00 and is not required.
    form->addDate(QStringLiteral("bookingDate"), QStringLiteral("Date"), QDate(), required);
    form->addTime(QStringLiteral("bookingTime"), QStringLiteral("Time"), QTime(9, 0));
    FormRun out;
    auto submit = []() -> QCoro::Task<FormOutcome> { co_return FormOutcome::Saved; };
    auto task = drive(form, submit, &out);
    processEvents();
    QPushButton *confirm = child<QPushButton>(form, "dialogConfirmButton");
    auto *dateButton = child<QPushButton>(form, "bookingDate");
    auto *timeButton = child<QPushButton>(form, "bookingTime");
    EXPECT_FALSE(confirm->isEnabled());
    EXPECT_EQ(dateButton->text(), QString());
    EXPECT_EQ(timeButton->text(), QStringLiteral("9:00 AM"));

    // Dismissing the picker keeps the field empty and now shows why.
    QTest::mouseClick(dateButton, Qt::LeftButton);
    processEvents();
    EXPECT_FALSE(form->date("bookingDate").isValid());
    EXPECT_EQ(fieldError(form, "bookingDate"), QStringLiteral("This field is required"));

    // The answer must be set before the click, because the form asks the service while the click
    // is being handled.
    dialogs->answerDate(QDate(2024, 3, 9));
    QTest::mouseClick(dateButton, Qt::LeftButton);
    processEvents();
    EXPECT_EQ(form->date("bookingDate"), QDate(2024, 3, 9));
    EXPECT_EQ(dateButton->text(), QStringLiteral("9 Mar 2024"));
    EXPECT_EQ(fieldError(form, "bookingDate"), QString());
    EXPECT_TRUE(confirm->isEnabled());

    dialogs->answerTime(QTime(14, 30));
    QTest::mouseClick(timeButton, Qt::LeftButton);
    processEvents();
    EXPECT_EQ(form->time("bookingTime"), QTime(14, 30));
    EXPECT_EQ(timeButton->text(), QStringLiteral("2:30 PM"));

    // The calls are the dismissed date, the answered date and the time. The size is asserted first
    // because the lines below index into the list.
    ASSERT_EQ(dialogs->calls.size(), 3u);
    EXPECT_EQ(dialogs->calls[0].kind, QStringLiteral("date"));
    EXPECT_EQ(dialogs->calls[0].title, QStringLiteral("Date"));
    // A picker opens on the field's current value. The date was still empty at its second opening,
    // since the dismissal stored nothing, and the time stood at 9:00.
    EXPECT_EQ(dialogs->lastDate.initial, QDate());
    EXPECT_EQ(dialogs->lastTime.initial, QTime(9, 0));

    QTest::mouseClick(confirm, Qt::LeftButton);
    processEvents();
    EXPECT_TRUE(out.finished);
    EXPECT_EQ(out.outcome, FormOutcome::Saved);
}

TEST(AppForm, PickerFieldChoosesFromItsSheet)
{
    TestWindow w;
    auto *form = new AppForm(QStringLiteral("New payment"), QStringLiteral("payments"), &w.window);
    FieldRules required;
    required.required = true;
    // Each choice pairs the value the form stores with the text it shows, here "cash" and "Cash".
    const std::vector<FormChoice> methods = {{QStringLiteral("cash"), QStringLiteral("Cash"), {}},
                                             {QStringLiteral("mobile"), QStringLiteral("Mobile money"), {}}};
    form->addPicker(QStringLiteral("paymentMethod"), QStringLiteral("Method"), methods, QStringLiteral("cash"), required);
    FormRun out;
    auto submit = []() -> QCoro::Task<FormOutcome> { co_return FormOutcome::Saved; };
    auto task = drive(form, submit, &out);
    processEvents();
    auto *button = child<QPushButton>(form, "paymentMethod");
    EXPECT_EQ(button->text(), QStringLiteral("Cash"));

    QTest::mouseClick(button, Qt::LeftButton);
    processEvents();
    // The sheet is made by the click and becomes a child of the form, so it can only be looked up
    // after the events have run.
    auto *sheet = child<PickerSheet>(form, "formChoiceSheet");
    ASSERT_NE(sheet, nullptr);
    // A choice is made by its value, not its label; the button then shows the label that belongs
    // to it.
    sheet->choose(QStringLiteral("mobile"));
    processEvents();
    EXPECT_EQ(form->pickerValue("paymentMethod"), QStringLiteral("mobile"));
    EXPECT_EQ(button->text(), QStringLiteral("Mobile money"));
    form->reject();
    processEvents();
    EXPECT_EQ(out.outcome, FormOutcome::Cancelled);
}

TEST(AppForm, EnterInAPickersSearchChoosesTheOneMatchLeft)
{
    TestWindow w;
    auto *form = new AppForm(QStringLiteral("Language"), QStringLiteral("language"), &w.window);
    const std::vector<FormChoice> languages = {{"en", "English", {}}, {"sw", "Kiswahili", {}}, {"fr", "Français", {}}};
    form->addPicker(QStringLiteral("languageChoice"), QStringLiteral("Language"), languages, QStringLiteral("en"));
    FormRun out;
    auto submit = []() -> QCoro::Task<FormOutcome> { co_return FormOutcome::Saved; };
    auto task = drive(form, submit, &out);
    processEvents();
    QTest::mouseClick(child<QPushButton>(form, "languageChoice"), Qt::LeftButton);
    processEvents();
    auto *sheet = child<PickerSheet>(form, "formChoiceSheet");
    ASSERT_NE(sheet, nullptr);
    // Two matches: Enter chooses nothing yet.
    QTest::keyClicks(sheet->searchField(), "i");
    // Several names contain an "i", so Enter cannot tell which is meant. It leaves the value alone
    // and the sheet open, and the same search field is used again below.
    QTest::keyClick(sheet->searchField(), Qt::Key_Return);
    processEvents();
    EXPECT_EQ(form->pickerValue("languageChoice"), "en");
    // One match left: Enter chooses it.
    sheet->searchField()->clear();
    // Only Kiswahili contains "sw", so the list is down to one.
    QTest::keyClicks(sheet->searchField(), "sw");
    QTest::keyClick(sheet->searchField(), Qt::Key_Return);
    processEvents();
    EXPECT_EQ(form->pickerValue("languageChoice"), "sw");
    form->reject();
    processEvents();
}

TEST(AppForm, AFormOfChoicesAloneOpensOnItsFirstChoiceAndASpaceSavesNothing)
{
    TestWindow w;
    auto *form = new AppForm(QStringLiteral("Language"), QStringLiteral("language"), &w.window);
    const std::vector<FormChoice> languages = {{"en", "English", {}}, {"sw", "Kiswahili", {}}};
    form->addPicker(QStringLiteral("languageChoice"), QStringLiteral("Language"), languages, QStringLiteral("en"));
    FormRun out;
    auto submit = []() -> QCoro::Task<FormOutcome> { co_return FormOutcome::Saved; };
    auto task = drive(form, submit, &out);
    processEvents();
    (void)QTest::qWaitForWindowActive(form, 1000);
    // The form is valid from the start, with English chosen, so a confirm button holding the focus
    // would save on the first space. The focus has to begin on the choice instead.
    EXPECT_EQ(QApplication::focusWidget(), child<QPushButton>(form, "languageChoice"));
    // The key goes to the window and not to a widget, so Qt hands it to whatever has the focus,
    // which is the thing being tested.
    QTest::keyClick(form->windowHandle(), Qt::Key_Space);
    processEvents();
    EXPECT_FALSE(out.finished) << "a space saved the form";
    EXPECT_NE(child<PickerSheet>(form, "formChoiceSheet"), nullptr) << "a space opens the choice";
    form->reject();
    processEvents();
}

TEST(AppForm, AFormTypedIntoAtOnceKeepsEveryCharacterAndSendsNothing)
{
    FormFixture f;
    // A good answer is ready, so a save set off by a stray key would go through and be noticed.
    f.app.http->on("POST", kProducts, FakeAnswer::json(201, QJsonObject{{"id", "p-1"}}));
    FormRun out;
    // A form that begins with a button of its own (a photo, a type) before
    // its first field.
    auto *form = new AppForm(QStringLiteral("New product"), QStringLiteral("inventory_2"), &f.w.window);
    auto *photo = new QPushButton(QStringLiteral("Photo"));
    photo->setObjectName("productPhotoButton");
    form->addRow(photo);
    FieldRules name;
    name.required = true;
    form->addText(QStringLiteral("productName"), QStringLiteral("Name"), {}, name);
    // The price is already filled, so the form becomes valid with the first letter of the name.
    // From then on a space landing on the confirm button would send it.
    form->addMoney(QStringLiteral("productPrice"), QStringLiteral("Price"), 1000);
    // The pointer turns null if the form is deleted, which a key that pressed one of its buttons
    // could bring about.
    const QPointer<AppForm> guard(form);
    QCoro::Task<void> task = driveWrite(form, f.app.state.get(), &f.w.window, &out);
    processEvents();
    (void)QTest::qWaitForWindowActive(form, 1000);
    // Typed to the form's window as the keyboard delivers keys, the space
    // among them, before anything was clicked.
    for (const QChar c : QStringLiteral("Soda ya 1")) {
        // Typing stops once the form or its native window is gone, as there is nothing left to
        // receive keys; the assertion after the loop then reports it.
        if (!guard || !guard->windowHandle())
            break;
        QTest::keyClick(guard->windowHandle(), c.toLatin1());
        processEvents();
    }
    processEvents();
    ASSERT_TRUE(guard) << "a key pressed a button of the form";
    EXPECT_EQ(child<QLineEdit>(form, "productName")->text(), "Soda ya 1");
    EXPECT_FALSE(out.finished);
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(f.app.http->requestsTo("POST", kProducts).empty());
    form->reject();
    processEvents();
}

TEST(AppForm, RefusedSubmitKeepsTheFormOpenWithItsEntries)
{
    FormFixture f;
    // The answers are used in order: the first POST is refused, the second accepted.
    f.app.http->onSequence("POST", kProducts,
                           {FakeAnswer::json(422, QJsonObject{{"detail", "A product with this name exists"}}),
                            FakeAnswer::json(201, QJsonObject{{"id", "p-1"}, {"name", "Soap"}})});
    FormRun out;
    QCoro::Task<void> task;
    // A guarded pointer, because the form may be deleted once the second submit closes it.
    QPointer<AppForm> form = f.openFilledProductForm(&out, &task);
    auto *errorLine = child<QLabel>(form, "formErrorLine");
    EXPECT_TRUE(errorLine->isHidden());
    EXPECT_EQ(errorLine->text(), QString());

    QPushButton *confirm = child<QPushButton>(form, "dialogConfirmButton");
    QTest::mouseClick(confirm, Qt::LeftButton);
    processEvents();
    // The form must still be there before its fields are read again.
    ASSERT_FALSE(out.finished);
    ASSERT_TRUE(form);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(child<QLineEdit>(form, "productName")->text(), QStringLiteral("Soap"));
    EXPECT_EQ(child<QLineEdit>(form, "productPrice")->text(), QStringLiteral("2,500"));
    EXPECT_FALSE(errorLine->isHidden());
    EXPECT_EQ(errorLine->text(), QStringLiteral("A product with this name exists"));
    // The button was disabled while the submit ran and has to come back, or the user could not try
    // again.
    EXPECT_TRUE(confirm->isEnabled());
    // The refusal is told in the form and nowhere else; a snack bar as well would say it twice.
    EXPECT_EQ(f.snacks->currentText(), QString());

    // Confirming again sends again; this time the server takes it.
    QTest::mouseClick(confirm, Qt::LeftButton);
    processEvents();
    EXPECT_TRUE(out.finished);
    EXPECT_EQ(out.outcome, FormOutcome::Saved);
    EXPECT_EQ(f.app.http->requestsTo("POST", kProducts).size(), 2u);
}

TEST(AppForm, AFailureOfTheCallersSubmitIsShownNotThrown)
{
    TestWindow w;
    AppForm *form = productForm(&w.window);
    FormRun out;
    int calls = 0;
    auto submit = [&calls]() -> QCoro::Task<FormOutcome> {
        ++calls;
        // The co_return below is never reached but makes the lambda a coroutine. Without it the
        // exception would leave the call itself and not the awaited task, which is another path
        // through the form.
        throw ShownText(QStringLiteral("The printer is not ready"));
        co_return FormOutcome::Saved;
    };
    auto task = drive(form, submit, &out);
    processEvents();
    typeInto(child<QLineEdit>(form, "productName"), QStringLiteral("Soap"));
    typeInto(child<QLineEdit>(form, "productPrice"), QStringLiteral("5"));
    QTest::mouseClick(child<QPushButton>(form, "dialogConfirmButton"), Qt::LeftButton);
    processEvents();
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(out.finished);
    EXPECT_EQ(form->formError(), QStringLiteral("The printer is not ready"));
    EXPECT_TRUE(form->confirmButton()->isEnabled());
    // Cancel has to work after a failure, which shows that the form no longer counts as
    // submitting.
    QTest::mouseClick(child<QPushButton>(form, "dialogCancelButton"), Qt::LeftButton);
    processEvents();
    EXPECT_TRUE(out.finished);
    EXPECT_EQ(out.outcome, FormOutcome::Cancelled);
}

TEST(AppForm, HeldAnswerShowsTheNoticeAndClosesOnlyTheForm)
{
    FormFixture f;
    // A 202 with a message is a write that waits for approval: neither saved nor refused, it has
    // an outcome of its own.
    f.app.http->on("POST", kProducts, FakeAnswer::json(202, QJsonObject{{"message", "Waiting for the owner's approval"}}));
    // Read before the form opens, so that the comparison at the end covers everything the write
    // did.
    const int revision = f.app.state->syncRevisionProvider.get();
    FormRun out;
    QCoro::Task<void> task;
    QPointer<AppForm> form = f.openFilledProductForm(&out, &task);
    QTest::mouseClick(child<QPushButton>(form, "dialogConfirmButton"), Qt::LeftButton);
    processEvents();
    EXPECT_TRUE(out.finished);
    EXPECT_EQ(out.outcome, FormOutcome::Held);
    EXPECT_EQ(f.snacks->currentText(), QStringLiteral("Waiting for the owner's approval"));
    // A closed form may be deleted already or only hidden; both count, and the null test must come
    // first.
    EXPECT_TRUE(!form || !form->isVisible());
    EXPECT_TRUE(f.w.window.isVisible());
    // Nothing was kept on the device.
    EXPECT_EQ(f.app.state->syncRevisionProvider.get(), revision);
}

TEST(AppForm, ConnectionFailureThroughRunWriteSavesOffline)
{
    FormFixture f;
    // The connection itself fails, so no answer decides the write. That is what sends it to the
    // device, where the 422 above kept the form open.
    f.app.http->on("POST", kProducts, FakeAnswer::fail(FakeFailure::refused));
    const int revision = f.app.state->syncRevisionProvider.get();
    FormRun out;
    QCoro::Task<void> task;
    QPointer<AppForm> form = f.openFilledProductForm(&out, &task);
    QTest::mouseClick(child<QPushButton>(form, "dialogConfirmButton"), Qt::LeftButton);
    processEvents();
    EXPECT_TRUE(out.finished);
    EXPECT_EQ(out.outcome, FormOutcome::QueuedOffline);
    EXPECT_EQ(f.snacks->currentText(), QStringLiteral("Saved on this device. It will go to the server when it answers."));
    EXPECT_TRUE(!form || !form->isVisible());
    // Only a rise is required, so the test does not depend on how many steps the saving takes.
    EXPECT_GT(f.app.state->syncRevisionProvider.get(), revision);
    const QList<QJsonObject> kept = await(loadOfflineList(*f.app.state, kProducts));
    ASSERT_EQ(kept.size(), 1);
    // The form's row had no id, so this one comes from the mutation's entity id. The pending mark
    // below is likewise added when the row is kept, not by the form.
    EXPECT_EQ(kept.first().value("id").toString(), kProductId);
    EXPECT_EQ(kept.first().value("name").toString(), QStringLiteral("Soap"));
    EXPECT_TRUE(kept.first().value("pending_offline").toBool());
}

TEST(AppForm, WhileASubmitRunsFurtherClicksAndCancelDoNothing)
{
    FormFixture f;
    // The answer is held back for 3000 ms of the test's clock. processEvents alone does not bring
    // it, so the form stays in the middle of its submit until the clock is moved.
    f.app.http->on("POST", kProducts, FakeAnswer::json(201, QJsonObject{{"id", "p-1"}}).after(3000));
    FormRun out;
    QCoro::Task<void> task;
    QPointer<AppForm> form = f.openFilledProductForm(&out, &task);
    QPushButton *confirm = child<QPushButton>(form, "dialogConfirmButton");
    QTest::mouseClick(confirm, Qt::LeftButton);
    processEvents();
    EXPECT_TRUE(form->isSubmitting());
    EXPECT_FALSE(confirm->isEnabled());
    EXPECT_FALSE(form->cancelButton()->isEnabled());

    // A second click (even one that reaches the button) and Escape are ignored.
    confirm->setEnabled(true);
    // The button was just enabled by hand, so this click does arrive, and only the form's own
    // submitting state can stop a second request.
    QTest::mouseClick(confirm, Qt::LeftButton);
    form->reject();
    processEvents();
    EXPECT_FALSE(out.finished);
    ASSERT_TRUE(form);
    EXPECT_TRUE(form->isVisible());

    f.app.clock.advance(3000);
    processEvents();
    EXPECT_TRUE(out.finished);
    EXPECT_EQ(out.outcome, FormOutcome::Saved);
    // One request in all: the extra click was dropped, not saved up for after the answer.
    EXPECT_EQ(f.app.http->requestsTo("POST", kProducts).size(), 1u);
}

// The form's own check refuses beside the field it names, with the keyboard
// there (what is typed next goes into it); a refusal naming no field shows
// under the fields.
TEST(AppForm, FormCheckRefusesTheSubmitBesideTheFieldItNames)
{
    TestWindow w;
    auto *dialogs = new FakeDialogService(&w.window);
    auto *form = new AppForm(QStringLiteral("Stay"), QStringLiteral("hotel"), &w.window);
    form->addText(QStringLiteral("stayGuest"), QStringLiteral("Guest"), QStringLiteral("Amina"));
    form->addDate(QStringLiteral("stayFrom"), QStringLiteral("From"), QDate(2024, 3, 10));
    // The stay ends two days before it starts. Each date is valid by itself, so the confirm is
    // enabled and only the check of the whole form can refuse.
    form->addDate(QStringLiteral("stayTo"), QStringLiteral("To"), QDate(2024, 3, 8));
    form->addMoney(QStringLiteral("stayPaid"), QStringLiteral("Paid"), 100);
    // A refusal names a field and gives a text; without a name it concerns the whole form, and an
    // empty refusal accepts. The dates are tested first, so the amount is complained about only
    // once they are right.
    form->setFormCheck([form]() {
        if (form->date("stayTo") < form->date("stayFrom"))
            return FieldRefusal{QStringLiteral("stayTo"), QStringLiteral("The stay ends before it starts")};
        if (form->money("stayPaid") > 1000)
            return FieldRefusal{QString(), QStringLiteral("Too much for one stay")};
        return FieldRefusal();
    });
    int calls = 0;
    FormRun out;
    auto submit = [&calls]() -> QCoro::Task<FormOutcome> {
        ++calls;
        co_return FormOutcome::Saved;
    };
    auto task = drive(form, submit, &out);
    processEvents();
    auto *guest = child<QLineEdit>(form, "stayGuest");
    // The focus is put on a field that has nothing to do with the refusal, so finding it on the
    // end date afterwards proves that the form moved it.
    guest->setFocus(Qt::TabFocusReason);
    QPushButton *confirm = child<QPushButton>(form, "dialogConfirmButton");
    QTest::mouseClick(confirm, Qt::LeftButton);
    processEvents();
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(out.finished);
    // formError() returns the message even though the line under the fields stays hidden, because
    // the text already stands beside its field.
    EXPECT_EQ(form->formError(), QStringLiteral("The stay ends before it starts"));
    EXPECT_EQ(form->field("stayTo")->error(), QStringLiteral("The stay ends before it starts"));
    EXPECT_TRUE(child<QLabel>(form, "formErrorLine")->isHidden());
    EXPECT_EQ(QApplication::focusWidget(), child<QPushButton>(form, "stayTo"));

    // A new day clears the refusal beside it.
    dialogs->answerDate(QDate(2024, 3, 12));
    // The 12th is after the 10th, so the dates pass from here on and the next confirm reaches the
    // test of the amount.
    QTest::mouseClick(child<QPushButton>(form, "stayTo"), Qt::LeftButton);
    processEvents();
    EXPECT_EQ(form->field("stayTo")->error(), QString());

    // A refusal of the whole form shows under the fields.
    auto *paid = child<QLineEdit>(form, "stayPaid");
    // Selecting all makes the typing replace the old 100 instead of adding to it.
    paid->selectAll();
    QTest::keyClicks(paid, QStringLiteral("5000"));
    QTest::mouseClick(confirm, Qt::LeftButton);
    processEvents();
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(form->formError(), QStringLiteral("Too much for one stay"));
    EXPECT_FALSE(child<QLabel>(form, "formErrorLine")->isHidden());
    // The check named no field, so the amount is not marked although it is the cause.
    EXPECT_EQ(form->field("stayPaid")->error(), QString());

    // 500 is within the 1000 allowed, so both tests pass and the submit is called for the first
    // time.
    paid->selectAll();
    QTest::keyClicks(paid, QStringLiteral("500"));
    QTest::mouseClick(confirm, Qt::LeftButton);
    processEvents();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(out.finished);
    EXPECT_EQ(out.outcome, FormOutcome::Saved);
}

TEST(AppForm, AReadyCheckHoldsTheConfirmAndAnyPressUntilItHolds)
{
    TestWindow w;
    auto *form = new AppForm(QStringLiteral("Access"), QStringLiteral("manage_accounts"), &w.window);
    auto *above = new QLabel(QStringLiteral("Who"));
    // The order of these three calls matters: the error line is placed at the point reached when
    // it is asked for, between the label and the note.
    form->addWidget(above);
    form->placeErrorLineNext();
    form->addText(QStringLiteral("accessNote"), QStringLiteral("Note"));
    bool ready = false;
    // The form only calls this function and cannot know when the flag changes, so whoever changes
    // it must call recheck(), as is done below.
    form->setReadyCheck([&ready] { return ready; });
    int calls = 0;
    FormRun out;
    auto submit = [&calls]() -> QCoro::Task<FormOutcome> {
        ++calls;
        co_return FormOutcome::Saved;
    };
    auto task = drive(form, submit, &out);
    processEvents();
    // The error line sits under what was added before it, above what came after.
    QLayout *fields = form->errorLine()->parentWidget()->layout();
    EXPECT_LT(fields->indexOf(above), fields->indexOf(form->errorLine()));
    EXPECT_LT(fields->indexOf(form->errorLine()), fields->indexOf(form->field(QStringLiteral("accessNote"))));

    QPushButton *confirm = child<QPushButton>(form, "dialogConfirmButton");
    // The note is optional, so nothing but the ready check holds the confirm back.
    EXPECT_FALSE(confirm->isEnabled());
    EXPECT_FALSE(form->isValid());
    QTest::mouseClick(confirm, Qt::LeftButton);
    processEvents();
    EXPECT_EQ(calls, 0) << "a press on the held confirm submits nothing";

    ready = true;
    // Setting the flag alone would leave the button disabled; this call asks the check again and
    // updates it.
    form->recheck();
    EXPECT_TRUE(confirm->isEnabled());
    QTest::mouseClick(confirm, Qt::LeftButton);
    processEvents();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(out.finished);
    EXPECT_EQ(out.outcome, FormOutcome::Saved);
}

TEST(AppForm, OutcomeOfAWrite)
{
    struct Case {
        const char *name;
        WriteEnd end;
        FormOutcome expected;
    };
    // Saved here tells the form that it may close and does not promise that the server took the
    // write, which is why a refused one maps to it.
    const Case cases[] = {
        {"answered", WriteEnd::Sent, FormOutcome::Saved},
        {"kept offline", WriteEnd::Kept, FormOutcome::QueuedOffline},
        {"held", WriteEnd::Held, FormOutcome::Held},
        {"refused: the form closes, its page tells", WriteEnd::Refused, FormOutcome::Saved},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WriteOutcome outcome;
        outcome.end = c.end;
        EXPECT_EQ(formOutcomeOf(outcome), c.expected);
    }
}

// A press on the disabled confirm tells what holds the form back: every error
// shows under its field and the first field in error comes into view in a
// form taller than its window; nothing typed is lost and the form stays.
TEST(AppForm, APressOnTheDisabledConfirmShowsEveryErrorAndScrollsToTheFirst)
{
    // The window is kept small so that the eleven fields cannot fit without scrolling.
    TestWindow w(QSize(640, 420));
    auto *form = new AppForm(QStringLiteral("Long form"), QStringLiteral("edit"), &w.window);
    for (int i = 0; i < 10; ++i)
        form->addText(QStringLiteral("note%1").arg(i), QStringLiteral("Note %1").arg(i));
    // Only the last field is required, which puts the single error below the visible part.
    FieldRules required;
    required.required = true;
    form->addText(QStringLiteral("lastName"), QStringLiteral("Last name"), {}, required);
    FormRun out;
    auto submit = []() -> QCoro::Task<FormOutcome> { co_return FormOutcome::Saved; };
    auto task = drive(form, submit, &out);
    processEvents();
    typeInto(child<QLineEdit>(form, "note0"), QStringLiteral("kept"));
    auto *scroll = form->findChild<QScrollArea *>();
    ASSERT_NE(scroll, nullptr);
    // Without this the test would prove nothing: in a form that fits, the last field is in view
    // from the start.
    ASSERT_GT(scroll->verticalScrollBar()->maximum(), 0) << "the form must be taller than its window";
    EXPECT_EQ(scroll->verticalScrollBar()->value(), 0);
    EXPECT_EQ(fieldError(form, "lastName"), QString());

    QPushButton *confirm = child<QPushButton>(form, "dialogConfirmButton");
    // The press has to meet a disabled button, since an enabled one would submit and take another
    // path.
    ASSERT_FALSE(confirm->isEnabled());
    QTest::mouseClick(confirm, Qt::LeftButton);
    processEvents();
    EXPECT_EQ(fieldError(form, "lastName"), "This field is required");
    const QWidget *last = form->field(QStringLiteral("lastName"));
    // The field's rectangle is converted to the viewport's coordinates, and the whole of it must
    // lie inside; a field half in view is not enough.
    const QRect shown(last->mapTo(scroll->viewport(), QPoint(0, 0)), last->size());
    EXPECT_TRUE(scroll->viewport()->rect().contains(shown)) << shown.y() << " of " << scroll->viewport()->height();
    EXPECT_EQ(child<QLineEdit>(form, "note0")->text(), "kept");
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(out.finished);

    // The error line of a refused submit comes into view the same way.
    scroll->verticalScrollBar()->setValue(0);
    form->showFormError(QStringLiteral("The server said no"));
    // The line was hidden until now, so the events must run before its position is read, to let
    // the layout give it room and the form scroll to it.
    processEvents();
    const QWidget *line = child<QLabel>(form, "formErrorLine");
    const QRect lineShown(line->mapTo(scroll->viewport(), QPoint(0, 0)), line->size());
    EXPECT_TRUE(scroll->viewport()->rect().contains(lineShown)) << lineShown.y();
    form->reject();
    processEvents();
}
