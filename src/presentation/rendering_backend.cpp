/*
 * Settles Qt Quick's graphics API from environment variables, the current API and the render nodes
 * in a folder, and returns a description of the outcome.
 */
#include "rendering_backend.h"

#include <QDir>
#include <QQuickWindow>

bool hasRenderNode(const QString &driFolder) {
    // Device nodes are not regular files, so QDir::System is what lets them match. A missing
    // folder gives an empty list and counts as no render node.
    return !QDir(driFolder).entryList({QStringLiteral("renderD*")}, QDir::System | QDir::Files).isEmpty();
}

QString chooseRenderingBackend(const QString &driFolder) {
    if (qEnvironmentVariableIsSet("QT_QUICK_BACKEND") || qEnvironmentVariableIsSet("QSG_RHI_BACKEND")) {
        return QStringLiteral("as set in the environment");
    }
    // Probing OpenGL itself would load the very rasterizer this avoids.
    const bool softwareOpenGl =
        qEnvironmentVariableIntValue("LIBGL_ALWAYS_SOFTWARE") != 0 || !hasRenderNode(driFolder);
    if (QQuickWindow::graphicsApi() == QSGRendererInterface::OpenGL && softwareOpenGl) {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        return QStringLiteral("software (no graphics driver for OpenGL)");
    }
    return QStringLiteral("the platform's default");
}
