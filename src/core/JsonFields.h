#pragma once

// Reading a fixed set of fields from the records of a long list (kept loans,
// borrowers) without paying for a full lookup of every field.
//
// A QJsonObject keeps its keys in order and finds one by a binary search in
// which every step compares the stored key with the asked one character by
// character; the QJsonValue it hands back is then built and destroyed. For a
// list screen that reads a dozen fields of thousands of records, those two
// costs outweigh everything done with the values. The records of one list
// mostly have the same keys, so a field mostly stands at the same position
// from one record to the next: JsonFieldReader remembers the last two
// positions where each field was found (a list often mixes two shapes, such
// as records with and without an optional field; the one found in a record
// of as many fields as this one is tried first), checks the key at those
// positions (one comparison of whole keys each) and searches only when the
// field is elsewhere or missing. JsonField then reads the value in place.
//
// What a reader finds is exactly what QJsonObject::value finds: a position is
// used only once its key has been compared equal to the field's name.

#include <QCborMap>
#include <QCborValue>
#include <QJsonObject>
#include <QJsonValue>
#include <QLatin1StringView>
#include <QList>
#include <QString>
#include <QVarLengthArray>

#include <initializer_list>

namespace kivo {

// The names of the fields a reader looks for, by number. Made once (a
// function-level static) and shared by every reader of that set.
class JsonFieldNames {
public:
    // The names must be plain ASCII and outlive the set (string literals).
    JsonFieldNames(std::initializer_list<const char *> names);

    qsizetype size() const { return m_names.size(); }
    QLatin1StringView name(qsizetype field) const { return m_names.at(field); }
    // The same name as a CBOR text: a record's key is compared with it as a
    // whole, without building a QString of the key.
    const QCborValue &key(qsizetype field) const { return m_keys.at(field); }

private:
    QList<QLatin1StringView> m_names;
    QList<QCborValue> m_keys;
};

// One field of one record, read in place: missing, or the value at a
// position of the record. It refers to the record, which must outlive it.
class JsonField {
public:
    JsonField() = default; // missing
    JsonField(const QJsonObject *record, qsizetype position) : m_record(record), m_position(position) {}

    bool isMissing() const { return m_record == nullptr; }
    // QJsonValue::Undefined when missing.
    QJsonValue::Type type() const;
    bool isMissingOrNull() const;
    bool isString() const { return type() == QJsonValue::String; }
    bool isDouble() const { return type() == QJsonValue::Double; }
    // As QJsonValue reads them: the default unless the value has that type.
    double toDouble(double defaultValue = 0) const;
    bool toBool(bool defaultValue = false) const;
    QString toString() const;
    // The value as QJsonObject::value gives it.
    QJsonValue value() const;

private:
    const QJsonObject *m_record = nullptr;
    qsizetype m_position = 0;
};

// valueText (core/Json.h) of a field read in place.
QString valueText(const JsonField &field);

// Reads the named fields of one record after another (see the top of this
// file). Each field is located at most once per record.
class JsonFieldReader {
public:
    explicit JsonFieldReader(const JsonFieldNames &names);

    // Starts on a record, which must outlive the reads of it.
    void read(const QJsonObject &record);
    const QJsonObject &record() const { return *m_record; }
    JsonField field(qsizetype field);
    // Whether the field is a text equal to `text` (a CBOR text made once),
    // compared in place without copying the field's text out.
    bool isText(qsizetype field, const QCborValue &text);

private:
    qsizetype locate(qsizetype field);
    bool keyAt(qsizetype position, qsizetype field);
    const QCborMap &view();

    static constexpr int kUnread = -2;
    static constexpr int kMissing = -1;

    const JsonFieldNames &m_names;
    const QJsonObject *m_record = nullptr;
    qsizetype m_size = 0;
    // The record's entries seen as a CBOR map (the same data, shared): its
    // keys can be compared without being copied out.
    QCborMap m_view;
    bool m_viewMade = false;
    // Where a field was found, and the number of fields of that record.
    struct Guess {
        int position = kMissing; // kMissing: none yet
        qsizetype size = 0;
    };
    // Per field: where it is in this record (kUnread until asked), and the
    // last two places where it was found, latest first.
    QVarLengthArray<int, 24> m_found;
    QVarLengthArray<Guess, 24> m_guess;
    QVarLengthArray<Guess, 24> m_olderGuess;
};

} // namespace kivo
