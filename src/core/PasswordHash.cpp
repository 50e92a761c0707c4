/*
 * Computes a salted password digest and compares two digests without stopping at the first
 * difference.
 */
#include "core/PasswordHash.h"

#include <QCryptographicHash>

namespace kivo {

QString saltedPasswordHash(const QString &salt, const QString &password)
{
    const QByteArray input = (salt + QStringLiteral("::") + password).toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(input, QCryptographicHash::Sha256).toHex());
}

bool sameDigest(const QString &a, const QString &b)
{
    if (a.size() != b.size())
        return false;
    ushort diff = 0;
    // Differing bits gather in diff, so one mismatch anywhere leaves it non-zero to the end.
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= a.at(i).unicode() ^ b.at(i).unicode();
    return diff == 0;
}

} // namespace kivo
