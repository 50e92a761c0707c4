#pragma once

#include "features/PlaceholderPage.h"

namespace kivo {

// Which entries a finance entries page lists.
enum class FinanceEntriesMode { all, collections, expenses };

// Finance entries: all of them, collections or expenses. Not built yet: shows its title.
class FinanceEntriesScreen : public PlaceholderPage {
    Q_OBJECT
public:
    FinanceEntriesScreen(AppState &state, const QString &businessType, FinanceEntriesMode mode, QWidget *parent = nullptr);
    const QString &businessType() const { return m_businessType; }
    FinanceEntriesMode mode() const { return m_mode; }

private:
    QString m_businessType;
    FinanceEntriesMode m_mode;
};

} // namespace kivo
