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
                onClicked: {
                    serverMenuLoader.active = true;
                    serverMenuLoader.item.open();
                }

                // Made on first use: building the items early costs start-up time.
                Loader {
                    id: serverMenuLoader
                    active: false
                    sourceComponent: Component {
                        Menu {
                            id: serverMenu
                            objectName: "serverMenu"
                            Material.elevation: OrvantaApp.softwareRendering ? 0 : 8
                            y: serverButton.height

                            Repeater {
                                model: screen.screenState.serverNames

                                MenuItem {
                                    required property string modelData
                                    required property int index
                                    height: 48
                                    text: modelData
                                    readonly property bool current: index === screen.screenState.currentServerIndex
                                    checkable: true
                                    checked: current
                                    // The state decides what is checked, not the click.
                                    onToggled: checked = Qt.binding(() => current)
                                    onTriggered: screen.screenState.chooseServer(index)
                                }
                            }
                        }
                    }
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
                onClicked: {
                    languageMenuLoader.active = true;
                    languageMenuLoader.item.open();
                }

                // Made on first use: building the items early costs start-up time.
                Loader {
                    id: languageMenuLoader
                    active: false
                    sourceComponent: Component {
                        Menu {
                            id: languageMenu
                            objectName: "languageMenu"
                            Material.elevation: OrvantaApp.softwareRendering ? 0 : 8
                            y: languageButton.height

                            Repeater {
                                model: screen.screenState.languageCodes

                                MenuItem {
                                    required property string modelData
                                    height: 48
                                    text: qsTrId(screen.screenState.localeLabelId(modelData))
                                    onTriggered: OrvantaApp._setLocale(modelData)
                                }
                            }
                        }
                    }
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
        active: screen.screenState.feedbackForm !== null
        sourceComponent: FeedbackSheet {
            form: screen.screenState.feedbackForm
            onClosed: screen.screenState.closeFeedbackSheet()
            Component.onCompleted: open()
        }
    }
}
