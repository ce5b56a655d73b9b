/*
 * Builds the light and dark palettes from seed colours and moves the shown palette from one to the
 * other. The palette functions walk the Qt properties of ThemeColors, so a colour takes part in
 * scheme filling and blending only if it is declared as a Q_PROPERTY. A theme change sets the end
 * points, then the animation's progress from 0 to 1 drives blend, and setColors publishes each
 * differing result to the views.
 */
#include "app_theme.h"

#include <QMetaProperty>

namespace {

QColor withAlpha(QColor color, qreal alpha) {
    color.setAlphaF(alpha);
    return color;
}

// Interpolates each channel linearly, alpha included: red 0.2 to 0.6 at t = 0.25 gives 0.3.
QColor mix(const QColor &from, const QColor &to, qreal t) {
    return QColor::fromRgbF(
        from.redF() + (to.redF() - from.redF()) * t, from.greenF() + (to.greenF() - from.greenF()) * t,
        from.blueF() + (to.blueF() - from.blueF()) * t, from.alphaF() + (to.alphaF() - from.alphaF()) * t);
}

// Matches roles to fields by property name, so renaming a property cuts it off from its role. A
// field without a valid role keeps an invalid QColor until the caller sets it.
ThemeColors fromScheme(const MaterialColorScheme &scheme) {
    ThemeColors colors;
    const QMetaObject &meta = ThemeColors::staticMetaObject;
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
        const QMetaProperty property = meta.property(i);
        const QColor role = scheme.role(QString::fromLatin1(property.name()));
        if (role.isValid()) {
            property.writeOnGadget(&colors, role);
        }
    }
    return colors;
}

} // namespace

const QColor AppTheme::kLightSeed = QColor(0x45, 0x5A, 0x64);
const QColor AppTheme::kDarkSeed = QColor(0x78, 0x90, 0x9C);

ThemeColors ThemeColors::light() {
    ThemeColors colors = fromScheme(MaterialColorScheme::fromSeed(AppTheme::kLightSeed, false));
    colors.pageBackground = Qt::white;
    colors.windowBackground = colors.surfaceContainer;
    colors.chromeScrim = withAlpha(Qt::white, 0.8);
    return colors;
}

ThemeColors ThemeColors::dark() {
    ThemeColors colors = fromScheme(MaterialColorScheme::fromSeed(AppTheme::kDarkSeed, true));
    colors.pageBackground = colors.background;
    colors.windowBackground = colors.surfaceContainerLowest;
    // Reads pageBackground, so it must follow that assignment.
    colors.chromeScrim = withAlpha(colors.pageBackground, 0.8);
    return colors;
}

ThemeColors ThemeColors::blend(const ThemeColors &from, const ThemeColors &to, qreal t) {
    ThemeColors colors;
    const QMetaObject &meta = staticMetaObject;
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
        const QMetaProperty property = meta.property(i);
        property.writeOnGadget(&colors, mix(property.readOnGadget(&from).value<QColor>(),
                                            property.readOnGadget(&to).value<QColor>(), t));
    }
    return colors;
}

AppTheme::AppTheme(QObject *parent)
    : QObject(parent)
    , _colors(ThemeColors::light()) {
    _animation.setDuration(kChangeDurationMs);
    _animation.setStartValue(0.0);
    _animation.setEndValue(1.0);
    _animation.setEasingCurve(QEasingCurve::InOutQuad);
    connect(&_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { setColors(ThemeColors::blend(_from, _to, value.toReal())); });
}

void AppTheme::setDark(bool dark, bool animate) {
    if (dark == _dark) {
        return;
    }
    _dark = dark;
    emit darkChanged();
    // Must precede the new end points: start() does nothing on a running animation, and a leftover
    // run would overwrite colours set at once.
    _animation.stop();
    _to = dark ? ThemeColors::dark() : ThemeColors::light();
    if (!animate) {
        setColors(_to);
        return;
    }
    // Starts from what is on screen, so a reversal halfway through a change does not jump.
    _from = _colors;
    _animation.start();
}

int AppTheme::fontSize(qreal nominal) const {
    // For example, 14 becomes 11.9 and rounds to 12.
    return qRound(nominal * kTextScale);
}

void AppTheme::setColors(const ThemeColors &colors) {
    if (colors == _colors) {
        return;
    }
    _colors = colors;
    emit colorsChanged();
}
