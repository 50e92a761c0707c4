#pragma once

// One JSON object's compact text written in one pass, for rows whose fields
// are known beforehand (a record kept on the device, the push's body):
// cheaper than building a QJsonObject only to write it out.

#include <QByteArray>
#include <QJsonValue>
#include <QLatin1StringView>
#include <QString>

namespace kivo {

// Appends the text as a JSON string literal (UTF-8; quotes, backslashes and
// control characters escaped).
void appendJsonString(QByteArray &out, QStringView text);

class JsonObjectText {
public:
    JsonObjectText();

    void addText(QLatin1StringView key, QStringView text);
    // A number as QJsonDocument writes it (its shortest form).
    void addNumber(QLatin1StringView key, double number);
    void addBool(QLatin1StringView key, bool value);
    // A value taken from another object: left out when undefined, as
    // QJsonObject::insert leaves it out.
    void addValue(QLatin1StringView key, const QJsonValue &value);
    // JSON text made before (an array of objects written this way).
    void addJson(QLatin1StringView key, const QByteArray &json);

    // Whether every number had a JSON form (NaN and the infinities have none).
    bool allFinite() const { return m_finite; }
    // The object's text; the writer is done with.
    QByteArray take();

private:
    void key(QLatin1StringView key);

    QByteArray m_out;
    bool m_first = true;
    bool m_finite = true;
};

} // namespace kivo
