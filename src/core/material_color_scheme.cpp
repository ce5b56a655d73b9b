// TEMPORARY STAND-IN, see the header.
#include "material_color_scheme.h"

#include <array>
#include <iterator>

namespace {

// Ties the text name of a role to the member that holds its colour. The member pointer lets
// fromSeed write and role() read the field through the same entry, so the two cannot disagree
// about which name belongs to which field.
struct RoleField {
    const char16_t *name;
    QColor MaterialColorScheme::*field;
};

// The position of an entry here is also its index in kLight and kDark, so a role must be added,
// removed or moved in all three tables at once. A scheme field without an entry would stay an
// invalid colour after fromSeed and could not be found by role(). For example, "surface" stands at
// index 18, which gives 0xF6FAFD in kLight and 0x0F1417 in kDark.
constexpr RoleField kRoles[] = {
    {u"primary", &MaterialColorScheme::primary},
    {u"onPrimary", &MaterialColorScheme::onPrimary},
    {u"primaryContainer", &MaterialColorScheme::primaryContainer},
    {u"onPrimaryContainer", &MaterialColorScheme::onPrimaryContainer},
    {u"secondary", &MaterialColorScheme::secondary},
    {u"onSecondary", &MaterialColorScheme::onSecondary},
    {u"secondaryContainer", &MaterialColorScheme::secondaryContainer},
    {u"onSecondaryContainer", &MaterialColorScheme::onSecondaryContainer},
    {u"tertiary", &MaterialColorScheme::tertiary},
    {u"onTertiary", &MaterialColorScheme::onTertiary},
    {u"tertiaryContainer", &MaterialColorScheme::tertiaryContainer},
    {u"onTertiaryContainer", &MaterialColorScheme::onTertiaryContainer},
    {u"error", &MaterialColorScheme::error},
    {u"onError", &MaterialColorScheme::onError},
    {u"errorContainer", &MaterialColorScheme::errorContainer},
    {u"onErrorContainer", &MaterialColorScheme::onErrorContainer},
    {u"background", &MaterialColorScheme::background},
    {u"onBackground", &MaterialColorScheme::onBackground},
    {u"surface", &MaterialColorScheme::surface},
    {u"onSurface", &MaterialColorScheme::onSurface},
    {u"surfaceVariant", &MaterialColorScheme::surfaceVariant},
    {u"onSurfaceVariant", &MaterialColorScheme::onSurfaceVariant},
    {u"surfaceDim", &MaterialColorScheme::surfaceDim},
    {u"surfaceBright", &MaterialColorScheme::surfaceBright},
    {u"surfaceContainerLowest", &MaterialColorScheme::surfaceContainerLowest},
    {u"surfaceContainerLow", &MaterialColorScheme::surfaceContainerLow},
    {u"surfaceContainer", &MaterialColorScheme::surfaceContainer},
    {u"surfaceContainerHigh", &MaterialColorScheme::surfaceContainerHigh},
    {u"surfaceContainerHighest", &MaterialColorScheme::surfaceContainerHighest},
    {u"outline", &MaterialColorScheme::outline},
    {u"outlineVariant", &MaterialColorScheme::outlineVariant},
    {u"shadow", &MaterialColorScheme::shadow},
    {u"scrim", &MaterialColorScheme::scrim},
    {u"surfaceTint", &MaterialColorScheme::surfaceTint},
    {u"inverseSurface", &MaterialColorScheme::inverseSurface},
    {u"inverseOnSurface", &MaterialColorScheme::inverseOnSurface},
    {u"inversePrimary", &MaterialColorScheme::inversePrimary},
    {u"primaryFixed", &MaterialColorScheme::primaryFixed},
    {u"primaryFixedDim", &MaterialColorScheme::primaryFixedDim},
    {u"onPrimaryFixed", &MaterialColorScheme::onPrimaryFixed},
    {u"onPrimaryFixedVariant", &MaterialColorScheme::onPrimaryFixedVariant},
    {u"secondaryFixed", &MaterialColorScheme::secondaryFixed},
    {u"secondaryFixedDim", &MaterialColorScheme::secondaryFixedDim},
    {u"onSecondaryFixed", &MaterialColorScheme::onSecondaryFixed},
    {u"onSecondaryFixedVariant", &MaterialColorScheme::onSecondaryFixedVariant},
    {u"tertiaryFixed", &MaterialColorScheme::tertiaryFixed},
    {u"tertiaryFixedDim", &MaterialColorScheme::tertiaryFixedDim},
    {u"onTertiaryFixed", &MaterialColorScheme::onTertiaryFixed},
    {u"onTertiaryFixedVariant", &MaterialColorScheme::onTertiaryFixedVariant},
};

// Sized by kRoles, so a surplus value does not compile. A missing one does: the rest of the array
// is filled with zeros, and the last roles would silently turn black.
constexpr std::array<QRgb, std::size(kRoles)> kLight = {
    0x106681, 0xFFFFFF, 0xBCE9FF, 0x004D63, 0x4D616B, 0xFFFFFF, 0xD0E6F2, 0x354A53, 0x5C5B7D, 0xFFFFFF,
    0xE2DFFF, 0x454364, 0xBA1A1A, 0xFFFFFF, 0xFFDAD6, 0x93000A, 0xF6FAFD, 0x171C1F, 0xF6FAFD, 0x171C1F,
    0xDCE4E9, 0x40484C, 0xD6DBDE, 0xF6FAFD, 0xFFFFFF, 0xF0F4F8, 0xEAEEF2, 0xE4E9EC, 0xDFE3E6, 0x70787D,
    0xC0C8CD, 0x000000, 0x000000, 0x106681, 0x2C3134, 0xEDF1F5, 0x8AD0EF, 0xBCE9FF, 0x8AD0EF, 0x001F2A,
    0x004D63, 0xD0E6F2, 0xB4CAD5, 0x081E27, 0x354A53, 0xE2DFFF, 0xC5C2EA, 0x191836, 0x454364,
};

// Same order as kLight. Index 36, inversePrimary, shows how the two tables mirror each other: it
// holds 0x106681 here, the light primary, and 0x8AD0EF there, the dark primary. The primary and
// secondary "Fixed" entries, indexes 37 to 44, are equal in both tables.
constexpr std::array<QRgb, std::size(kRoles)> kDark = {
    0x8AD0EF, 0x003545, 0x004D63, 0xBCE9FF, 0xB4CAD5, 0x1E333C, 0x354A53, 0xD0E6F2, 0xC5C2EA, 0x2E2D4D,
    0x454364, 0xE3DFFF, 0xFFB4AB, 0x690005, 0x93000A, 0xFFDAD6, 0x0F1417, 0xDFE3E6, 0x0F1417, 0xDFE3E6,
    0x40484C, 0xC0C8CD, 0x0F1417, 0x353A3D, 0x0A0F11, 0x171C1F, 0x1B2023, 0x262B2D, 0x303538, 0x8A9297,
    0x40484C, 0x000000, 0x000000, 0x8AD0EF, 0xDFE3E6, 0x2C3134, 0x106681, 0xBCE9FF, 0x8AD0EF, 0x001F2A,
    0x004D63, 0xD0E6F2, 0xB4CAD5, 0x081E27, 0x354A53, 0xE3DFFF, 0xC5C2EA, 0x191836, 0x454364,
};

} // namespace

// Chooses one table by `dark` and copies it into a new scheme, so each call returns an independent
// value.
MaterialColorScheme MaterialColorScheme::fromSeed(QColor, bool dark) {
    const auto &values = dark ? kDark : kLight;
    MaterialColorScheme scheme;
    for (std::size_t i = 0; i < std::size(kRoles); ++i) {
        // The table values carry no alpha byte. QColor::fromRgb ignores alpha and makes the colour
        // opaque, whereas fromRgba would make each of them fully transparent.
        scheme.*kRoles[i].field = QColor::fromRgb(values[i]);
    }
    return scheme;
}

// Walks kRoles until a name matches exactly, case included: "surfaceTint" is found, "SurfaceTint"
// is not. Callers can tell an unknown name by isValid(), since fromSeed gives each listed role a
// valid colour.
QColor MaterialColorScheme::role(QStringView name) const {
    for (const RoleField &role : kRoles) {
        if (name == QStringView(role.name)) {
            return this->*role.field;
        }
    }
    return QColor();
}
