#include "core/AppState.h"
#include "database/AppDatabase.h"

#include <QDir>

namespace kivo {

AppDatabase &AppState::database()
{
    // Constructing is free: the file is opened by the first statement.
    if (!m_database) {
        m_database = std::make_shared<AppDatabase>(clock(), QDir(m_env.dataDir).filePath(AppDatabase::fileName()));
        // Operations queued from now on belong to the user signed in when
        // they are queued.
        const auto followSession = [this] {
            const auto &session = sessionProvider.state();
            m_database->setQueueUser(session ? session->userId : QString());
        };
        followSession();
        connect(&sessionProvider, &SessionController::changed, this, followSession);
    }
    return *m_database;
}

} // namespace kivo
