#include "ui/qt/ImageCache.h"

#include "ui/ResourceManager.h"

#include <QHash>
#include <QPixmap>
#include <QSvgRenderer>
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
    if (it->svg) it->svg->render(&painter, QRectF(rect));
    else painter.drawPixmap(rect, it->pixmap);
    return true;
}

void ClearImageCache() { Cache().clear(); }

}  // namespace quorix
