#pragma once

#include <QString>

// Qt Quick draws through OpenGL on Linux. On a box without a graphics driver (no DRM render node:
// a virtual machine, a mini PC on its firmware frame buffer), that OpenGL is Mesa's software
// rasterizer, and Qt Quick's own software renderer costs far less: it repaints only what changed,
// and the rasterizer's shader compiler (tens of MB, CPU for every frame) never loads.
// Call after the application object exists and before the first window. A backend chosen through
// QT_QUICK_BACKEND or QSG_RHI_BACKEND is left alone. Returns what it chose, for the log.
QString chooseRenderingBackend(const QString &driFolder = QStringLiteral("/dev/dri"));

// Whether `driFolder` offers a render node of a graphics driver (renderD128, ...).
bool hasRenderNode(const QString &driFolder);
