// What the page walk cannot see, at the two screens of the page walk
// (1024×640 and 1366×768, less the shell's rail and app bar) in English and
// Arabic: a receipt's preview takes the width the window offers, an approval
// card is as tall as its rows (no empty band under them), and the period
// chips of the finance overview read from the right in Arabic; the rental
// payments page keeps its action bar apart from the sub-page's Back bar.
// A list page with several approval requests waiting still fits the small
// screen: the banner, the money header and the period chips all whole.

#include "app/AppTheme.h"
#include "core/AppState.h"
#include "core/TextLookup.h"
#include "features/accommodation/AccommodationPaymentsScreen.h"
#include "features/documents/DocumentPreview.h"
#include "features/expenses/ExpensesScreen.h"
#include "features/shell/ShellNavigation.h"
#include "features/team/TeamMonitorScreen.h"
#include "support/LayoutChecks.h"
#include "support/ScreenFixture.h"
#include "ui/DashboardComponents.h"
#include "ui/DialogFit.h"
#include "ui/PageStack.h"
#include "ui/RecordList.h"
#include "ui/Theme.h"

#include <QAbstractButton>
#include <QDialog>
#include <QPushButton>
#include <QJsonArray>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::test;

namespace {

// The page's room at each screen: the window less the rail and the app bar.
const QSize kRooms[] = {QSize(1024 - 120, 640 - 56), QSize(1366 - 120, 768 - 56)};
const char *const kLanguages[] = {"en", "ar"};

void prepare(ScreenFixture &f, const QString &language, const QSize &room)
{
    DialogFit::install(QCoreApplication::instance());
    installAppTheme();
    f.state().languageProvider().set(language);
    f.window.setLayoutDirection(localeFor(language).textDirection());
    f.window.resize(room);
    f.settle();
}

QString at(const QString &language, const QSize &room)
{
    return language + QStringLiteral(" %1x%2").arg(room.width()).arg(room.height());
}

// An accommodation receipt as the server makes it: one line of a room stay.
QJsonObject roomReceipt()
{
    return QJsonObject{{"document_number", "RCT-0007"},
                       {"document_type", "receipt"},
                       {"status", "paid"},
                       {"customer_name", "Amina Hassan"},
                       {"issue_date", "2026-07-17"},
                       {"items", QJsonArray{QJsonObject{{"description", "Room stay - 101"}, {"quantity", 1},
                                                        {"unit_price", 50000}, {"line_total", 50000}}}},
                       {"subtotal", 50000},
                       {"discount", 0},
                       {"tax", 0},
                       {"total", 50000},
                       {"amount_paid", 50000},
                       {"balance_due", 0},
                       {"business_name", "Lake View Hotel"}};
}

QDialog *visiblePreview(ScreenFixture &f)
{
    for (int i = 0; i < 100; ++i) {
        for (QDialog *d : f.window.findChildren<QDialog *>(QStringLiteral("documentPreview")))
            if (d->isVisible())
                return d;
        f.settle();
    }
    return nullptr;
}

} // namespace

// A dialog is sized to what it asks for: the preview asks for its paper's
// width, not the little a scroll area asks, so a receipt's lines are whole.
TEST(LayoutCards, TheReceiptPreviewTakesThePapersWidth)
{
    for (const char *language : kLanguages) {
        for (const QSize &room : kRooms) {
            SCOPED_TRACE(at(language, room).toStdString());
            ScreenFixture f;
            prepare(f, language, room);
            QWidget *screen = f.show(new QWidget);
            auto preview = showPreview(screen, f.state(), roomReceipt());
            QDialog *dialog = visiblePreview(f);
            ASSERT_NE(dialog, nullptr);
            EXPECT_GE(dialog->width(), 700);
            EXPECT_LE(dialog->width(), room.width());
            auto *lines = dialog->findChild<RecordTileView *>(QStringLiteral("documentPreviewLines"));
            ASSERT_NE(lines, nullptr);
            EXPECT_GE(lines->width(), 600);
            const QStringList wrong = layoutMisfits(dialog, dialog);
            EXPECT_TRUE(wrong.isEmpty()) << wrong.join(QStringLiteral(", ")).toStdString();
            dialog->reject();
            f.settle();
        }
    }
}

// The users page's approvals card with one, two and three requests holds
// its rows and no empty band under them.
TEST(LayoutCards, TheApprovalsCardHasNoEmptySpaceUnderItsRows)
{
    const QJsonObject request{{"action_type", "sales.create"},
                              {"requested_by", "Baraka"},
                              {"display", QJsonObject{{"Customer", "Mama Neema"}, {"Amount", 5000}}}};
    for (const char *language : kLanguages) {
        for (const QSize &room : kRooms) {
            for (int count = 1; count <= 3; ++count) {
                SCOPED_TRACE((at(language, room) + QStringLiteral(", %1 requests").arg(count)).toStdString());
                ScreenFixture f;
                QJsonArray requests;
                for (int i = 0; i < count; ++i) {
                    QJsonObject r = request;
                    r.insert("id", QStringLiteral("r%1").arg(i));
                    requests.append(r);
                }
                f.http().on("GET", "/api/v1/members", FakeAnswer::json(200, QJsonArray()));
                f.http().on("GET", "/api/v1/approvals", FakeAnswer::json(200, requests));
                f.http().on("GET", "/api/v1/approval-settings", FakeAnswer::json(200, QJsonObject{{"actions", QJsonArray()}}));
                f.http().on("GET", "/api/v1/password-reset-requests", FakeAnswer::json(200, QJsonArray()));
                f.http().on("GET", "/api/v1/members/from-other-businesses", FakeAnswer::json(200, QJsonArray()));
                f.setProfile(QJsonObject{{"role", "owner"}, {"business_type", "retail_shop"}});
                prepare(f, language, room);
                auto *root = new QWidget;
                f.show(new PageStack(root));
                auto *page = new TeamMonitorScreen(f.state(), nullptr, root);
                (new QVBoxLayout(root))->addWidget(page);
                f.settle();
                auto *list = f.find<RecordTileView>("teamApprovalList");
                ASSERT_NE(list, nullptr);
                ASSERT_EQ(list->model()->rowCount(), count);
                int rows = 0;
                for (int i = 0; i < count; ++i)
                    rows += list->sizeHintForIndex(list->model()->index(i, 0)).height();
                EXPECT_GE(list->height(), rows);
                EXPECT_LE(list->height() - rows, 2 * list->frameWidth() + 4);
                f.closePages();
            }
        }
    }
}

// The expenses page of an owner with one, two and three expense requests
// waiting, in the longest of the languages and in Arabic: the approval
// banner above the page leaves the money header, the period chips and the
// list their room at 1024x640, and its list shows a whole request with both
// its buttons.
TEST(LayoutCards, TheApprovalBannerLeavesTheListPageItsRoom)
{
    const char *const languages[] = {"sw", "ar"};
    for (const char *language : languages) {
        for (const QSize &room : kRooms) {
            for (int count = 1; count <= 3; ++count) {
                SCOPED_TRACE((at(language, room) + QStringLiteral(", %1 requests").arg(count)).toStdString());
                ScreenFixture f;
                QJsonArray requests;
                for (int i = 0; i < count; ++i)
                    requests.append(QJsonObject{{"id", QStringLiteral("r%1").arg(i)},
                                                {"action_type", "expenses.create"},
                                                {"requested_by", "Baraka Mushi"},
                                                {"display", QJsonObject{{"Category", "Transport"},
                                                                        {"Description", QStringLiteral("Boda fare %1").arg(i)},
                                                                        {"Amount", 1500},
                                                                        {"Payment method", "Cash"},
                                                                        {"Date", "2026-12-17"}}}});
                f.setProfile(QJsonObject{{"role", "owner"}, {"business_type", "retail_shop"}});
                f.http().on("GET", "/api/v1/approvals", FakeAnswer::json(200, requests));
                f.http().on("GET", "/api/v1/expenses", FakeAnswer::json(200, QJsonArray()));
                prepare(f, language, room);
                auto *page = f.show(new ExpensesScreen(f.state()));
                // The window keeps the screen's size, as a maximised one
                // does, however much the page asks for.
                f.window.layout()->setSizeConstraint(QLayout::SetNoConstraint);
                f.window.resize(room);
                f.settle();
                ASSERT_EQ(f.window.size(), room);
                EXPECT_LE(page->minimumSizeHint().height(), room.height());
                auto *body = f.find<RecordTileView>("approvalBannerBody");
                ASSERT_NE(body, nullptr);
                ASSERT_EQ(body->model()->rowCount(), count);
                ASSERT_TRUE(body->isVisibleTo(&f.window));
                const QModelIndex first = body->model()->index(0, 0);
                EXPECT_GE(body->viewport()->height() + 2, body->sizeHintForIndex(first).height());
                EXPECT_TRUE(body->viewport()->rect().contains(body->buttonRect(first)));
                EXPECT_TRUE(body->viewport()->rect().contains(body->secondButtonRect(first)));
                for (const char *name : {"expensesHeader", "expensesPeriodBar"}) {
                    auto *part = f.find<QWidget>(name);
                    ASSERT_NE(part, nullptr) << name;
                    EXPECT_GE(part->height(), part->minimumSizeHint().height()) << name;
                }
                const QStringList wrong = layoutMisfits(&f.window, page);
                EXPECT_TRUE(wrong.isEmpty()) << wrong.join(QStringLiteral(", ")).toStdString();
                f.closePages();
            }
        }
    }
}

// The period chips start at the reading edge: Today at the left in English,
// at the right in Arabic, like every other row of the page.
TEST(LayoutCards, PeriodChipsReadFromTheRightInArabic)
{
    for (const char *language : kLanguages) {
        for (const QSize &room : kRooms) {
            SCOPED_TRACE(at(language, room).toStdString());
            ScreenFixture f;
            prepare(f, language, room);
            AppFinancePeriodFilter::Fields fields;
            fields.periodKey = QStringLiteral("month");
            fields.languageCode = QString::fromLatin1(language);
            auto *filter = f.show(new AppFinancePeriodFilter(fields));
            f.settle();
            const std::vector<QAbstractButton *> &chips = filter->optionButtons();
            ASSERT_GE(chips.size(), 3u);
            const bool rightToLeft = QString::fromLatin1(language) == QLatin1String("ar");
            for (std::size_t i = 1; i < chips.size(); ++i) {
                const QAbstractButton *before = chips[i - 1];
                const QAbstractButton *next = chips[i];
                if (before->y() != next->y())
                    continue; // the next line starts again at the reading edge
                EXPECT_EQ(rightToLeft, next->x() < before->x()) << next->objectName().toStdString();
            }
            const int first = chips.front()->geometry().center().x();
            EXPECT_EQ(rightToLeft, first > filter->width() / 2);
        }
    }
}

// The rental payments page opened from the overview: its Record Payment bar
// sits the theme's gap above the sub-page's Back / All menus bar and inside
// the page's sides, never flush against either.
TEST(LayoutCards, TheRentalPaymentsBarStandsApartFromTheBackBar)
{
    const QJsonArray payments{QJsonObject{{"id", "p1"},
                                          {"occupant_name", "Amina Hassan"},
                                          {"payment_type", "rent"},
                                          {"payment_date", "2026-07-17"},
                                          {"method", "cash"},
                                          {"amount", 350000}}};
    for (const char *language : kLanguages) {
        for (const QSize &room : kRooms) {
            SCOPED_TRACE(at(language, room).toStdString());
            ScreenFixture f;
            f.http().on("GET", "/api/v1/accommodation/payments", FakeAnswer::json(200, payments));
            prepare(f, language, room);
            auto *stack = f.show(new PageStack(new QWidget));
            auto *page = new AccommodationPaymentsScreen(f.state(), false);
            SubPageFrame *frame = makeAppShellSubScreen(QStringLiteral("Payments"), page, &f.state());
            auto pushed = stack->push(frame);
            f.settle();
            auto *record = frame->findChild<QPushButton *>(QStringLiteral("paymentsRecordButton"));
            auto *back = frame->findChild<QPushButton *>(QStringLiteral("subScreenBack"));
            ASSERT_NE(record, nullptr);
            ASSERT_NE(back, nullptr);
            ASSERT_TRUE(record->isVisible() && back->isVisible());
            const QRect recordBox(record->mapTo(frame, QPoint(0, 0)), record->size());
            const QRect backBox(back->mapTo(frame, QPoint(0, 0)), back->size());
            EXPECT_GE(backBox.top() - recordBox.bottom() - 1, theme::barGap);
            EXPECT_GE(recordBox.left(), theme::barInset);
            EXPECT_LE(recordBox.right(), frame->width() - 1 - theme::barInset);
            const QStringList wrong = layoutMisfits(frame, frame);
            EXPECT_TRUE(wrong.isEmpty()) << wrong.join(QStringLiteral(", ")).toStdString();
            f.closePages();
        }
    }
}
