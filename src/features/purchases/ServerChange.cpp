#include "features/purchases/ServerChange.h"

#include "features/stock/StockRules.h"
#include "net/ApiError.h"
#include "ui/SnackBar.h"
#include "ui/UserAction.h"

#include <optional>

namespace kivo {

QCoro::Task<bool> serverTookChange(QWidget *page, ScreenGuard::Ticket ticket, QCoro::Task<ApiResponse> request,
                                   QString refusalFallback)
{
    std::optional<ApiResponse> answer;
    QString refusal;
    try {
        const ApiResponse response = co_await std::move(request);
        answer = response;
    } catch (const ApiError &error) {
        refusal = detailOrFallback(error.body, refusalFallback);
    }
    if (!ticket)
        co_return false;
    if (!answer) {
        showSnackBar(page, refusal);
        co_return false;
    }
    co_return !showHeldNotice(page, *answer);
}

} // namespace kivo
