/*
 * Turns an image id into pixels from the app's resources. requestImage() checks the id, picks the
 * SVG or the WebP path by the file suffix, and both paths ask targetSize() how large the result is
 * to be. A failure is logged and comes back as a null image.
 */
#include "asset_image_provider.h"

#include "core/app_debug.h"

#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QSvgRenderer>

#include <webp/decode.h>

namespace {

// With both sides given, the picture is fitted inside them: 100 x 50 asked for at 40 x 40 becomes
// 40 x 20.
QSize targetSize(const QSize &natural, const QSize &requested) {
    const int width = requested.width();
    const int height = requested.height();
    if (width > 0 && height > 0) {
        return natural.scaled(requested, Qt::KeepAspectRatio);
    }
    // A width or a height alone keeps the aspect ratio.
    if (width > 0) {
        // A 100 x 50 picture asked for at width 40 becomes 40 x 20. qMax keeps a zero natural
        // width from dividing by zero.
        return QSize(width, natural.height() * width / qMax(1, natural.width()));
    }
    if (height > 0) {
        return QSize(natural.width() * height / qMax(1, natural.height()), height);
    }
    // Neither side is above zero, as when a view sets no source size.
    return natural;
}

QImage drawSvg(const QString &path, const QSize &requestedSize) {
    QSvgRenderer renderer(path);
    QImage image(targetSize(renderer.defaultSize(), requestedSize), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    return image;
}

// Decoded straight at the size shown: libwebp scales while it decodes.
QImage decodeWebp(const QString &path, const QSize &requestedSize) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return QImage();
    }
    const QByteArray data = file.readAll();
    const auto *bytes = reinterpret_cast<const uint8_t *>(data.constData());
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config) ||
        WebPGetFeatures(bytes, size_t(data.size()), &config.input) != VP8_STATUS_OK) {
        return QImage();
    }
    const QSize natural(config.input.width, config.input.height);
    const QSize size = targetSize(natural, requestedSize);
    // A very flat picture can round down to a height of 0, which has no pixels to decode into.
    if (size.isEmpty()) {
        return QImage();
    }
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    config.options.use_scaling = size != natural;
    config.options.scaled_width = size.width();
    config.options.scaled_height = size.height();
    // The byte order of a premultiplied ARGB32 pixel in memory.
    config.output.colorspace = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? MODE_bgrA : MODE_Argb;
    // libwebp writes straight into the image's own pixels, so the buffer, its stride and its size
    // must describe `image` exactly.
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = image.bits();
    config.output.u.RGBA.stride = int(image.bytesPerLine());
    config.output.u.RGBA.size = size_t(image.sizeInBytes());
    const bool decoded = WebPDecode(bytes, size_t(data.size()), &config) == VP8_STATUS_OK;
    // Releases only what the decoder allocated itself; the pixels stay with the image.
    WebPFreeDecBuffer(&config.output);
    return decoded ? image : QImage();
}

} // namespace

AssetImageProvider::AssetImageProvider()
    : QQuickImageProvider(QQuickImageProvider::Image) {}

QImage AssetImageProvider::requestImage(const QString &id, QSize *size, const QSize &requestedSize) {
    // The id is a path below assets/; nothing outside it is served.
    const QString path = QStringLiteral(":/assets/") + id;
    if (id.contains(QLatin1String("..")) || !QFileInfo::exists(path)) {
        AppDebug::log(QStringLiteral("⚠️ no such asset · %1").arg(id));
        return QImage();
    }
    const QString suffix = QFileInfo(id).suffix().toLower();
    // Every suffix but svg goes to the WebP decoder, which rejects data of another format.
    const QImage image =
        suffix == QLatin1String("svg") ? drawSvg(path, requestedSize) : decodeWebp(path, requestedSize);
    if (image.isNull()) {
        AppDebug::log(QStringLiteral("⚠️ asset not readable · %1").arg(id));
    }
    if (size) {
        *size = image.size();
    }
    return image;
}
