/*
 * Loads an icon font stored as a Qt resource once per process and draws single code points from
 * it, either as a ready pixmap or as an icon that renders lazily. family() registers the font on
 * its first call and caches the family name, and font() and drawGlyph build on it. pixmap()
 * renders once at the device pixel ratio current at call time. icon() wraps a GlyphIconEngine that
 * draws at whatever size and scale Qt asks for and keeps each result in the global QPixmapCache.
 */
#include "appearance/IconFont.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPixmapCache>
#include <QResource>

#include <algorithm>

// Resources of a static library are only linked in when something refers to them.
static void initAppResources() {
    // Q_INIT_RESOURCE cannot be used inside a namespace, which is why this helper sits outside
    // IconFont.
    Q_INIT_RESOURCE(vestrel_app);
}

namespace IconFont {

QString family() {
    // The lambda runs only once, under C++ static-local initialisation; if registration fails, the
    // id is -1, the family list is empty, and the empty string is then cached for the rest of the
    // run.
    static const QString loaded = [] {
        initAppResources();
        // The font is stored in the program uncompressed: the font engine reads it where it
        // lies instead of from a copy on the heap.
        const QResource stored(QStringLiteral(":/fonts/fontawesome-webfont.ttf"));
        const QByteArray data =
            stored.compressionAlgorithm() == QResource::NoCompression
                ? QByteArray::fromRawData(reinterpret_cast<const char*>(stored.data()),
                                          stored.size())
                : stored.uncompressedData();
        const int id = QFontDatabase::addApplicationFontFromData(data);
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        return families.isEmpty() ? QString() : families.first();
    }();
    return loaded;
}

QFont font(int pixelSize) {
    QFont f(family());
    f.setPixelSize(pixelSize);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

namespace {

void drawGlyph(QPainter& painter, const QRect& rect, char32_t codePoint, const QColor& color) {
    painter.save();
    painter.setRenderHint(QPainter::TextAntialiasing);
    // The glyph is 7/8 of the rect height, with a floor of 1: a 16 px rect gives a 14 px font, and
    // a 1 px rect gives 0, raised to 1.
    painter.setFont(font(std::max(1, rect.height() * 7 / 8)));
    painter.setPen(color);
    // Building the string from UCS-4 lets code points above U+FFFF become a surrogate pair.
    const char32_t text[] = {codePoint};
    painter.drawText(rect, Qt::AlignCenter, QString::fromUcs4(text, 1));
    painter.restore();
}

// A glyph drawn when the icon is first painted, at the size it is painted at: a window's icons
// cost nothing until the window shows, and stay sharp at any scaling.
class GlyphIconEngine : public QIconEngine {
public:
    GlyphIconEngine(char32_t codePoint, int size, const QColor& color)
        : codePoint_(codePoint), size_(size), color_(color) {}

    // Disabled mode always draws a fixed grey; all other modes and both states use the stored
    // colour.
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        drawGlyph(*painter, rect, codePoint_,
                  mode == QIcon::Disabled ? QColor(150, 150, 150) : color_);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override {
        // Colour and scale are part of the key, so one glyph in two colours or at two device pixel
        // ratios gets separate entries; size_ is left out because it does not change the drawing.
        const QString key = QStringLiteral("vd-glyph-%1-%2-%3x%4-%5-%6")
                                .arg(quint32(codePoint_))
                                .arg(color_.rgba())
                                .arg(size.width())
                                .arg(size.height())
                                .arg(int(mode))
                                .arg(scale);
        QPixmap pm;
        if (QPixmapCache::find(key, &pm))
            return pm;
        // The buffer is sized in device pixels but painted in logical ones: 16x16 at scale 2 gives
        // a 32x32 pixmap with ratio 2.
        pm = QPixmap(size * scale);
        pm.setDevicePixelRatio(scale);
        pm.fill(Qt::transparent);
        {
            // The painter is scoped so that it ends before the pixmap is cached and returned.
            QPainter painter(&pm);
            paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        }
        QPixmapCache::insert(key, pm);
        return pm;
    }

    // Any requested size is honoured as is; size_ is reported only as the single available size.
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        return {QSize(size_, size_)};
    }
    QIconEngine* clone() const override { return new GlyphIconEngine(*this); }
    QString key() const override { return QStringLiteral("vd-glyph"); }

private:
    char32_t codePoint_;
    int size_;
    QColor color_;
};

} // namespace

QPixmap pixmap(char32_t codePoint, int size, const QColor& color) {
    // Without a QGuiApplication the ratio falls back to 1.
    const qreal ratio = qGuiApp != nullptr ? qGuiApp->devicePixelRatio() : 1.0;
    QPixmap pm(QSize(size, size) * ratio);
    pm.setDevicePixelRatio(ratio);
    pm.fill(Qt::transparent);
    QPainter painter(&pm);
    drawGlyph(painter, QRect(0, 0, size, size), codePoint, color);
    return pm;
}

QIcon icon(char32_t codePoint, int size, const QColor& color) {
    // QIcon takes ownership of the engine.
    return QIcon(new GlyphIconEngine(codePoint, size, color));
}

} // namespace IconFont
