#pragma once

#include "material_color_scheme.h"

#include <QColor>
#include <QObject>
#include <QVariantAnimation>
#include <QtQml/qqmlregistration.h>

// Every colour a view may use: the roles of the Material colour scheme under their usual
// names, and three colours of the app's own frame.
struct ThemeColors {
    Q_GADGET
    QML_VALUE_TYPE(themeColors)
    Q_PROPERTY(QColor primary MEMBER primary)
    Q_PROPERTY(QColor onPrimary MEMBER onPrimary)
    Q_PROPERTY(QColor primaryContainer MEMBER primaryContainer)
    Q_PROPERTY(QColor onPrimaryContainer MEMBER onPrimaryContainer)
    Q_PROPERTY(QColor secondary MEMBER secondary)
    Q_PROPERTY(QColor onSecondary MEMBER onSecondary)
    Q_PROPERTY(QColor secondaryContainer MEMBER secondaryContainer)
    Q_PROPERTY(QColor onSecondaryContainer MEMBER onSecondaryContainer)
    Q_PROPERTY(QColor tertiary MEMBER tertiary)
    Q_PROPERTY(QColor onTertiary MEMBER onTertiary)
    Q_PROPERTY(QColor tertiaryContainer MEMBER tertiaryContainer)
    Q_PROPERTY(QColor onTertiaryContainer MEMBER onTertiaryContainer)
    Q_PROPERTY(QColor error MEMBER error)
    Q_PROPERTY(QColor onError MEMBER onError)
    Q_PROPERTY(QColor errorContainer MEMBER errorContainer)
    Q_PROPERTY(QColor onErrorContainer MEMBER onErrorContainer)
    Q_PROPERTY(QColor background MEMBER background)
    Q_PROPERTY(QColor onBackground MEMBER onBackground)
    Q_PROPERTY(QColor surface MEMBER surface)
    Q_PROPERTY(QColor onSurface MEMBER onSurface)
    Q_PROPERTY(QColor surfaceVariant MEMBER surfaceVariant)
    Q_PROPERTY(QColor onSurfaceVariant MEMBER onSurfaceVariant)
    Q_PROPERTY(QColor surfaceDim MEMBER surfaceDim)
    Q_PROPERTY(QColor surfaceBright MEMBER surfaceBright)
    Q_PROPERTY(QColor surfaceContainerLowest MEMBER surfaceContainerLowest)
    Q_PROPERTY(QColor surfaceContainerLow MEMBER surfaceContainerLow)
    Q_PROPERTY(QColor surfaceContainer MEMBER surfaceContainer)
    Q_PROPERTY(QColor surfaceContainerHigh MEMBER surfaceContainerHigh)
    Q_PROPERTY(QColor surfaceContainerHighest MEMBER surfaceContainerHighest)
    Q_PROPERTY(QColor outline MEMBER outline)
    Q_PROPERTY(QColor outlineVariant MEMBER outlineVariant)
    Q_PROPERTY(QColor shadow MEMBER shadow)
    Q_PROPERTY(QColor scrim MEMBER scrim)
    Q_PROPERTY(QColor surfaceTint MEMBER surfaceTint)
    Q_PROPERTY(QColor inverseSurface MEMBER inverseSurface)
    Q_PROPERTY(QColor inverseOnSurface MEMBER inverseOnSurface)
    Q_PROPERTY(QColor inversePrimary MEMBER inversePrimary)
    Q_PROPERTY(QColor primaryFixed MEMBER primaryFixed)
    Q_PROPERTY(QColor primaryFixedDim MEMBER primaryFixedDim)
    Q_PROPERTY(QColor onPrimaryFixed MEMBER onPrimaryFixed)
    Q_PROPERTY(QColor onPrimaryFixedVariant MEMBER onPrimaryFixedVariant)
    Q_PROPERTY(QColor secondaryFixed MEMBER secondaryFixed)
    Q_PROPERTY(QColor secondaryFixedDim MEMBER secondaryFixedDim)
    Q_PROPERTY(QColor onSecondaryFixed MEMBER onSecondaryFixed)
    Q_PROPERTY(QColor onSecondaryFixedVariant MEMBER onSecondaryFixedVariant)
    Q_PROPERTY(QColor tertiaryFixed MEMBER tertiaryFixed)
    Q_PROPERTY(QColor tertiaryFixedDim MEMBER tertiaryFixedDim)
    Q_PROPERTY(QColor onTertiaryFixed MEMBER onTertiaryFixed)
    Q_PROPERTY(QColor onTertiaryFixedVariant MEMBER onTertiaryFixedVariant)
    Q_PROPERTY(QColor pageBackground MEMBER pageBackground)
    Q_PROPERTY(QColor windowBackground MEMBER windowBackground)
    Q_PROPERTY(QColor chromeScrim MEMBER chromeScrim)

public:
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
    // Behind the content column: white in the light theme, the scheme's background in the dark one.
    QColor pageBackground;
    // The window around the content column.
    QColor windowBackground;
    // Background of the translucent top bars and of the pinned player bar.
    QColor chromeScrim;

    static ThemeColors light();
    static ThemeColors dark();
    // Each colour `t` of the way from `from` to `to`.
    static ThemeColors blend(const ThemeColors &from, const ThemeColors &to, qreal t);

    bool operator==(const ThemeColors &) const = default;
};

// The colours in use and the animated move between the light and the dark theme.
class AppTheme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The theme belongs to the app shell")
    Q_PROPERTY(ThemeColors colors READ colors NOTIFY colorsChanged)
    Q_PROPERTY(bool dark READ dark NOTIFY darkChanged)
    Q_PROPERTY(qreal textScale READ textScale CONSTANT)

public:
    static constexpr int kChangeDurationMs = 200;
    // Every text is drawn at this share of its nominal size, whatever the system sets.
    static constexpr qreal kTextScale = 0.85;
    static const QColor kLightSeed;
    static const QColor kDarkSeed;

    explicit AppTheme(QObject *parent = nullptr);

    const ThemeColors &colors() const { return _colors; }
    bool dark() const { return _dark; }
    qreal textScale() const { return kTextScale; }

    // Moves to the light or the dark theme over 200 ms (at once when `animate` is false).
    void setDark(bool dark, bool animate = true);

    // A nominal font size in logical pixels, scaled by the fixed text scale.
    Q_INVOKABLE int fontSize(qreal nominal) const;

signals:
    void colorsChanged();
    void darkChanged();

private:
    void setColors(const ThemeColors &colors);

    bool _dark = false;
    ThemeColors _colors;
    ThemeColors _from;
    ThemeColors _to;
    QVariantAnimation _animation;
};
