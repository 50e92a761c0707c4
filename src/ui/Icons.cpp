#include "ui/Icons.h"

#include <QFontDatabase>
#include <QPainter>
#include <QTextLayout>

static void initKivoFontResources() { Q_INIT_RESOURCE(fonts); }

namespace kivo {

namespace {

QString iconFamily()
{
    static const QString family = [] {
        initKivoFontResources();
        const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/MaterialIcons-Regular.ttf"));
        const QStringList families = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
        return families.isEmpty() ? QStringLiteral("Material Icons") : families.first();
    }();
    return family;
}

} // namespace

QFont materialIconFont(int pixelSize)
{
    QFont font(iconFamily());
    font.setPixelSize(std::max(1, pixelSize));
    font.setStyleStrategy(QFont::NoFontMerging);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

bool isMaterialIconName(const QString &name)
{
    if (name.isEmpty())
        return false;
    QTextLayout layout(name, materialIconFont(24));
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    qsizetype glyphs = 0;
    for (const QGlyphRun &run : layout.glyphRuns())
        glyphs += run.glyphIndexes().size();
    return glyphs == 1;
}

QPixmap materialIconPixmap(const QString &name, int size, const QColor &color, qreal devicePixelRatio)
{
    const int side = std::max(1, size);
    QPixmap pixmap(QSize(side, side) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(materialIconFont(side));
    painter.setPen(color);
    painter.drawText(QRect(0, 0, side, side), Qt::AlignCenter, name);
    return pixmap;
}

QIcon materialIcon(const QString &name, const QColor &color, int size)
{
    QIcon icon;
    icon.addPixmap(materialIconPixmap(name, size, color, 1.0));
    icon.addPixmap(materialIconPixmap(name, size, color, 2.0));
    return icon;
}

IconLabel::IconLabel(const QString &name, int size, const QColor &color, QWidget *parent) : QLabel(parent)
{
    setAlignment(Qt::AlignCenter);
    setIcon(name, size, color);
}

void IconLabel::setIcon(const QString &name, int size, const QColor &color)
{
    m_name = name;
    m_size = size;
    m_color = color;
    setPixmap(materialIconPixmap(name, size, color, devicePixelRatioF()));
    setFixedSize(size, size);
}

} // namespace kivo
