#pragma once

#include <QString>

// Values fixed when the app is built (CMake cache variables of the same names).
QString defaultServerOrigin();
QString defaultRealtimeHost();
// The project's version (CMake's project version).
QString appVersion();
