#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <cstdint>

namespace kivo {

// Finds one text inside many others, exactly (UTF-16 code unit for code
// unit, as QString::contains with case sensitivity), made once for the text
// looked for and asked once per text searched. A search over thousands of
// rows compares the same needle with every row's text: the finder skips
// ahead by what the needle's last characters allow instead of trying each
// place in turn.
class TextFinder {
public:
    explicit TextFinder(QString needle = {});

    const QString &needle() const { return m_needle; }
    // Whether the needle occurs in the text (an empty needle occurs in every text).
    bool foundIn(QStringView text) const;

private:
    QString m_needle;
    // How far the window may move when the unit under its last place has
    // these low eight bits: the least of the units that share them.
    std::array<std::uint8_t, 256> m_skip{};
};

} // namespace kivo
