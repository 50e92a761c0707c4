#pragma once

// Pages whose figures follow the user's own writes: the write road announces
// each write it sent or kept (sync/WriteNews.h), and a page that shows what
// such writes change reloads on that news instead of after each of its forms
// by hand. Writes confirmed anywhere in the window count, so a figure never
// ignores what the user just did.

#include <QStringList>

namespace kivo {

class ShellPage;

// Reloads the page when a write to one of these request paths, or to a path
// under one ("/api/v1/debts/7/payments" is under "/api/v1/debts"), was sent
// or kept on the device, for as long as the page exists.
void reloadAfterWritesTo(ShellPage *page, const QStringList &areas);

// Reloads the page once the server answers again after an online-only
// write's answer was lost (it may have taken the write), for as long as the
// page exists.
void reloadAfterLostAnswers(ShellPage *page);

} // namespace kivo
