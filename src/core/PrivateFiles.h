#pragma once

#include <QString>

namespace kivo {

// What the device keeps (the local database, the preferences) is readable by
// its user only: its folder has mode 0700 and its files 0600. These helpers
// make them so before SQLite opens them. On systems without POSIX modes they
// only create what is missing (the user's application data folder is private
// there by its access list).

// Creates the folder (and missing parents, each for the user only) when it is
// missing, and restricts it to its user when it is found with a wider mode.
// False when it cannot be created or restricted.
bool makePrivateFolder(const QString &path);

// Creates the folder that will hold private files when it is missing (each
// new level for the user only); a folder that exists is left as it is.
// False when it cannot be created.
bool makeFolderForPrivateFiles(const QString &path);

// Makes an SQLite database file private before it is opened: creates it empty
// with mode 0600 when it is missing (SQLite gives its rollback journal, its
// write-ahead log and its shared-memory file the mode of the database file),
// and restricts the file and those companions to their user when they exist
// with a wider mode. False when one of them cannot be created or restricted.
bool preparePrivateDatabaseFile(const QString &path);

} // namespace kivo
