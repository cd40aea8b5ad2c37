pragma ComponentBehavior: Bound
import QtQuick
import Casoru.Ui
import Casoru.Widgets
import Casoru.Features

// "AI Settings": who answers the user's AI chats, and everything around
// that choice. The sections of this screen sit in named places below
// (creditsCard, buyCreditsCard, byoUsageCard, providerChooser,
// providerForm, myComputerBlock, voiceSection, sharedWithMeSection,
// shareYourAiSection, hfSection); each one binds to `st`, the one state
// every section shares.
DashboardScaffold {
    id: page
    property var route
    readonly property alias screenState: st
    objectName: "AiProviderScreen"
    title: "AI Settings"
    currentRoute: "/dashboard/settings"

    AiProviderScreenState {
        id: st
        autoOpen: true
    }

    component Line: Text {
        width: parent ? parent.width : 0
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: Ko.text
        font.family: Ko.bodyFont
        font.pixelSize: 14
    }

    // A named place for a section: takes no room while it holds nothing.
    component Slot: Column {
        width: parent ? parent.width : 0
        spacing: 12
        visible: children.length > 0
    }

    component RoleHeader: Item {
        id: role
        property string icon: ""
        property string heading: ""
        property string detail: ""
        width: parent ? parent.width : 0
        implicitHeight: Math.max(36, roleTexts.implicitHeight)
        Rectangle {
            id: roleBadge
            width: 36
            height: 36
            radius: 10
            color: Ko.alpha(Ko.primary, 0.12)
            MaterialIcon {
                anchors.centerIn: parent
                name: role.icon
                size: 20
                color: Ko.primary
            }
        }
        Column {
            id: roleTexts
            anchors.left: roleBadge.right
            anchors.leftMargin: 12
            anchors.right: parent.right
            anchors.verticalCenter: roleBadge.verticalCenter
            spacing: 2
            Line {
                objectName: "roleTitle"
                text: role.heading
                font.family: Ko.headingFont
                font.pixelSize: 20
                font.weight: Font.ExtraBold
            }
            Line {
                text: role.detail
                color: Ko.textMuted
                font.pixelSize: 13
            }
        }
    }

    component Step: Item {
        id: step
        property int number: 1
        property string heading: ""
        property string detail: ""
        width: parent ? parent.width : 0
        implicitHeight: Math.max(26, stepTexts.implicitHeight)
        Rectangle {
            id: circle
            width: 26
            height: 26
            radius: 13
            color: Ko.primary
            Text {
                anchors.centerIn: parent
                text: step.number
                textFormat: Text.PlainText
                color: Ko.onPrimary
                font.family: Ko.bodyFont
                font.pixelSize: 13
                font.weight: Font.Bold
            }
        }
        Column {
            id: stepTexts
            anchors.left: circle.right
            anchors.leftMargin: 12
            anchors.right: parent.right
            spacing: 2
            Line {
                objectName: "stepTitle"
                text: step.heading
                font.weight: Font.Bold
            }
            Line {
                text: step.detail
                color: Ko.textMuted
                font.pixelSize: 13
            }
        }
    }

    body: Item {
        CasoruSpinner {
            objectName: "aiSettingsSpinner"
            anchors.centerIn: parent
            visible: st.loading
            size: 32
        }
        Text {
            objectName: "aiSettingsError"
            anchors.centerIn: parent
            width: Math.min(parent.width - 48, 520)
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            visible: !st.loading && st.loadError !== ""
            text: st.loadError
            textFormat: Text.PlainText
            color: Ko.danger
            font.family: Ko.bodyFont
            font.pixelSize: 15
        }

        Flickable {
            id: scroller
            objectName: "aiSettingsForm"
            anchors.fill: parent
            visible: !st.loading && st.loadError === ""
            contentHeight: form.implicitHeight + 32
            boundsBehavior: Flickable.StopAtBounds
            clip: true

            Column {
                id: form
                x: 16
                y: 16
                width: Math.min(scroller.width - 32, 760)
                spacing: 16

                KoSurface {
                    id: explainer
                    objectName: "howItWorksCard"
                    visible: st.explainerShown
                    width: parent.width
                    fill: Ko.alpha(Ko.primary, 0.06)
                    borderColor: Ko.alpha(Ko.primary, 0.25)
                    Column {
                        width: explainer.width - 2 * explainer.padding
                        spacing: 14
                        Item {
                            width: parent.width
                            height: 40
                            MaterialIcon {
                                id: bulb
                                anchors.verticalCenter: parent.verticalCenter
                                name: "lightbulb"
                                size: 22
                                color: Ko.primary
                            }
                            Text {
                                anchors.left: bulb.right
                                anchors.leftMargin: 10
                                anchors.right: dismiss.left
                                anchors.verticalCenter: parent.verticalCenter
                                text: "How this works"
                                textFormat: Text.PlainText
                                color: Ko.text
                                font.family: Ko.headingFont
                                font.pixelSize: 16
                                font.weight: Font.Bold
                            }
                            CasoruIconButton {
                                id: dismiss
                                objectName: "dismissExplainer"
                                anchors.right: parent.right
                                anchors.verticalCenter: parent.verticalCenter
                                icon: "assets/icons/ui/close.svg"
                                tooltip: "Dismiss"
                                action: function () { st.dismissExplainer() }
                            }
                        }
                        Step {
                            number: 1
                            heading: "Pick your AI"
                            detail: "Use the free CaSORU managed AI, bring your own cloud API key (OpenAI, Claude, Gemini, …), or run AI on your own machine — Ollama or LM Studio under “My Computer”."
                        }
                        Step {
                            number: 2
                            heading: "Use it yourself"
                            detail: "Your chats, voice control and device assistant all run on whichever AI you picked — switch any time."
                        }
                        Step {
                            number: 3
                            heading: "Share it (optional)"
                            detail: "Offer your AI to your other accounts and devices, or to specific people, from “Share your AI” at the bottom. They use it — your key is never shown."
                        }
                    }
                }

                ProviderHealthView {
                    objectName: "providerHealth"
                    width: parent.width
                }

                Slot { id: creditsCard; objectName: "creditsCard" }
                Slot { id: buyCreditsCard; objectName: "buyCreditsCard" }
                Slot { id: byoUsageCard; objectName: "byoUsageCard" }

                RoleHeader {
                    objectName: "aiClientHeader"
                    icon: "chat_bubble"
                    heading: "AI client"
                    detail: "Pick the AI that answers your chats"
                }

                Column {
                    objectName: "chooseYourAi"
                    width: parent.width
                    spacing: 8
                    Text {
                        text: "Choose your AI".toUpperCase()
                        textFormat: Text.PlainText
                        leftPadding: 4
                        font.family: Ko.bodyFont
                        font.pixelSize: 11
                        font.weight: Font.Bold
                        font.letterSpacing: 0.5
                        color: Ko.textMuted
                    }
                    Slot { id: providerChooser; objectName: "providerChooser" }
                }

                KoSurface {
                    id: fallbackCard
                    objectName: "fallbackOrderCard"
                    width: parent.width
                    action: function () { st.openFallbackOrder() }
                    Item {
                        width: fallbackCard.width - 2 * fallbackCard.padding
                        height: Math.max(40, fallbackTexts.implicitHeight)
                        CasoruIcon {
                            id: fallbackIcon
                            anchors.verticalCenter: parent.verticalCenter
                            source: "assets/icons/ui/swap.svg"
                            size: 22
                            color: Ko.primary
                        }
                        Column {
                            id: fallbackTexts
                            anchors.left: fallbackIcon.right
                            anchors.leftMargin: 14
                            anchors.right: fallbackChevron.left
                            anchors.rightMargin: 8
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 2
                            Line {
                                text: "Fallback order"
                                font.pixelSize: 15
                                font.weight: Font.Bold
                            }
                            Line {
                                text: "If your AI is offline, automatically try the next — ending with CaSORU AI"
                                color: Ko.textMuted
                                font.pixelSize: 13
                            }
                        }
                        CasoruIcon {
                            id: fallbackChevron
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            source: "assets/icons/ui/chevron_right.svg"
                            size: 20
                            color: Ko.textMuted
                        }
                    }
                }

                Column {
                    objectName: "providerSettings"
                    width: parent.width
                    spacing: 8
                    Text {
                        objectName: "providerSettingsTitle"
                        text: (st.selectedProviderName + " settings").toUpperCase()
                        textFormat: Text.PlainText
                        leftPadding: 4
                        font.family: Ko.bodyFont
                        font.pixelSize: 11
                        font.weight: Font.Bold
                        font.letterSpacing: 0.5
                        color: Ko.textMuted
                    }
                    Slot {
                        id: providerForm
                        objectName: "providerForm"
                        Slot {
                            id: myComputerBlock
                            objectName: "myComputerBlock"
                            visible: st.selectedProviderId === "local" && children.length > 0
                            MyComputerBlock { screenState: st }
                        }
                    }
                }

                AiSettingsCollapsibleCard {
                    objectName: "voiceCard"
                    title: "Voice (speech & talk-back)"
                    icon: "assets/icons/ui/mic_filled.svg"
                    open: st.voiceCardOpen
                    onToggled: (open) => st.voiceCardOpen = open
                    Slot { id: voiceSection; objectName: "voiceSection" }
                }

                AiSettingsCollapsibleCard {
                    objectName: "sharedCard"
                    title: "Shared AI providers"
                    icon: "assets/icons/ui/group.svg"
                    open: st.sharedCardOpen
                    onToggled: (open) => st.sharedCardOpen = open
                    Slot { id: sharedWithMeSection; objectName: "sharedWithMeSection" }
                    RoleHeader {
                        objectName: "aiProviderHeader"
                        icon: "dns"
                        heading: "AI provider"
                        detail: "Offer your AI to other people and your other devices"
                    }
                    Slot { id: shareYourAiSection; objectName: "shareYourAiSection" }
                }

                AiSettingsCollapsibleCard {
                    objectName: "hubCard"
                    title: "Hugging Face / custom model"
                    icon: "assets/icons/ui/science.svg"
                    open: st.hubCardOpen
                    onToggled: (open) => st.hubCardOpen = open
                    Slot { id: hfSection; objectName: "hfSection" }
                }
            }
        }
    }
}
