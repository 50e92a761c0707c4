#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <vector>

class QPainter;
class QRectF;

namespace kivo {

// A QR code: the square grid of modules that encodes a text (UTF-8). Paints
// into any QPainter (a PDF page, an image, a widget).
class QrCode {
public:
    enum class ErrorCorrection { Low, Medium, Quartile, High };

    QrCode() = default;

    // Encodes the text. Throws PdfError (PdfDocument.h) when the text is too
    // long for a QR code.
    static QrCode encode(const QString &text, ErrorCorrection level = ErrorCorrection::Medium);

    bool isNull() const { return m_size == 0; }
    // Modules per side, without quiet zone.
    int size() const { return m_size; }
    bool isDark(int x, int y) const { return m_modules[static_cast<size_t>(y * m_size + x)]; }

    // Paints the code as the largest square that fits in rect, centred, with
    // quietZone modules of background around the modules (an invalid
    // background leaves what is under it).
    void paint(QPainter &painter, const QRectF &rect, const QColor &color = QColor(0, 0, 0), int quietZone = 1,
               const QColor &background = QColor(255, 255, 255)) const;

    // The code as a square image of about the given side in pixels (whole
    // pixels per module), for screens.
    QImage toImage(int pixels, const QColor &color = QColor(0, 0, 0), int quietZone = 2) const;

private:
    int m_size = 0;
    std::vector<bool> m_modules;
};

} // namespace kivo
