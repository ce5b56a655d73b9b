#include "accessible_quick_item.h"

#include <QtQuick/private/qaccessiblequickitem_p.h>
#include <QtQuick/private/qquickitem_p.h>

namespace {

// Qt's own interface of an item, with the item's enabled flag in its state.
class AccessibleQuickItem final : public QAccessibleQuickItem {
public:
    explicit AccessibleQuickItem(QQuickItem *quickItem)
        : QAccessibleQuickItem(quickItem) {
        // The bridge hears of the change, as of any other change of state.
        QObject::connect(quickItem, &QQuickItem::enabledChanged, quickItem, [quickItem] {
            QAccessible::State changed;
            changed.disabled = true;
            QAccessibleStateChangeEvent event(quickItem, changed);
            QAccessible::updateAccessibility(&event);
        });
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleQuickItem::state();
        if (!item()->isEnabled()) {
            state.disabled = true;
            state.focusable = false;
        }
        return state;
    }
};

// Consulted before Qt Quick's own factory, which it stands in for on the same items.
QAccessibleInterface *createInterface(const QString &className, QObject *object) {
    if (className != QLatin1String("QQuickItem")) {
        return nullptr;
    }
    auto *item = qobject_cast<QQuickItem *>(object);
    if (!item || !QQuickItemPrivate::get(item)->isAccessible) {
        return nullptr;
    }
    return new AccessibleQuickItem(item);
}

} // namespace

void installAccessibleQuickItems() {
    static const bool installed = [] {
        QAccessible::installFactory(createInterface);
        return true;
    }();
    Q_UNUSED(installed);
}
