/*
 * Rewrites the text maps inside a finished PDF so that shaped Arabic forms and Latin ligatures
 * give back plain letters. The cross-reference table tells where each object starts; the objects
 * are then copied in file order, the maps among them pass through plainTextMap, and the table is
 * written again with the new places. The patterns run on Latin-1 text, where one character is one
 * byte, so match positions serve as byte offsets. When a structural check fails, the input is
 * returned as it came and never half rewritten.
 */
#include "export/PdfTextMap.h"

#include <QList>
#include <QRegularExpression>

#include <algorithm>
#include <map>

namespace kivo {

namespace {

// Arabic letters in their shaped forms, and the Latin ligatures a font
// draws for "ff", "fi", "fl", "ffi", "ffl" and "st".
bool isPresentationForm(char16_t u)
{
    // Being in these ranges is not enough to be replaced: U+FEFF lies in the last one but has no
    // decomposition, so typedLetters leaves it alone.
    return (u >= 0xFB00 && u <= 0xFB06) || (u >= 0xFB50 && u <= 0xFDFF) || (u >= 0xFE70 && u <= 0xFEFF);
}

// Four digits make one UTF-16 unit, so a letter outside the basic plane arrives as its two
// surrogates. A tail shorter than four digits is dropped.
QString fromHex(const QByteArray &hex)
{
    QString text;
    for (qsizetype i = 0; i + 4 <= hex.size(); i += 4)
        text += QChar(char16_t(hex.mid(i, 4).toUInt(nullptr, 16)));
    return text;
}

// The reverse of fromHex. The padding matters because readers split the string by fours: 0x628
// prints as "628" and must become "0628".
QByteArray toHex(const QString &text)
{
    QByteArray hex;
    for (const QChar c : text)
        hex += QByteArray::number(c.unicode(), 16).rightJustified(4, '0').toUpper();
    return hex;
}

// The destination of one mapping, with shaped forms made plain.
QByteArray plainDestination(const QByteArray &hex)
{
    const QString given = fromHex(hex);
    const QString typed = typedLetters(given);
    // Unchanged text returns the given bytes, not a re-encoding, so digit case and a short tail
    // survive. A changed one may grow: "FEFB" becomes "06440627".
    return typed == given ? hex : toHex(typed);
}

// One text map (a ToUnicode CMap) with its destinations made plain.
QByteArray plainTextMap(const QByteArray &cmap)
{
    // The lazy middle group stops at the nearest end keyword, so two sections in one map are not
    // taken as one.
    static const QRegularExpression section(QStringLiteral("(beginbfrange|beginbfchar)(.*?)(endbfrange|endbfchar)"),
                                            QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression hexString(QStringLiteral("<([0-9A-Fa-f]*)>"));
    static const QRegularExpression arrayRange(QStringLiteral("<([0-9A-Fa-f]+)>\\s*<([0-9A-Fa-f]+)>\\s*\\[([^\\]]*)\\]"));
    static const QRegularExpression plainRange(QStringLiteral("<([0-9A-Fa-f]+)>\\s*<([0-9A-Fa-f]+)>\\s*<([0-9A-Fa-f]+)>"));
    static const QRegularExpression pair(QStringLiteral("<([0-9A-Fa-f]+)>\\s*<([0-9A-Fa-f]+)>"));

    const QString text = QString::fromLatin1(cmap);
    QString out;
    qsizetype done = 0;
    for (auto it = section.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch block = it.next();
        // Copies what lies between two section bodies, the keywords included. Only group 2, the
        // body, is replaced.
        out += text.mid(done, block.capturedStart(2) - done);
        const QString body = block.captured(2);
        QString rewritten;
        if (block.captured(1) == QLatin1String("beginbfchar")) {
            qsizetype at = 0;
            for (auto entry = pair.globalMatch(body); entry.hasNext();) {
                const QRegularExpressionMatch m = entry.next();
                // The source code before the destination is copied as it is, since it names a
                // glyph code and not a letter: "<0003> <FEFB>" becomes "<0003> <06440627>".
                rewritten += body.mid(at, m.capturedStart(2) - at);
                rewritten += QString::fromLatin1(plainDestination(m.captured(2).toLatin1()));
                at = m.capturedEnd(2);
            }
            rewritten += body.mid(at);
        } else {
            // Each line: <lo> <hi> [<d> …] or <lo> <hi> <d>.
            const QStringList lines = body.split(QLatin1Char('\n'));
            QStringList outLines;
            for (const QString &line : lines) {
                // The array form has to be tried first: plainRange searches anywhere in the line
                // and would match three neighbouring items inside the brackets.
                if (const QRegularExpressionMatch m = arrayRange.match(line); m.hasMatch()) {
                    QString items;
                    for (auto h = hexString.globalMatch(m.captured(3)); h.hasNext();)
                        items += QLatin1Char('<') + QString::fromLatin1(plainDestination(h.next().captured(1).toLatin1()))
                            + QStringLiteral("> ");
                    outLines << line.left(m.capturedStart(3)) + items + line.mid(m.capturedEnd(3));
                } else if (const QRegularExpressionMatch r = plainRange.match(line); r.hasMatch()) {
                    const uint lo = r.captured(1).toUInt(nullptr, 16);
                    const uint hi = r.captured(2).toUInt(nullptr, 16);
                    const QString first = fromHex(r.captured(3).toLatin1());
                    bool shaped = false;
                    // hi >= lo keeps the unsigned subtraction from wrapping, and the 256 limit
                    // bounds the list written below. A range with a longer destination stays as it
                    // is.
                    if (first.size() == 1 && hi >= lo && hi - lo < 256) {
                        for (uint i = 0; i <= hi - lo; ++i)
                            shaped = shaped || isPresentationForm(char16_t(first.at(0).unicode() + i));
                    }
                    if (!shaped) {
                        outLines << line;
                        continue;
                    }
                    // A run of consecutive letters: written out one by one.
                    QString items;
                    // Plain letters no longer follow one another, so a start value cannot describe
                    // them. "<0010> <0012> <FE8F>" covers three forms of one letter and becomes
                    // "<0010> <0012> [<0628> <0628> <0628> ]".
                    for (uint i = 0; i <= hi - lo; ++i)
                        items += QLatin1Char('<') + QString::fromLatin1(toHex(typedLetters(QString(QChar(char16_t(first.at(0).unicode() + i))))))
                            + QStringLiteral("> ");
                    outLines << line.left(r.capturedStart(3)) + QLatin1Char('[') + items + QLatin1Char(']')
                            + line.mid(r.capturedEnd(3));
                } else {
                    outLines << line;
                }
            }
            rewritten = outLines.join(QLatin1Char('\n'));
        }
        out += rewritten;
        // Stops before the end keyword, which the next copy from done brings along.
        done = block.capturedEnd(2);
    }
    out += text.mid(done);
    return out.toLatin1();
}

// An object in use: its number and the byte where it starts in the input.
struct Entry {
    int number = 0;
    qsizetype offset = 0;
};

} // namespace

QString typedLetters(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        // The range test comes first because many ordinary letters decompose too: U+00E9 would
        // otherwise fall apart into "e" and an accent.
        if (isPresentationForm(c.unicode()) && !c.decomposition().isEmpty())
            out += c.decomposition();
        else
            out += c;
    }
    return out;
}

QByteArray pdfWithTypedLetters(const QByteArray &pdf)
{
    // The cross-reference table: where each object starts.
    const qsizetype startxref = pdf.lastIndexOf("startxref");
    // The last startxref is the one that counts when a file has been appended to.
    if (startxref < 0)
        return pdf;
    bool ok = false;
    const qsizetype xrefAt = pdf.mid(startxref + 9, 24).trimmed().split('\n').value(0).trimmed().toLongLong(&ok);
    // Only the classic table begins with "xref". A file with a cross-reference stream fails here
    // and is returned untouched.
    if (!ok || xrefAt <= 0 || xrefAt >= startxref || !pdf.mid(xrefAt).startsWith("xref"))
        return pdf;
    // tableLine is the line holding the first object number and the count, and tableStart is the
    // first row after it.
    const qsizetype tableLine = pdf.indexOf('\n', xrefAt) + 1;
    const qsizetype tableStart = pdf.indexOf('\n', tableLine) + 1;
    const QList<QByteArray> head = pdf.mid(tableLine, tableStart - tableLine).trimmed().split(' ');
    const int firstNumber = head.value(0).toInt();
    const int count = head.value(1).toInt();
    // Rows are 20 bytes each, so the end follows from the count. Requiring "trailer" right there
    // also turns away tables with more than one subsection.
    const qsizetype tableEnd = tableStart + qsizetype(count) * 20;
    if (head.size() != 2 || count <= 0 || tableEnd > startxref || !pdf.mid(tableEnd).startsWith("trailer"))
        return pdf;
    std::vector<Entry> entries;
    for (int i = 0; i < count; ++i) {
        const QByteArray row = pdf.mid(tableStart + qsizetype(i) * 20, 20);
        // A row is ten offset digits, a space, five generation digits, a space and the type at
        // byte 17. Free rows have no object to copy.
        if (row.size() < 18 || row.at(17) != 'n')
            continue;
        entries.push_back({firstNumber + i, row.left(10).toLongLong()});
    }
    // The table is in number order, but an object's end is found from the start of the next one in
    // the file.
    std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) { return a.offset < b.offset; });

    // The text maps the fonts name.
    static const QRegularExpression toUnicode(QStringLiteral("/ToUnicode\\s+(\\d+)\\s+0\\s+R"));
    QList<int> maps;
    for (auto it = toUnicode.globalMatch(QString::fromLatin1(pdf.left(xrefAt))); it.hasNext();)
        maps << it.next().captured(1).toInt();
    if (maps.isEmpty())
        return pdf;

    QByteArray out = pdf.left(entries.empty() ? xrefAt : entries.front().offset);
    std::map<int, qsizetype> newOffsets;
    for (size_t i = 0; i < entries.size(); ++i) {
        const qsizetype start = entries[i].offset;
        const qsizetype end = i + 1 < entries.size() ? entries[i + 1].offset : xrefAt;
        // Two entries with one offset, or an offset at or past the table, leave no usable span, so
        // the whole rewrite is given up.
        if (start < 0 || end > xrefAt || start >= end)
            return pdf;
        QByteArray object = pdf.mid(start, end - start);
        if (maps.contains(entries[i].number)) {
            const qsizetype streamAt = object.indexOf("stream\n");
            const qsizetype endAt = object.lastIndexOf("endstream");
            const QByteArray dict = object.left(streamAt);
            static const QRegularExpression length(QStringLiteral("/Length\\s+(\\d+)(\\s+\\d+\\s+R)?"));
            // Group 2 is filled when the length is a reference such as "12 0 R". The number would
            // then be an object number, so such a map is left as it is.
            const QRegularExpressionMatch m = length.match(QString::fromLatin1(dict));
            // Only a plain (not compressed) map with its length given in place.
            if (streamAt > 0 && endAt > streamAt && m.hasMatch() && m.captured(2).isEmpty() && !dict.contains("/Filter")) {
                const qsizetype dataAt = streamAt + 7;
                const qsizetype given = m.captured(1).toLongLong();
                // A length that runs past endstream is not believed, and the object is copied
                // unchanged.
                if (dataAt + given <= endAt) {
                    const QByteArray map = plainTextMap(object.mid(dataAt, given));
                    QByteArray newDict = dict;
                    // The length must match the new data. The match positions still hold because
                    // newDict is an exact copy of dict.
                    newDict.replace(m.capturedStart(1), m.capturedLength(1), QByteArray::number(map.size()));
                    object = newDict + "stream\n" + map + object.mid(dataAt + given);
                }
            }
        }
        // Taken before the object is appended, so it is the object's start in the output.
        newOffsets[entries[i].number] = out.size();
        out += object;
    }
    // The table again, with the new places.
    const qsizetype newXref = out.size();
    out += pdf.mid(xrefAt, tableStart - xrefAt);
    for (int i = 0; i < count; ++i) {
        QByteArray row = pdf.mid(tableStart + qsizetype(i) * 20, 20);
        const auto found = newOffsets.find(firstNumber + i);
        // Ten digits replace ten digits, so rows stay 20 bytes long. Free rows are copied as they
        // are.
        if (found != newOffsets.end() && row.size() >= 18 && row.at(17) == 'n')
            row.replace(0, 10, QByteArray::number(found->second).rightJustified(10, '0'));
        out += row;
    }
    // The trailer can be copied whole because object numbers do not change, only their places.
    out += pdf.mid(tableEnd, startxref - tableEnd);
    out += "startxref\n" + QByteArray::number(newXref) + " \n%%EOF\n";
    return out;
}

} // namespace kivo
