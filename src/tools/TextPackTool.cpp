// Build step: packs a text table (a JSON object of key -> text) into the form
// the program reads at start (core/TextPack.h).
// Usage: kivo-text-pack INPUT.json OUTPUT

#include "core/TextPack.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: kivo-text-pack INPUT.json OUTPUT\n");
        return 2;
    }
    QFile input(QString::fromLocal8Bit(argv[1]));
    if (!input.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "kivo-text-pack: cannot read %s\n", argv[1]);
        return 1;
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(input.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        std::fprintf(stderr, "kivo-text-pack: %s is not a JSON object (%s)\n", argv[1], qPrintable(error.errorString()));
        return 1;
    }
    QFile output(QString::fromLocal8Bit(argv[2]));
    const QByteArray packed = kivo::packTextTable(document.object());
    if (!output.open(QIODevice::WriteOnly | QIODevice::Truncate) || output.write(packed) != packed.size()) {
        std::fprintf(stderr, "kivo-text-pack: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
