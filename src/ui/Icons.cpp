/*
 * Icons are drawn as text: the icon font shapes a name into a single glyph, which is painted in a
 * colour onto a transparent square. materialIconPixmap does this work, mirrors directional icons
 * in right-to-left layouts and keeps the result by key; materialIcon and IconLabel are built on
 * it. The font is registered by whichever call first needs its family name.
 */
#include "ui/Icons.h"

#include "ui/KeptPicture.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QSet>
#include <QPainter>
#include <QResource>
#include <QTextLayout>

// Q_INIT_RESOURCE must not be used inside a namespace, so this function stands outside kivo.
static void initKivoFontResources() { Q_INIT_RESOURCE(fonts); }

namespace kivo {

namespace {

QString iconFamily()
{
    // The static initialiser runs once, so later calls only return the family name.
    static const QString family = [] {
        initKivoFontResources();
        // Registered from the resource's own bytes (stored uncompressed): a
        // font registered by its resource path is read into memory twice, once
        // to register it and again when its first glyph is drawn.
        const QResource resource(QStringLiteral(":/fonts/MaterialIcons-Regular.ttf"));
        // fromRawData copies nothing and relies on the resource's bytes staying in place.
        // Compressed bytes are no font file as they stand, so they are unpacked into an array of
        // their own.
        const QByteArray data = resource.compressionAlgorithm() == QResource::NoCompression
            ? QByteArray::fromRawData(reinterpret_cast<const char *>(resource.data()), qsizetype(resource.size()))
            : resource.uncompressedData();
        const int id = QFontDatabase::addApplicationFontFromData(data);
        // A failed registration gives -1; the fixed family name then lets a font installed on the
        // system serve.
        const QStringList families = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
        return families.isEmpty() ? QStringLiteral("Material Icons") : families.first();
    }();
    return family;
}

} // namespace

void registerIconFont() { iconFamily(); }

QFont materialIconFont(int pixelSize)
{
    QFont font(iconFamily());
    // Qt accepts only pixel sizes above zero, hence the floor of 1.
    font.setPixelSize(std::max(1, pixelSize));
    // Without merging, characters that the icon font lacks are not fetched from another font.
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
    // A name the font knows as a ligature collapses into one glyph, while other words keep
    // several, so the count tells them apart.
    for (const QGlyphRun &run : layout.glyphRuns())
        glyphs += run.glyphIndexes().size();
    return glyphs == 1;
}

bool isDirectionalIcon(const QString &name)
{
    // Names are matched exactly: a directional icon missing from this set is drawn unmirrored.
    static const QSet<QString> names{
        QStringLiteral("arrow_back"),          QStringLiteral("arrow_forward"),
        QStringLiteral("arrow_back_ios"),      QStringLiteral("arrow_forward_ios"),
        QStringLiteral("arrow_back_ios_new"),  QStringLiteral("arrow_left"),
        QStringLiteral("arrow_right"),         QStringLiteral("arrow_right_alt"),
        QStringLiteral("chevron_left"),        QStringLiteral("chevron_right"),
        QStringLiteral("navigate_before"),     QStringLiteral("navigate_next"),
        QStringLiteral("keyboard_arrow_left"), QStringLiteral("keyboard_arrow_right"),
        QStringLiteral("first_page"),          QStringLiteral("last_page"),
        QStringLiteral("east"),                QStringLiteral("west"),
        QStringLiteral("trending_flat"),       QStringLiteral("double_arrow"),
    };
    return names.contains(name);
}

QPixmap materialIconPixmap(const QString &name, int size, const QColor &color, qreal devicePixelRatio)
{
    const int side = std::max(1, size);
    const bool mirrored = QGuiApplication::layoutDirection() == Qt::RightToLeft && isDirectionalIcon(name);
    // A page draws the same few icons each time it opens: each is drawn
    // (its name shaped into the glyph) once and kept.
    const QString key = QStringLiteral("kivo-icon:%1:%2:%3:%4:%5")
                            .arg(name)
                            .arg(side)
                            .arg(color.rgba())
                            .arg(devicePixelRatio)
                            .arg(mirrored ? 1 : 0);
    // The key holds all that the painting below reads. Opaque black "home" at 24 and ratio 2,
    // unmirrored, gives "kivo-icon:home:24:4278190080:2:0". Anything new that changes the drawing
    // must join the key, or an older picture would be returned.
    return keptPicture(key, QSize(side, side), devicePixelRatio, [&](QPainter &painter) {
        painter.setRenderHint(QPainter::TextAntialiasing);
        if (mirrored) {
            // Together the two calls map x to side - x: at side 24, a point at 4 lands at 20.
            painter.translate(side, 0);
            painter.scale(-1, 1);
        }
        painter.setFont(materialIconFont(side));
        painter.setPen(color);
        painter.drawText(QRect(0, 0, side, side), Qt::AlignCenter, name);
    });
}

QIcon materialIcon(const QString &name, const QColor &color, int size)
{
    QIcon icon;
    // Pictures for ratios 1 and 2 let QIcon choose the sharper one for the screen.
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
