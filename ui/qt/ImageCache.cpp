#include "ui/qt/ImageCache.h"

#include "ui/ResourceManager.h"

#include <QHash>
#include <QPixmap>
#include <QSvgRenderer>
#include <list>
#include <memory>

namespace quorix {

namespace {

struct CachedImage {
    QPixmap pixmap;
    std::shared_ptr<QSvgRenderer> svg;
    bool missing = false;
};

QHash<QString, CachedImage>& Cache() {
    static QHash<QString, CachedImage> cache;
    return cache;
}

// An SVG drawn again and again at one size (a device picture behind LED buttons that repaint
// with every light frame) is rendered once into a pixmap of that size: drawing the pixmap
// costs a copy, rendering the SVG every path of the picture. The newest first; the oldest go
// when they hold more than kRenderBytes.
struct SvgRender {
    QString path;
    QSize size;
    QPixmap pixmap;
};
constexpr qint64 kRenderBytes = 8 << 20;

std::list<SvgRender>& Renders() {
    static std::list<SvgRender> renders;
    return renders;
}

qint64 BytesOf(const QPixmap& p) { return qint64(p.width()) * p.height() * 4; }

const QPixmap& RenderedSvg(const QString& path, QSvgRenderer& svg, const QRect& rect, qreal ratio) {
    const QSize size = (QSizeF(rect.size()) * ratio).toSize();
    auto& renders = Renders();
    for (auto it = renders.begin(); it != renders.end(); ++it)
        if (it->size == size && it->path == path) {
            renders.splice(renders.begin(), renders, it);
            return renders.front().pixmap;
        }
    QPixmap pixmap(size);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    {
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        svg.render(&p, QRectF(QPointF(0, 0), QSizeF(rect.size())));
    }
    renders.push_front({path, size, pixmap});
    qint64 bytes = 0;
    for (auto it = renders.begin(); it != renders.end();) {
        bytes += BytesOf(it->pixmap);
        if (bytes > kRenderBytes && it != renders.begin()) it = renders.erase(it);
        else ++it;
    }
    return renders.front().pixmap;
}

// "file='a.png' corner='2,2,2,2'" → a.png; a plain name stays as it is.
std::string FileOf(const std::string& image) {
    size_t at = image.find("file=");
    if (at == std::string::npos) return image;
    size_t start = at + 5;
    if (start >= image.size()) return {};
    char quote = image[start];
    if (quote != '\'' && quote != '"') return {};
    size_t end = image.find(quote, start + 1);
    return end == std::string::npos ? std::string() : image.substr(start + 1, end - start - 1);
}

}  // namespace

bool DrawSkinImage(QPainter& painter, const std::string& image, const QRect& rect) {
    if (image.empty()) return false;
    QString path = QString::fromStdString(CResourceManager::GetInstance().ResolvePath(FileOf(image)));
    auto& cache = Cache();
    auto it = cache.find(path);
    if (it == cache.end()) {
        CachedImage entry;
        if (path.endsWith(".svg", Qt::CaseInsensitive)) {
            auto svg = std::make_shared<QSvgRenderer>(path);
            if (svg->isValid()) entry.svg = svg;
            else entry.missing = true;
        } else {
            entry.pixmap = QPixmap(path);
            entry.missing = entry.pixmap.isNull();
        }
        it = cache.insert(path, entry);
    }
    if (it->missing) return false;
    if (rect.isEmpty()) return true;
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // Widgets paint with a translation only; anything else is drawn from the SVG itself.
    if (it->svg && painter.worldTransform().type() <= QTransform::TxTranslate)
        painter.drawPixmap(rect.topLeft(), RenderedSvg(path, *it->svg, rect, ratio));
    else if (it->svg) it->svg->render(&painter, QRectF(rect));
    else painter.drawPixmap(rect, it->pixmap);
    return true;
}

void ClearImageCache() {
    Cache().clear();
    Renders().clear();
}

}  // namespace quorix
