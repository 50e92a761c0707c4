/*
 * Turns a branch's JSON record into what the Branches page shows, and a filled form back into the
 * body that is sent. A record is read by branchInputOf for the form and by branchTile for the
 * card; both ask isMainBranch, so the checkbox and the chip agree. branchWriteBody goes the other
 * way and does the trimming, so a BranchInput may hold raw text. No state is kept between calls:
 * the card's wording and currency come from the AppState passed in.
 */
#include "features/finance/FinanceLocationRules.h"

#include "core/AppState.h"
#include "core/Json.h"
#include "core/Money.h"
#include "core/TextLookup.h"
#include "ui/RecordList.h"
#include "ui/Theme.h"

#include <QStringList>

#include <cmath>

namespace kivo {

namespace {

// A default QJsonValue is null, so a cleared field is sent as an explicit null under its key: " A1
// " gives "A1", while "  " gives null.
QJsonValue optionalText(const QString &text)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? QJsonValue() : QJsonValue(trimmed);
}

// A summary count cut to a whole number; what is not a number counts as 0.
qint64 wholeCount(const QJsonObject &summary, const char *key)
{
    const double value = valueNumberStrict(summary.value(QLatin1String(key))).value_or(0.0);
    // NaN and infinity become 0 before the cast, because they have no integer value to convert to.
    // Otherwise the fraction is dropped: 2.9 gives 2.
    return std::isfinite(value) ? qint64(std::trunc(value)) : 0;
}

} // namespace

QJsonObject branchWriteBody(const BranchInput &input)
{
    // All six keys are written each time, so an edit sends the whole form and not just the changed
    // fields.
    return QJsonObject{{"name", input.name.trimmed()},
                       {"code", optionalText(input.code)},
                       {"address", optionalText(input.address)},
                       {"phone", optionalText(input.phone)},
                       {"manager_name", optionalText(input.managerName)},
                       {"is_main", input.isMain}};
}

BranchInput branchInputOf(const QJsonObject &branch)
{
    BranchInput input;
    input.name = valueText(branch.value(QStringLiteral("name")));
    input.code = valueText(branch.value(QStringLiteral("code")));
    input.address = valueText(branch.value(QStringLiteral("address")));
    input.phone = valueText(branch.value(QStringLiteral("phone")));
    input.managerName = valueText(branch.value(QStringLiteral("manager_name")));
    input.isMain = isMainBranch(branch);
    return input;
}

bool branchNameTooShort(const QString &name)
{
    return name.trimmed().size() < 2;
}

bool isMainBranch(const QJsonObject &branch)
{
    // toBool gives its default for a value of another type, so the number 1 or the text "true"
    // does not make a branch the main one.
    return branch.value(QStringLiteral("is_main")).toBool(false);
}

bool branchShowsFigures(const QJsonObject &branch)
{
    const QJsonObject summary = jsonMap(branch, QStringLiteral("summary"));
    // The fraction is cut before the comparison, so 0.9 overdue loans count as none. Past
    // borrowers or disbursed money alone do not bring up the figures.
    return wholeCount(summary, "overdue_loans") >= 1 || wholeCount(summary, "active_borrowers") >= 1;
}

RecordTile branchTile(const AppState &state, const QJsonObject &branch)
{
    const bool main = isMainBranch(branch);
    RecordTile tile;
    tile.wrap = true;
    tile.title = valueText(branch.value(QStringLiteral("name")));
    tile.iconName = main ? QStringLiteral("home_work") : QStringLiteral("location_city");
    if (main)
        tile.chips.append(TileChip{kivo::tr(state, QStringLiteral("main_branch")), theme::accent});
    QStringList details;
    // Details keep the order of the calls, and an empty one is skipped so that the joined subtitle
    // has no stray bullet. With a key, the text fills the named placeholder of a translated
    // phrase; without one it stands alone.
    const auto add = [&](const char *field, const char *key, const char *placeholder) {
        const QString text = valueText(branch.value(QLatin1String(field)));
        if (text.isEmpty())
            return;
        details << (key ? kivo::tr(state, QLatin1String(key), {{QLatin1String(placeholder), text}}) : text);
    };
    add("code", "branch_code_part", "code");
    add("address", nullptr, nullptr);
    add("manager_name", "branch_manager_part", "name");
    add("phone", nullptr, nullptr);
    tile.subtitle = details.join(QStringLiteral(" • "));
    tile.button = TileButton{QString(), QStringLiteral("edit"), TileButton::Look::Outlined, QColor()};

    if (!branchShowsFigures(branch)) {
        tile.addLine(kivo::tr(state, main ? QStringLiteral("lender_main_branch_hint") : QStringLiteral("lender_branch_hint")),
                     TextRole::Caption, theme::mutedText)
            .ruleAbove = true;
        return tile;
    }
    const QJsonObject summary = jsonMap(branch, QStringLiteral("summary"));
    const qint64 overdue = wholeCount(summary, "overdue_loans");
    const QString currency = state.currencyProvider.code();
    // Returns the new line so that the caller can adjust it at once; the first figure uses this to
    // set the rule that parts the figures from the details.
    const auto figure = [&](const char *labelKey, const QString &value, const QColor &color) -> TileLine & {
        TileLine &line = tile.addLine(kivo::tr(state, QLatin1String(labelKey)) + QStringLiteral(": ") + value,
                                      TextRole::Body, color);
        line.strong = true;
        return line;
    };
    figure("borrowers", figureText(summary.value(QStringLiteral("borrowers"))), theme::accent).ruleAbove = true;
    figure("mfi_active_loans", figureText(summary.value(QStringLiteral("active_loans"))), theme::accent);
    // The whole number computed above is shown here and also picks the colour of the outstanding
    // balance: with 3 overdue both are in the danger colour, with 0 this line is success and the
    // balance accent.
    figure("overdue", QString::number(overdue), overdue == 0 ? theme::success : theme::danger);
    figure("mfi_disbursed_short", formatMoney(currency, parseAmount(summary.value(QStringLiteral("total_disbursed")))),
           theme::accent);
    figure("mfi_collected", formatMoney(currency, parseAmount(summary.value(QStringLiteral("total_collected")))),
           theme::success);
    figure("mfi_outstanding_short",
           formatMoney(currency, parseAmount(summary.value(QStringLiteral("outstanding_balance")))),
           overdue >= 1 ? theme::danger : theme::accent);
    return tile;
}

std::optional<QString> branchFilterAmong(const std::optional<QString> &chosen, const QList<QJsonObject> &branches)
{
    // No branch known at all (nothing kept, no answer): the choice stays.
    if (!chosen || branches.isEmpty())
        return chosen;
    // Ids are compared as text. A chosen "7" among branches "3" and "5" gives no filter, while
    // with "7" in the list it is returned unchanged.
    for (const QJsonObject &branch : branches) {
        if (valueText(branch.value(QStringLiteral("id"))) == *chosen)
            return chosen;
    }
    return std::nullopt;
}

} // namespace kivo
