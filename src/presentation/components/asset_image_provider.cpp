#include "asset_image_provider.h"

#include "core/app_debug.h"

#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QSvgRenderer>

namespace {

QSize targetSize(const QSize &natural, const QSize &requested) {
    if (!requested.isValid() || requested.isEmpty()) {
        return natural;
    }
    // A requested width or height of 0 keeps the aspect ratio.
    QSize scaled = natural;
    if (requested.width() > 0 && requested.height() > 0) {
        return natural.scaled(requested, Qt::KeepAspectRatio);
    }
    if (requested.width() > 0) {
        scaled = QSize(requested.width(), natural.height() * requested.width() / qMax(1, natural.width()));
    } else if (requested.height() > 0) {
        scaled = QSize(natural.width() * requested.height() / qMax(1, natural.height()), requested.height());
    }
    return scaled;
}

} // namespace

AssetImageProvider::AssetImageProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

QImage AssetImageProvider::requestImage(const QString &id, QSize *size, const QSize &requestedSize) {
    // The id is a path below assets/; nothing outside it is served.
    const QString path = QStringLiteral(":/assets/") + id;
    if (id.contains(QLatin1String("..")) || !QFileInfo::exists(path)) {
        AppDebug::log(QStringLiteral("⚠️ no such asset · %1").arg(id));
        return QImage();
    }
    QImage image;
    const QString suffix = QFileInfo(id).suffix().toLower();
    if (suffix == QLatin1String("svg")) {
        QSvgRenderer renderer(path);
        image = QImage(targetSize(renderer.defaultSize(), requestedSize), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        renderer.render(&painter);
    } else {
        QImageReader reader(path, suffix.toLatin1());
        const QSize natural = reader.size();
        if (natural.isValid()) {
            reader.setScaledSize(targetSize(natural, requestedSize));
        }
        image = reader.read();
    }
    if (size) {
        *size = image.size();
    }
    return image;
}
