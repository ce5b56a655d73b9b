#pragma once

#include <QQuickImageProvider>

// Serves the app's own images as image://assets/<path below assets/>, for example
// image://assets/icons/mail.svg, at the size asked for. Views could load qrc:/assets/...
// directly, but Qt 6.4 then asks every image-format plugin what it supports, loading all of them
// (tiff, jpeg, mng, ...) on the first picture. Here the icons (SVG) are drawn by QtSvg and the logo
// (WebP) is decoded by libwebp, with no image-format plugin: the sign-in screen shows both in its
// first frame.
class AssetImageProvider final : public QQuickImageProvider {
public:
    AssetImageProvider();

    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;
};
