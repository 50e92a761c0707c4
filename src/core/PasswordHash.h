#pragma once

#include <QString>

namespace kivo {

// The SHA-256 digest, in lower-case hex, of "<salt>::<password>".
QString saltedPasswordHash(const QString &salt, const QString &password);

// Whether two digests are equal, taking the same time wherever they differ
// (only their lengths end the comparison early).
bool sameDigest(const QString &a, const QString &b);

} // namespace kivo
