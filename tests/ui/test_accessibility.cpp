// Every screen and sheet of both roles as a screen reader meets it, through Qt's accessibility
// interfaces in-process: each interactive control has a name, the role its kind calls for and its
// state (checked, selected, disabled; a slider's range and value), it is in the accessibility
// tree, and Tab reaches it. Each screen prints its census.
#include "devserver_fixture.h"
#include "player_ui_harness.h"
#include "support/task_runner.h"
#include "ui_harness.h"

#include "core/preference_store.h"
#include "data/app_role_store.h"

#include <QAccessible>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaEnum>
#include <QtGui/private/qguiapplication_p.h>
#include <QtGui/qpa/qplatformaccessibility.h>
#include <QtGui/qpa/qplatformintegration.h>

using test_support::runTask;

namespace {

QString roleName(QAccessible::Role role) {
    const char *key = QMetaEnum::fromType<QAccessible::Role>().valueToKey(role);
    return key ? QString::fromLatin1(key) : QString::number(role, 16);
}

// Whether anything reacts to the item's signal: a QML handler counts among its receivers.
struct SignalReceivers : QObject {
    static int of(const QObject *object, const char *signal) {
        return (object->*&SignalReceivers::receivers)(signal);
    }
};

// The roles each kind of control may report, the most specific kind first.
struct Kind {
    const char *className;
    QList<QAccessible::Role> roles;
};

const QList<Kind> &kinds() {
    static const QList<Kind> table = {
        {"QQuickSlider", {QAccessible::Slider}},
        {"QQuickScrollBar", {QAccessible::ScrollBar}},
        {"QQuickComboBox", {QAccessible::ComboBox}},
        {"QQuickSwitch", {QAccessible::CheckBox, QAccessible::Button}},
        // Qt's own role for it: a list item that can be checked.
        {"QQuickSwitchDelegate", {QAccessible::ListItem, QAccessible::CheckBox}},
        {"QQuickCheckBox", {QAccessible::CheckBox}},
        {"QQuickMenuItem", {QAccessible::MenuItem}},
        // A row of a list that does something when pressed, or one that only shows.
        {"QQuickItemDelegate", {QAccessible::ListItem, QAccessible::Button}},
        {"QQuickAbstractButton", {QAccessible::Button, QAccessible::RadioButton, QAccessible::CheckBox}},
        {"QQuickTextInput", {QAccessible::EditableText}},
        {"QQuickTextEdit", {QAccessible::EditableText}},
    };
    return table;
}

const Kind *kindOf(const QQuickItem *item) {
    for (const Kind &kind : kinds()) {
        if (item->inherits(kind.className)) {
            return &kind;
        }
    }
    return nullptr;
}

// Roles that a screen reader offers to operate, whatever the item's type.
bool operable(QAccessible::Role role) {
    switch (role) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::Slider:
    case QAccessible::SpinBox:
    case QAccessible::ScrollBar:
    case QAccessible::MenuItem:
    case QAccessible::PageTab:
    case QAccessible::Link:
        return true;
    default:
        return false;
    }
}

bool editable(const QQuickItem *item) {
    return !(item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit")) ||
           !item->property("readOnly").toBool();
}

// Whether the interface is a child of its parent all the way up to the window.
bool inTree(QAccessibleInterface *iface) {
    for (int depth = 0; iface && depth < 200; ++depth) {
        if (iface->role() == QAccessible::Window) {
            return true;
        }
        QAccessibleInterface *parent = iface->parent();
        if (!parent || parent->indexOfChild(iface) < 0) {
            return false;
        }
        iface = parent;
    }
    return false;
}

void forEachVisible(QQuickItem *item, const std::function<void(QQuickItem *)> &visit) {
    if (!item->isVisible()) {
        return;
    }
    visit(item);
    const QList<QQuickItem *> children = item->childItems();
    for (QQuickItem *child : children) {
        forEachVisible(child, visit);
    }
}

// The interactive controls of one screen, or one sheet, as the accessibility interfaces report
// them; and what is wrong with each.
class Census {
public:
    struct Control {
        QQuickItem *item;
        QString line;
        QStringList faults;
        bool tabStop;
    };

    // The controls under `root` (the window's whole scene when null).
    Census(QString screen, QQuickWindow *window, QQuickItem *root = nullptr)
        : _screen(std::move(screen))
        , _window(window) {
        QQuickItem *scene = window->contentItem();
        forEachVisible(root ? root : scene, [this](QQuickItem *item) { take(item); });
    }

    // Presses Tab from the first control until the focus comes round again; every control that
    // takes the keyboard must have been reached, inside the window. Scroll bars are for the pointer and the
    // screen reader's value interface, as on every desktop.
    void tabAround() {
        _tabbed = true;
        QList<QQuickItem *> stops;
        for (const Control &control : _controls) {
            if (control.tabStop) {
                stops << control.item;
            }
        }
        if (stops.isEmpty()) {
            return;
        }
        stops.first()->forceActiveFocus(Qt::TabFocusReason);
        QSet<QQuickItem *> reached;
        QSet<QQuickItem *> offscreen;
        for (qsizetype i = 0; i < stops.size() * 3 + 10; ++i) {
            QQuickItem *focused = _window->activeFocusItem();
            if (reached.contains(focused) && focused == stops.first()) {
                break;
            }
            reached.insert(focused);
            // The list under it scrolls it into sight.
            const QPointF centre = focused->mapToScene(QPointF(focused->width() / 2, focused->height() / 2));
            if (!QRectF(0, 0, _window->width(), _window->height()).contains(centre)) {
                offscreen.insert(focused);
            }
            QTest::keyClick(_window, Qt::Key_Tab);
        }
        for (Control &control : _controls) {
            if (control.tabStop && !reached.contains(control.item)) {
                control.faults << QStringLiteral("Tab never reaches it");
                ++_unreachable;
            } else if (offscreen.contains(control.item)) {
                control.faults << QStringLiteral("Tab reaches it out of sight");
            }
        }
    }

    int count() const { return int(_controls.size()); }
    int unnamed() const { return _unnamed; }
    bool clean() const {
        return std::none_of(_controls.begin(), _controls.end(),
                            [](const Control &control) { return !control.faults.isEmpty(); });
    }
    const Control *find(const QString &objectName) const {
        for (const Control &control : _controls) {
            if (control.item->objectName() == objectName) {
                return &control;
            }
        }
        return nullptr;
    }

    // Prints the census and returns the faults, one line each.
    QString report() const {
        int faulty = 0;
        QStringList faults;
        for (const Control &control : _controls) {
            qInfo("  %s", qPrintable(control.line));
            if (!control.faults.isEmpty()) {
                ++faulty;
                faults
                    << QStringLiteral("%1: %2 -- %3").arg(_screen, control.line, control.faults.join("; "));
            }
        }
        qInfo("%s: %d controls, unnamed %d, unreachable %s, faulty %d", qPrintable(_screen), count(),
              _unnamed, _tabbed ? qPrintable(QString::number(_unreachable)) : "(not walked)", faulty);
        return faults.join(QLatin1Char('\n'));
    }

private:
    void take(QQuickItem *item) {
        const Kind *kind = kindOf(item);
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(item);
        const QAccessible::Role role = iface ? iface->role() : QAccessible::NoRole;
        // A page takes the focus for its controls, and reports itself a tab of a tab bar.
        const bool control = !item->inherits("QQuickPage") &&
                             ((kind && editable(item)) || operable(role) || item->activeFocusOnTab());
        if (!control) {
            return;
        }
        // A part of a control that is neither in the tree nor on the keyboard's way (the text
        // inside a drop-down) is no control of its own.
        const bool tabStop = item->isEnabled() && item->activeFocusOnTab();
        if (iface && iface->isValid() && !inTree(iface) && !tabStop) {
            return;
        }
        Control entry{item, QString(), {}, false};
        if (!iface || !iface->isValid()) {
            entry.line = QStringLiteral("%1 '%2' (no accessible object)")
                             .arg(QLatin1String(item->metaObject()->className()), item->objectName());
            entry.faults << QStringLiteral("no accessible object");
            ++_unnamed;
            _controls << entry;
            return;
        }
        const QAccessible::State state = iface->state();
        // Qt withholds the name of a password field; a screen reader reads its description.
        const QString name =
            iface->text(state.passwordEdit ? QAccessible::Description : QAccessible::Name).trimmed();
        QStringList flags;
        if (state.disabled) {
            flags << QStringLiteral("disabled");
        }
        if (state.focusable) {
            flags << QStringLiteral("focusable");
        }
        if (state.checkable) {
            flags << (state.checked ? QStringLiteral("checked") : QStringLiteral("unchecked"));
        }
        if (state.selected) {
            flags << QStringLiteral("selected");
        }
        QString value;
        if (QAccessibleValueInterface *range = iface->valueInterface()) {
            const double low = range->minimumValue().toDouble();
            const double high = range->maximumValue().toDouble();
            const double at = range->currentValue().toDouble();
            value = QStringLiteral(" %1 in %2..%3").arg(at).arg(low).arg(high);
            if (!(low < high) || at < low - 1e-9 || at > high + 1e-9) {
                entry.faults << QStringLiteral("range %1..%2 with value %3").arg(low).arg(high).arg(at);
            }
        } else if (role == QAccessible::Slider || role == QAccessible::ScrollBar) {
            entry.faults << QStringLiteral("no value");
        }
        const QString where =
            item->objectName().isEmpty() ? QString() : QStringLiteral(" #") + item->objectName();
        entry.line = QStringLiteral("%1 '%2'%3 [%4]%5")
                         .arg(roleName(role), name, value, flags.join(QLatin1Char(' ')), where);

        if (name.isEmpty()) {
            entry.faults << QStringLiteral("no name");
            ++_unnamed;
        }
        if (kind && !kind->roles.contains(role)) {
            entry.faults
                << QStringLiteral("role %1 for a %2").arg(roleName(role), QLatin1String(kind->className));
        }
        if (!inTree(iface)) {
            entry.faults << QStringLiteral("not in the accessibility tree");
        }
        if (state.disabled != !item->isEnabled()) {
            entry.faults << (item->isEnabled() ? QStringLiteral("reports disabled")
                                               : QStringLiteral("greyed out, reports enabled"));
        }
        // A row, entry or segment marked current (the track that plays, the playlist or language
        // in use, the chosen role).
        QVariant current = item->property("current");
        if (!current.isValid()) {
            current = item->property("selected");
        }
        if (current.isValid() &&
            current.toBool() != bool(state.selected || (state.checkable && state.checked))) {
            entry.faults << (current.toBool() ? QStringLiteral("current, not reported selected")
                                              : QStringLiteral("reports selected"));
        }
        if ((item->inherits("QQuickSwitch") || item->inherits("QQuickSwitchDelegate") ||
             item->inherits("QQuickCheckBox")) &&
            !state.checkable) {
            entry.faults << QStringLiteral("cannot be checked");
        }
        const QVariant checked = item->property("checked");
        if (item->property("checkable").toBool() && checked.toBool() != bool(state.checked)) {
            entry.faults
                << QStringLiteral("checked is %1, reports %2").arg(checked.toBool()).arg(bool(state.checked));
        }
        // What a person presses must be pressable by a screen reader and by the keyboard; a row
        // that does nothing when pressed is only read.
        const bool reacts =
            SignalReceivers::of(item, SIGNAL(clicked())) + SignalReceivers::of(item, SIGNAL(toggled())) > 0;
        const bool pressable = item->inherits("QQuickAbstractButton") && item->isEnabled() && reacts;
        const bool passiveRow = item->inherits("QQuickItemDelegate") && !reacts;
        if (pressable) {
            const QStringList actions =
                iface->actionInterface() ? iface->actionInterface()->actionNames() : QStringList();
            if (!actions.contains(QAccessibleActionInterface::pressAction()) &&
                !actions.contains(QAccessibleActionInterface::toggleAction())) {
                entry.faults << QStringLiteral("no action");
            }
            if (!state.focusable) {
                entry.faults << QStringLiteral("cannot take focus");
            }
        }
        entry.tabStop = item->isEnabled() && !passiveRow && role != QAccessible::ScrollBar &&
                        !item->inherits("QQuickScrollBar");
        _controls << entry;
    }

    QString _screen;
    QQuickWindow *_window;
    QList<Control> _controls;
    int _unnamed = 0;
    int _unreachable = 0;
    bool _tabbed = false;
};

// What a screen reader's bridge was told, as the role and name of the object at that moment.
struct Told {
    QAccessible::Event type;
    QAccessible::Role role;
    QString name;
};
QList<Told> told;

// Only the events that announce, of items on a window: one being destroyed leaves its window
// first, and then tells of being shown, but can no longer be read.
void record(QAccessibleEvent *event) {
    const auto *item = qobject_cast<QQuickItem *>(event->object());
    if ((event->type() != QAccessible::ObjectShow && event->type() != QAccessible::NameChanged) || !item ||
        !item->window()) {
        return;
    }
    QAccessibleInterface *iface = event->accessibleInterface();
    if (iface && iface->isValid()) {
        told << Told{event->type(), iface->role(), iface->text(QAccessible::Name)};
    }
}

// The texts announced as notifications: one shown, or taking a new text while shown.
QStringList announced() {
    QStringList texts;
    for (const Told &event : told) {
        if (event.role == QAccessible::Notification && !event.name.isEmpty() &&
            (texts.isEmpty() || texts.last() != event.name)) {
            texts << event.name;
        }
    }
    return texts;
}

QAccessibleInterface *accessible(QQuickItem *item) {
    return item ? QAccessible::queryAccessibleInterface(item) : nullptr;
}

// The popup (drawer, sheet, menu, dialog) that holds the item.
QQuickItem *popupOf(QQuickItem *item) {
    for (QQuickItem *at = item; at; at = at->parentItem()) {
        if (at->inherits("QQuickPopupItem")) {
            return at;
        }
    }
    return nullptr;
}

} // namespace

class TestAccessibility : public QObject {
    Q_OBJECT

    DevServerProcess _server;

    // Walks a screen or sheet, prints its census and fails on any fault.
    static bool walk(const QString &screen, QQuickWindow *window, QQuickItem *root = nullptr,
                     bool tab = true) {
        Census census(screen, window, root);
        if (tab) {
            census.tabAround();
        }
        const QString faults = census.report();
        if (!faults.isEmpty()) {
            qWarning("%s", qPrintable(faults));
        }
        return census.count() > 0 && faults.isEmpty();
    }

    bool enterController(UiHarness &app) {
        app.servers = runTask(AppServersCatalog::bootstrap(_server.origin()));
        return app.start() &&
               app.signIn(true, QStringLiteral("demo-manager"), QStringLiteral("manager-demo")) &&
               app.waitForItem(QStringLiteral("controllerTrackRow"), 10000);
    }

    // Opens a popup by clicking `opener` and waits until `inside` shows in it, settled.
    static QQuickItem *openPopup(WindowDriver &app, QQuickItem *opener, const QString &inside) {
        app.click(opener);
        QQuickItem *item = app.waitForItem(inside, 10000);
        QTest::qWait(400); // the entrance
        return item ? popupOf(item) : nullptr;
    }

    // Chooses a row of the drawer and waits until the drawer has gone.
    static void chooseInDrawer(WindowDriver &app, const QString &row) {
        QQuickItem *drawer = openPopup(app, app.item(QStringLiteral("menuButton")), row);
        QVERIFY(drawer);
        app.click(app.item(row));
        QVERIFY(waitUntil([&] { return !drawer->isVisible(); }));
    }

    // The control of that name inside a row.
    static QQuickItem *inRow(WindowDriver &app, QQuickItem *row, const QString &objectName) {
        return app.findItem([&](QQuickItem *candidate) {
            return candidate->objectName() == objectName && row && row->isAncestorOf(candidate);
        });
    }

    // The role's drawer, then the language sheet its row opens; both walked, the sheet closed.
    static bool walkDrawerAndLanguageSheet(WindowDriver &app, const QString &role, bool &ok) {
        QQuickItem *drawer =
            openPopup(app, app.item(QStringLiteral("menuButton")), QStringLiteral("drawerLanguage"));
        if (!drawer) {
            return false;
        }
        ok = walk(role + QStringLiteral(" drawer"), app.window, drawer) && ok;
        QQuickItem *sheet =
            openPopup(app, app.item(QStringLiteral("drawerLanguage")), QStringLiteral("languageEntry"));
        if (!sheet) {
            return false;
        }
        ok = walk(role + QStringLiteral(" language sheet"), app.window, sheet) && ok;
        closePopup(app);
        return true;
    }

    static void closePopup(WindowDriver &app) {
        app.pressKey(Qt::Key_Escape);
        QTest::qWait(400);
    }

private slots:
    void initTestCase() {
        // As a screen reader's bridge would: the controls describe themselves from their creation on.
        QGuiApplicationPrivate::platformIntegration()->accessibility()->setActive(true);
        QVERIFY(QAccessible::isActive());
        QAccessible::installUpdateHandler(record);
        QString error;
        QVERIFY2(_server.start(&error), qPrintable(error));
    }

    void cleanupTestCase() { QVERIFY2(_server.stop(), qPrintable(_server.output())); }

    void init() {
        told.clear();
        AppRoleStore::clear();
        PreferenceStore::remove(QStringLiteral("app_locale_code"));
        PreferenceStore::remove(QStringLiteral("app_server_profile_json"));
        runTask(_server.admin(QStringLiteral("/admin/reset")));
    }

    void loginScreenAndItsSheets() {
        UiHarness app;
        QVERIFY(app.start());
        QVERIFY(app.waitForItem(QStringLiteral("signInButton")));
        bool ok = walk(QStringLiteral("login"), app.window);
        for (const QString &menu : {QStringLiteral("serverMenu"), QStringLiteral("languageMenu")}) {
            app.click(app.item(menu.chopped(4) + QStringLiteral("Button")));
            QVERIFY(waitUntil([&] {
                return app.findItem([](QQuickItem *item) { return item->inherits("QQuickMenuItem"); });
            }));
            QTest::qWait(400);
            QQuickItem *entry =
                app.findItem([](QQuickItem *item) { return item->inherits("QQuickMenuItem"); });
            ok = walk(QStringLiteral("login ") + menu, app.window, popupOf(entry), false) && ok;
            closePopup(app);
        }
        app.click(app.item(QStringLiteral("feedbackButton")));
        QQuickItem *submit = app.waitForItem(QStringLiteral("feedbackSubmit"));
        QVERIFY(submit);
        QTest::qWait(400);
        ok = walk(QStringLiteral("feedback sheet"), app.window, popupOf(submit)) && ok;
        QVERIFY(ok);
    }

    void playerScreenDrawerAndSheets() {
        PlayerUiHarness app;
        QVERIFY(app.start());
        QVERIFY(app.waitForItem(QStringLiteral("playerMainView")));
        bool ok = walk(QStringLiteral("player main view"), app.window);

        QVERIFY(walkDrawerAndLanguageSheet(app, QStringLiteral("player"), ok));

        QQuickItem *info =
            inRow(app, app.row(QStringLiteral("Espresso Steps")), QStringLiteral("trackInfoButton"));
        QQuickItem *sheet = openPopup(app, info, QStringLiteral("trackInfoTitle"));
        QVERIFY(sheet);
        ok = walk(QStringLiteral("player track information sheet"), app.window, sheet) && ok;
        QVERIFY(ok);
    }

    void playerBootError() {
        PlayerUiHarness app;
        app.repository.failures.emplace(
            "init", ApiException(ApiException::Kind::BadResponse, QStringLiteral("failed"), "GET",
                                 QUrl(QStringLiteral("http://127.0.0.1:9/api/app/init")),
                                 ApiResponse{503, {}, QJsonObject{{"message", "Down for maintenance."}}}));
        QVERIFY(app.start());
        QVERIFY(app.waitForItem(QStringLiteral("bootErrorText")));
        QVERIFY(walk(QStringLiteral("player boot error"), app.window));
    }

    void controllerMainViewDrawerAndSheets() {
        UiHarness app;
        QVERIFY(enterController(app));
        bool ok = walk(QStringLiteral("controller main view"), app.window);
        // The rows further down, the track that is not ready yet among them.
        QQuickItem *list = app.item(QStringLiteral("controllerList"));
        QVERIFY(QMetaObject::invokeMethod(list, "positionViewAtEnd"));
        QTest::qWait(100);
        ok = walk(QStringLiteral("controller main view, end of the list"), app.window, nullptr, false) && ok;
        QVERIFY(QMetaObject::invokeMethod(list, "positionViewAtBeginning"));
        QTest::qWait(100);

        QVERIFY(walkDrawerAndLanguageSheet(app, QStringLiteral("controller"), ok));

        QQuickItem *info =
            inRow(app, app.item(QStringLiteral("controllerTrackRow")), QStringLiteral("trackInfoButton"));
        QQuickItem *sheet = openPopup(app, info, QStringLiteral("previewTransport"));
        QVERIFY(sheet);
        ok = walk(QStringLiteral("controller track preview sheet"), app.window, sheet) && ok;
        closePopup(app);

        openPopup(app, app.item(QStringLiteral("menuButton")), QStringLiteral("drawerAddPlaylist"));
        sheet = openPopup(app, app.item(QStringLiteral("drawerAddPlaylist")),
                          QStringLiteral("playlistSaveButton"));
        QVERIFY(sheet);
        ok = walk(QStringLiteral("controller new playlist sheet"), app.window, sheet) && ok;
        closePopup(app);
        QVERIFY(ok);
    }

    void controllerBrowsePageAndItsSheets() {
        UiHarness app;
        QVERIFY(enterController(app));
        chooseInDrawer(app, QStringLiteral("drawerPlaylist"));
        QVERIFY(app.waitForItem(QStringLiteral("browseTrackRow"), 10000));
        bool ok = walk(QStringLiteral("controller browse page"), app.window);

        QQuickItem *sheet = openPopup(app, app.item(QStringLiteral("editPlaylistButton")),
                                      QStringLiteral("playlistDeleteButton"));
        QVERIFY(sheet);
        ok = walk(QStringLiteral("controller edit playlist sheet"), app.window, sheet) && ok;
        closePopup(app);

        sheet = openPopup(app, app.item(QStringLiteral("addMusicButton")), QStringLiteral("addMusicSearch"));
        QVERIFY(sheet);
        app.typeInto(QStringLiteral("addMusicSearch"), QStringLiteral("a"));
        QVERIFY(app.waitForItem(QStringLiteral("addMusicResult"), 10000));
        ok = walk(QStringLiteral("controller add music sheet"), app.window, sheet) && ok;
        closePopup(app);
        QVERIFY(ok);
    }

    void controllerSettings() {
        UiHarness app;
        QVERIFY(enterController(app));
        chooseInDrawer(app, QStringLiteral("drawerSettings"));
        QVERIFY(app.waitForItem(QStringLiteral("accountRow"), 10000));
        bool ok = walk(QStringLiteral("controller settings"), app.window);
        QQuickItem *sheet = openPopup(app, app.item(QStringLiteral("ownPasswordButton")),
                                      QStringLiteral("passwordSaveButton"));
        QVERIFY(sheet);
        ok = walk(QStringLiteral("controller password sheet"), app.window, sheet) && ok;
        QVERIFY(ok);
    }

    void controllerLoadError() {
        UiHarness app;
        app.servers = runTask(AppServersCatalog::bootstrap(_server.origin()));
        QVERIFY(app.start());
        runTask(_server.admin(QStringLiteral("/admin/faults/fail"),
                              QJsonObject{{"path", "/api/app/init"}, {"count", 1}, {"status", 503}}));
        QVERIFY(app.signIn(true, QStringLiteral("demo-manager"), QStringLiteral("manager-demo")));
        QVERIFY(app.waitForItem(QStringLiteral("controllerErrorText"), 10000));
        QVERIFY(walk(QStringLiteral("controller load error"), app.window));
    }

    // A snack message is a notification: the bridge is told as it shows, and again as the next
    // message takes its place.
    void snackMessagesAreAnnounced() {
        PlayerUiHarness app;
        QVERIFY(app.start());
        app.shell.snacks()->show(QStringLiteral("The venue's player is offline."));
        app.shell.snacks()->show(QStringLiteral("Could not load the playlist."));
        QVERIFY2(waitUntil([] { return !announced().isEmpty(); }), "no notification was announced");
        app.shell.snacks()->dismiss();

        QTRY_COMPARE(announced(), (QStringList{QStringLiteral("The venue's player is offline."),
                                               QStringLiteral("Could not load the playlist.")}));
    }

    // The indicator of the venue's last report says what its colour or pill shows.
    void theOnlineIndicatorSaysWhatItShows_data() {
        QTest::addColumn<int>("ageSeconds");
        QTest::addColumn<QString>("indicator");
        QTest::addColumn<QString>("name");
        QTest::newRow("green dot") << 5 << "onlineDot"
                                   << "Online";
        QTest::newRow("yellow dot") << 45 << "onlineDot"
                                    << "Online, with a delay";
        QTest::newRow("pill") << 590 << "offlinePill"
                              << "10m";
    }

    void theOnlineIndicatorSaysWhatItShows() {
        QFETCH(int, ageSeconds);
        QFETCH(QString, indicator);
        QFETCH(QString, name);
        AppRoleStore::write(QStringLiteral("controller"));
        UiHarness app(QStringLiteral("token"));
        LoopbackVenue().serveFrom(app.server);
        const QJsonObject state{
            {"current_playlist_id", 11},
            {"is_playing", true},
            {"volume", 0.5},
            {"updated_at", QDateTime::currentDateTimeUtc().addSecs(-ageSeconds).toString(Qt::ISODateWithMs)}};
        app.server.on("GET", QStringLiteral("/api/player/remote-state"),
                      LoopbackHttpServer::Reply{200, QJsonDocument(QJsonObject{{"state", state}}).toJson()});
        QVERIFY(app.start());

        QAccessibleInterface *iface = accessible(app.waitForItem(indicator, 10000));
        QVERIFY2(iface, "the indicator has no accessible object");
        QCOMPARE(iface->role(), QAccessible::StaticText);
        QCOMPARE(iface->text(QAccessible::Name), name);
        QVERIFY(inTree(iface));
    }

    // The drawer's rows act on Enter, Space and a screen reader's press; the keyboard goes into
    // the drawer as it opens, on into the sheet a row opens, and back to the menu button.
    void drawerRowsActFromTheKeyboard_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("Enter") << int(Qt::Key_Enter);
        QTest::newRow("Space") << int(Qt::Key_Space);
        QTest::newRow("press action") << 0;
    }

    void drawerRowsActFromTheKeyboard() {
        QFETCH(int, key);
        AppRoleStore::write(QStringLiteral("controller"));
        UiHarness app(QStringLiteral("token"));
        LoopbackVenue().serveFrom(app.server);
        QVERIFY(app.start());
        QVERIFY(app.waitForItem(QStringLiteral("controllerTrackRow"), 10000));
        QQuickItem *menu = app.item(QStringLiteral("menuButton"));
        menu->forceActiveFocus(Qt::TabFocusReason);

        app.pressKey(Qt::Key_Space);
        QQuickItem *drawer = popupOf(app.waitForItem(QStringLiteral("drawerLanguage")));
        QVERIFY(drawer);
        QTRY_COMPARE(app.window->activeFocusItem(), app.item(QStringLiteral("drawerHome")));
        QQuickItem *row = app.item(QStringLiteral("drawerLanguage"));
        for (int i = 0; i < 20 && app.window->activeFocusItem() != row; ++i) {
            app.pressKey(Qt::Key_Tab);
        }
        QCOMPARE(app.window->activeFocusItem(), row);

        if (key) {
            app.pressKey(Qt::Key(key));
        } else {
            accessible(row)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        }
        QQuickItem *entry = app.waitForItem(QStringLiteral("languageEntry"));
        QVERIFY2(entry, "the language sheet did not open");
        QVERIFY(waitUntil([&] { return !drawer->isVisible(); }));
        QTRY_VERIFY(popupOf(entry)->isAncestorOf(app.window->activeFocusItem()));

        app.pressKey(Qt::Key_Escape);
        QTRY_COMPARE(app.window->activeFocusItem(), menu);
    }

    // A full page from the drawer takes the keyboard, and gives it back to the menu button.
    void pagesFromTheDrawerTakeTheKeyboard_data() {
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("back");
        QTest::newRow("settings") << "drawerSettings"
                                  << "settingsBackButton";
        QTest::newRow("a playlist") << "drawerPlaylist"
                                    << "browseBackButton";
    }

    void pagesFromTheDrawerTakeTheKeyboard() {
        QFETCH(QString, row);
        QFETCH(QString, back);
        AppRoleStore::write(QStringLiteral("controller"));
        UiHarness app(QStringLiteral("token"));
        LoopbackVenue().serveFrom(app.server);
        QVERIFY(app.start());
        QVERIFY(app.waitForItem(QStringLiteral("controllerTrackRow"), 10000));
        QQuickItem *menu = app.item(QStringLiteral("menuButton"));
        menu->forceActiveFocus(Qt::TabFocusReason);

        chooseInDrawer(app, row);
        QQuickItem *backButton = app.waitForItem(back, 10000);
        QVERIFY(backButton);
        QTRY_COMPARE(app.window->activeFocusItem(), backButton);

        app.pressKey(Qt::Key_Space);
        QTRY_COMPARE(app.window->activeFocusItem(), menu);
    }
};

QTEST_MAIN(TestAccessibility)
#include "test_accessibility.moc"
