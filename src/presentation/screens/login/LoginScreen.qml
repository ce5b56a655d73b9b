import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Orvanta

// The sign-in: server menu, brand, language menu; role, login name, password; feedback.
Page {
    id: screen

    required property LoginScreenState screenState
    readonly property themeColors colors: OrvantaApp.theme.colors

    background: Rectangle { color: screen.colors.pageBackground }

    // The menus and the feedback sheet are made from their files on first use, so that their
    // types are not compiled before the screen's first frame.
    function openMenu(loader, file, button) {
        if (!loader.item) {
            loader.setSource(Qt.resolvedUrl(file), { screenState: screen.screenState, y: button.height });
        }
        loader.item.open();
    }

    header: ToolBar {
        implicitHeight: 64
        leftPadding: 8
        rightPadding: 8
        background: Rectangle { color: screen.colors.surface }

        RowLayout {
            anchors.fill: parent
            spacing: 8

            IconButton {
                id: serverButton
                objectName: "serverButton"
                iconSource: "image://assets/icons/settings.svg"
                tooltip: "Server"
                Accessible.name: qsTrId("loginServerMenu")
                onClicked: screen.openMenu(serverMenu, "ServerMenu.qml", serverButton)

                Loader {
                    id: serverMenu
                }
            }

            BrandMark {
                Layout.leftMargin: 8
                Layout.maximumWidth: implicitWidth
                Layout.fillWidth: true
            }

            Item {
                Layout.fillWidth: true
            }

            IconButton {
                id: languageButton
                objectName: "languageButton"
                iconSource: "image://assets/icons/language.svg"
                tooltip: qsTrId("languageMenu")
                onClicked: screen.openMenu(languageMenu, "LanguageMenu.qml", languageButton)

                Loader {
                    id: languageMenu
                }
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 0

        ScrollView {
            id: scroll
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: availableWidth
            ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
            ScrollBar.vertical: ListScrollBar {
                parent: scroll
                x: scroll.mirrored ? 0 : scroll.width - width
                y: scroll.topPadding
                height: scroll.availableHeight
                Accessible.name: qsTrId("actionSignIn")
            }

            ColumnLayout {
                width: scroll.availableWidth
                spacing: 0

                SegmentedButton {
                    objectName: "roleSelector"
                    Layout.fillWidth: true
                    enabled: !screen.screenState.busy
                    segments: [
                        { icon: "image://assets/icons/speaker.svg", text: qsTrId("loginModePlayer") },
                        { icon: "image://assets/icons/tune.svg", text: qsTrId("loginModeController") }
                    ]
                    currentIndex: screen.screenState.role === LoginScreenState.Controller ? 1 : 0
                    onActivated: index => screen.screenState.role = index === 1 ? LoginScreenState.Controller
                                                                          : LoginScreenState.Player
                }

                FormTextField {
                    id: loginField
                    objectName: "loginField"
                    Layout.fillWidth: true
                    Layout.topMargin: 20
                    label: qsTrId("fieldLogin")
                    inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                    onTextEdited: text => screen.screenState.login = text
                    onAccepted: passwordField.editor.forceActiveFocus()
                }

                FormTextField {
                    id: passwordField
                    objectName: "passwordField"
                    Layout.fillWidth: true
                    Layout.topMargin: 12
                    label: qsTrId("fieldPassword")
                    password: true
                    onTextEdited: text => screen.screenState.password = text
                    onAccepted: screen.screenState.submit()
                }

                FilledButton {
                    objectName: "signInButton"
                    Layout.fillWidth: true
                    Layout.topMargin: 20
                    text: qsTrId("actionSignIn")
                    busy: screen.screenState.busy
                    enabled: !screen.screenState.busy
                    onClicked: screen.screenState.submit()
                }

                Label {
                    objectName: "loginError"
                    visible: screen.screenState.hasError
                    Layout.fillWidth: true
                    Layout.topMargin: 16
                    text: screen.screenState.error
                    textFormat: Text.PlainText
                    color: screen.colors.error
                    wrapMode: Text.Wrap
                }
            }
        }

        Button {
            objectName: "feedbackButton"
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 12
            flat: true
            text: qsTrId("feedbackOpen")
            font.capitalization: Font.MixedCase
            icon.source: "image://assets/icons/mail.svg"
            icon.color: screen.colors.primary
            Material.foreground: screen.colors.primary
            onClicked: screen.screenState.openFeedbackSheet()
        }
    }

    Loader {
        id: feedbackSheet

        readonly property FeedbackFormState form: screen.screenState.feedbackForm

        function follow() {
            if (form) {
                setSource(Qt.resolvedUrl("FeedbackSheet.qml"), { form: form });
            } else {
                source = "";
            }
        }

        onFormChanged: follow()
        Component.onCompleted: follow()
        onLoaded: item.open()

        Connections {
            target: feedbackSheet.item
            function onClosed() { screen.screenState.closeFeedbackSheet() }
        }
    }
}
