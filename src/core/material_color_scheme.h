#pragma once

// TEMPORARY STAND-IN: replaced by the real tonal-palette generator from the theme branch.
// It knows only the two seeds the app uses and answers with their reference values.

#include <QColor>
#include <QStringView>

struct MaterialColorScheme {
    QColor primary, onPrimary, primaryContainer, onPrimaryContainer;
    QColor secondary, onSecondary, secondaryContainer, onSecondaryContainer;
    QColor tertiary, onTertiary, tertiaryContainer, onTertiaryContainer;
    QColor error, onError, errorContainer, onErrorContainer;
    QColor background, onBackground, surface, onSurface;
    QColor surfaceVariant, onSurfaceVariant, surfaceDim, surfaceBright;
    QColor surfaceContainerLowest, surfaceContainerLow, surfaceContainer, surfaceContainerHigh;
    QColor surfaceContainerHighest, outline, outlineVariant, shadow;
    QColor scrim, surfaceTint, inverseSurface, inverseOnSurface;
    QColor inversePrimary, primaryFixed, primaryFixedDim, onPrimaryFixed;
    QColor onPrimaryFixedVariant, secondaryFixed, secondaryFixedDim, onSecondaryFixed;
    QColor onSecondaryFixedVariant, tertiaryFixed, tertiaryFixedDim, onTertiaryFixed;
    QColor onTertiaryFixedVariant;

    static MaterialColorScheme fromSeed(QColor seed, bool dark);
    // The colour of a role by its name ("surfaceContainerHighest"); an invalid colour for an unknown name.
    QColor role(QStringView name) const;
};
