/*
 * Turns a text into a square grid of dark and light modules and draws that grid. Encoding borrows
 * a writer from a plug-in module, checks what comes back and keeps the grid by value, so drawing
 * needs the module no more. An image is sized to whole modules first and then painted by the same
 * code that serves a page or a widget. A null code draws nothing and gives a null image.
 */
#include "export/QrCode.h"

#include "export/PdfDocument.h"
#include "plugins/ModuleLoader.h"
#include "plugins/codes/CodesModule.h"

#include <QPainter>
#include <QPainterPath>
#include <QRectF>

#include <algorithm>

namespace kivo {

namespace {

// The writer grades error correction from 0 to 8.
int writerLevel(QrCode::ErrorCorrection level)
{
    switch (level) {
    case QrCode::ErrorCorrection::Low: return 1;
    case QrCode::ErrorCorrection::Medium: return 4;
    case QrCode::ErrorCorrection::Quartile: return 6;
    case QrCode::ErrorCorrection::High: return 8;
    }
    // Only a number cast to the enumeration from outside its four values gets here; it is graded
    // as Medium.
    return 4;
}

bool isAscii(const QString &text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
}

} // namespace

QrCode QrCode::encode(const QString &text, ErrorCorrection level)
{
    // The writer is in the codes module, opened by the first code made.
    QString why;
    const auto *codes = moduleApi<codesmodule::Api>(codesmodule::kFileName, codesmodule::kEntryPoint,
                                                    codesmodule::kInterfaceVersion, &why);
    if (!codes)
        throw PdfError(QStringLiteral("could_not_make_the_qr_code_error"), {{QStringLiteral("error"), why}});
    // Plain ASCII stays in the default mode that every reader reads; anything
    // else is marked as UTF-8.
    codesmodule::QrModules modules;
    if (!codes->encodeQr(text, writerLevel(level), !isAscii(text), &modules, &why))
        throw PdfError(QStringLiteral("could_not_make_the_qr_code_error"), {{QStringLiteral("error"), why}});
    // A writer that reports success with an empty grid is refused too, so a code returned from
    // here is not null.
    if (modules.size <= 0)
        throw PdfError(QStringLiteral("could_not_make_the_qr_code"));

    QrCode code;
    code.m_size = modules.size;
    code.m_modules = std::move(modules.dark);
    return code;
}

void QrCode::paint(QPainter &painter, const QRectF &rect, const QColor &color, int quietZone,
                   const QColor &background) const
{
    if (isNull() || rect.isEmpty())
        return;
    quietZone = std::max(0, quietZone);
    const qreal side = std::min(rect.width(), rect.height());
    const QRectF square(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
    // The quiet zone counts on both sides. For 21 modules, a quiet zone of 1 and a rect of 46 by
    // 60 at 0,0: the square is 46 wide and starts at (0, 7), a module is 46 / 23 = 2, and the
    // first module starts at (2, 9).
    const qreal module = side / (m_size + 2 * quietZone);
    const QPointF origin = square.topLeft() + QPointF(module * quietZone, module * quietZone);

    painter.save();
    painter.setPen(Qt::NoPen);
    if (background.isValid())
        painter.fillRect(square, background);

    // One path for all modules (runs of dark modules merged per row), filled in
    // one go, so no seams show between neighbouring modules.
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    for (int y = 0; y < m_size; ++y) {
        int x = 0;
        while (x < m_size) {
            if (!isDark(x, y)) {
                ++x;
                continue;
            }
            // Dark modules at 3, 4 and 5 give start 3 and leave x at 6: one rectangle three
            // modules wide.
            const int start = x;
            while (x < m_size && isDark(x, y))
                ++x;
            path.addRect(QRectF(origin.x() + start * module, origin.y() + y * module, (x - start) * module, module));
        }
    }
    painter.fillPath(path, color);
    painter.restore();
}

QImage QrCode::toImage(int pixels, const QColor &color, int quietZone) const
{
    if (isNull() || pixels <= 0)
        return {};
    quietZone = std::max(0, quietZone);
    const int modules = m_size + 2 * quietZone;
    // The division rounds down. With 25 modules in all, 90 pixels give a scale of 3 and an image
    // of 75; 10 pixels give the least scale of 1 and an image of 25, larger than asked.
    const int scale = std::max(1, pixels / modules);
    QImage image(modules * scale, modules * scale, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    paint(painter, QRectF(0, 0, image.width(), image.height()), color, quietZone);
    return image;
}

} // namespace kivo
