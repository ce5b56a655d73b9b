/*
 * Carries one complete set of theme colours as a copyable value that both C++ and QML can read.
 * The static factory turns a seed and a light or dark flag into a filled set, after which a colour
 * is reached directly as a field, as a property in a binding, or by a name chosen at run time
 * through the lookup method. The property list and the field list mirror each other, so a new role
 * needs an entry in both, besides a value from the factory. Nothing here signals a change: whoever
 * holds a scheme replaces the whole value and announces that.
 */
#pragma once

#include <QColor>
#include <QMetaType>
#include <QStringView>

// The Material 3 colour roles derived from one seed colour: the tonal spot variant (the
// Material default) with the 2021 role rules at standard contrast. Each role is also a
// property of the same name, so views can read `scheme.surfaceContainerHighest`.
struct MaterialColorScheme {
    // Gives this plain struct a meta-object, so its properties are readable from QML without it
    // being a QObject. The macro leaves the access level private, which is why an explicit public
    // section has to come before the fields.
    Q_GADGET
    Q_PROPERTY(QColor primary MEMBER primary CONSTANT)
    Q_PROPERTY(QColor onPrimary MEMBER onPrimary CONSTANT)
    Q_PROPERTY(QColor primaryContainer MEMBER primaryContainer CONSTANT)
    Q_PROPERTY(QColor onPrimaryContainer MEMBER onPrimaryContainer CONSTANT)
    Q_PROPERTY(QColor secondary MEMBER secondary CONSTANT)
    Q_PROPERTY(QColor onSecondary MEMBER onSecondary CONSTANT)
    Q_PROPERTY(QColor secondaryContainer MEMBER secondaryContainer CONSTANT)
    Q_PROPERTY(QColor onSecondaryContainer MEMBER onSecondaryContainer CONSTANT)
    Q_PROPERTY(QColor tertiary MEMBER tertiary CONSTANT)
    Q_PROPERTY(QColor onTertiary MEMBER onTertiary CONSTANT)
    Q_PROPERTY(QColor tertiaryContainer MEMBER tertiaryContainer CONSTANT)
    Q_PROPERTY(QColor onTertiaryContainer MEMBER onTertiaryContainer CONSTANT)
    Q_PROPERTY(QColor error MEMBER error CONSTANT)
    Q_PROPERTY(QColor onError MEMBER onError CONSTANT)
    Q_PROPERTY(QColor errorContainer MEMBER errorContainer CONSTANT)
    Q_PROPERTY(QColor onErrorContainer MEMBER onErrorContainer CONSTANT)
    Q_PROPERTY(QColor background MEMBER background CONSTANT)
    Q_PROPERTY(QColor onBackground MEMBER onBackground CONSTANT)
    Q_PROPERTY(QColor surface MEMBER surface CONSTANT)
    Q_PROPERTY(QColor onSurface MEMBER onSurface CONSTANT)
    Q_PROPERTY(QColor surfaceVariant MEMBER surfaceVariant CONSTANT)
    Q_PROPERTY(QColor onSurfaceVariant MEMBER onSurfaceVariant CONSTANT)
    Q_PROPERTY(QColor surfaceDim MEMBER surfaceDim CONSTANT)
    Q_PROPERTY(QColor surfaceBright MEMBER surfaceBright CONSTANT)
    Q_PROPERTY(QColor surfaceContainerLowest MEMBER surfaceContainerLowest CONSTANT)
    Q_PROPERTY(QColor surfaceContainerLow MEMBER surfaceContainerLow CONSTANT)
    Q_PROPERTY(QColor surfaceContainer MEMBER surfaceContainer CONSTANT)
    Q_PROPERTY(QColor surfaceContainerHigh MEMBER surfaceContainerHigh CONSTANT)
    Q_PROPERTY(QColor surfaceContainerHighest MEMBER surfaceContainerHighest CONSTANT)
    Q_PROPERTY(QColor outline MEMBER outline CONSTANT)
    Q_PROPERTY(QColor outlineVariant MEMBER outlineVariant CONSTANT)
    Q_PROPERTY(QColor shadow MEMBER shadow CONSTANT)
    Q_PROPERTY(QColor scrim MEMBER scrim CONSTANT)
    Q_PROPERTY(QColor surfaceTint MEMBER surfaceTint CONSTANT)
    Q_PROPERTY(QColor inverseSurface MEMBER inverseSurface CONSTANT)
    Q_PROPERTY(QColor inverseOnSurface MEMBER inverseOnSurface CONSTANT)
    Q_PROPERTY(QColor inversePrimary MEMBER inversePrimary CONSTANT)
    Q_PROPERTY(QColor primaryFixed MEMBER primaryFixed CONSTANT)
    Q_PROPERTY(QColor primaryFixedDim MEMBER primaryFixedDim CONSTANT)
    Q_PROPERTY(QColor onPrimaryFixed MEMBER onPrimaryFixed CONSTANT)
    Q_PROPERTY(QColor onPrimaryFixedVariant MEMBER onPrimaryFixedVariant CONSTANT)
    Q_PROPERTY(QColor secondaryFixed MEMBER secondaryFixed CONSTANT)
    Q_PROPERTY(QColor secondaryFixedDim MEMBER secondaryFixedDim CONSTANT)
    Q_PROPERTY(QColor onSecondaryFixed MEMBER onSecondaryFixed CONSTANT)
    Q_PROPERTY(QColor onSecondaryFixedVariant MEMBER onSecondaryFixedVariant CONSTANT)
    Q_PROPERTY(QColor tertiaryFixed MEMBER tertiaryFixed CONSTANT)
    Q_PROPERTY(QColor tertiaryFixedDim MEMBER tertiaryFixedDim CONSTANT)
    Q_PROPERTY(QColor onTertiaryFixed MEMBER onTertiaryFixed CONSTANT)
    Q_PROPERTY(QColor onTertiaryFixedVariant MEMBER onTertiaryFixedVariant CONSTANT)

public:
    // A default-constructed scheme holds invalid colours throughout, since QColor starts out
    // invalid. An "on" role is the content colour for the role it names: text on primaryContainer
    // takes onPrimaryContainer, not onPrimary.
    QColor primary, onPrimary, primaryContainer, onPrimaryContainer;
    QColor secondary, onSecondary, secondaryContainer, onSecondaryContainer;
    QColor tertiary, onTertiary, tertiaryContainer, onTertiaryContainer;
    QColor error, onError, errorContainer, onErrorContainer;
    QColor background, onBackground;
    QColor surface, onSurface, surfaceVariant, onSurfaceVariant;
    QColor surfaceDim, surfaceBright;
    // These five steps are ordered by emphasis, not by lightness: in a light scheme the highest is
    // the darkest of them, in a dark scheme the lightest.
    QColor surfaceContainerLowest, surfaceContainerLow, surfaceContainer, surfaceContainerHigh,
        surfaceContainerHighest;
    QColor outline, outlineVariant, shadow, scrim, surfaceTint;
    QColor inverseSurface, inverseOnSurface, inversePrimary;
    // Fixed roles keep the same tones in light and dark schemes, unlike the container roles above.
    QColor primaryFixed, primaryFixedDim, onPrimaryFixed, onPrimaryFixedVariant;
    QColor secondaryFixed, secondaryFixedDim, onSecondaryFixed, onSecondaryFixedVariant;
    QColor tertiaryFixed, tertiaryFixedDim, onTertiaryFixed, onTertiaryFixedVariant;

    // The seed's alpha is ignored; every role is opaque.
    static MaterialColorScheme fromSeed(QColor seed, bool dark);

    // The role of that lowerCamelCase name; an invalid colour for a name that is no role.
    QColor role(QStringView name) const;

    // Compares every field, so a role added later is included without editing this line. QColor
    // equality also looks at the colour spec, so an HSV and an RGB form of one shade count as
    // different.
    friend bool operator==(const MaterialColorScheme &, const MaterialColorScheme &) = default;
};

// Lets a scheme travel inside a QVariant; it has to stay at global scope, after the complete type.
Q_DECLARE_METATYPE(MaterialColorScheme)
