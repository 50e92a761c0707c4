#include "core/AppState.h"
#include "database/AppDatabase.h"

#include <QDir>

namespace kivo {

AppDatabase &AppState::database()
{
    // Constructing is free: the file is opened by the first statement.
    if (!m_database)
        m_database = std::make_shared<AppDatabase>(clock(), QDir(m_env.dataDir).filePath(AppDatabase::fileName()));
    return *m_database;
}

} // namespace kivo
