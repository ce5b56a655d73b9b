#pragma once

#include <QQuickImageProvider>

// Serves the app's own images as image://assets/<path below assets/>, for example
// image://assets/icons/mail.svg. Views could load qrc:/assets/... directly, but Qt 6.4 then
// asks every image-format plugin what it supports, loading all of them (tiff, jpeg, mng, ...)
// on the first picture; here SVG is drawn by QtSvg and anything else read with the one format
// its suffix names.
class AssetImageProvider final : public QQuickImageProvider {
public:
    AssetImageProvider();

    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;
};
