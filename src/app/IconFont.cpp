/*
 * Draws glyphs of an icon font bundled in the application's resources. The font is registered on
 * the first call of family(). font() sizes it, pixmap() paints one code point centred on a
 * transparent square at the application's pixel ratio, and icon() pairs that with a grey copy for
 * the disabled state.
 */
#include "app/IconFont.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QPainter>

// Resources of a static library are only linked in when something refers to them.
static void initAppResources() {
    Q_INIT_RESOURCE(vestrel_app);
}

namespace IconFont {

QString family() {
    // Registered once per process; when registration fails, the family list is empty and an empty
    // name is returned on every call.
    static const QString loaded = [] {
        initAppResources();
        const int id =
            QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/fontawesome-webfont.ttf"));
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

QPixmap pixmap(char32_t codePoint, int size, const QColor& color) {
    const qreal ratio = qGuiApp != nullptr ? qGuiApp->devicePixelRatio() : 1.0;
    // The buffer has device pixels but is drawn in logical units; e.g. size 32 at ratio 2 gives a
    // 64x64 buffer, with the glyph at 28 pixels (32 * 7 / 8).
    QPixmap pm(QSize(size, size) * ratio);
    pm.setDevicePixelRatio(ratio);
    pm.fill(Qt::transparent);
    QPainter painter(&pm);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font(size * 7 / 8));
    painter.setPen(color);
    const char32_t text[] = {codePoint};
    painter.drawText(QRect(0, 0, size, size), Qt::AlignCenter, QString::fromUcs4(text, 1));
    return pm;
}

QIcon icon(char32_t codePoint, int size, const QColor& color) {
    QIcon result;
    result.addPixmap(pixmap(codePoint, size, color), QIcon::Normal);
    result.addPixmap(pixmap(codePoint, size, QColor(150, 150, 150)), QIcon::Disabled);
    return result;
}

} // namespace IconFont
