pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Zevurar
import Zevurar.DevSetup

// The dev setup section inside one panel: the header with "Last checked", the project filter
// and the re-check button, the filter's hint, then the tools by category as cards.
Rectangle {
    id: section

    required property DevSetupController controller
    readonly property real gridWidth: width - 40

    objectName: "dev_setup_section"
    implicitHeight: content.implicitHeight + 40
    radius: Theme.radiusL
    color: AppColors.surface
    border.color: AppColors.border

    Column {
        id: content
        x: 20
        y: 20
        width: section.gridWidth
        spacing: Theme.spacingXxl

        Column {
            width: parent.width
            spacing: Theme.spacingM

            RowLayout {
                width: parent.width
                spacing: Theme.spacingL

                Text {
                    textFormat: Text.PlainText
                    objectName: "dev_setup_last_checked"
                    Layout.fillWidth: true
                    text: section.controller.lastCheckedText
                    color: AppColors.textSecondary
                    font.pixelSize: Theme.fontSizeXs
                    font.weight: Font.DemiBold
                    // Beside the filter and re-check buttons in a narrow window the time
                    // goes onto a second line rather than being cut.
                    wrapMode: Text.Wrap
                }
                ProjectFilterButton {
                    visible: section.controller.hasProjects
                    controller: section.controller
                }
                ZButton {
                    objectName: "dev_setup_recheck"
                    kind: ZButton.Outlined
                    implicitHeight: 36
                    iconGlyph: Icons.refresh
                    text: L10n.local_tool_check_refresh_action
                    enabled: section.controller.recheckEnabled
                    onClicked: section.controller.recheck()
                }
            }
            Text {
                textFormat: Text.PlainText
                objectName: "dev_setup_filter_hint"
                visible: section.controller.filterActive
                width: parent.width
                text: section.controller.filterHint
                color: AppColors.textSecondary
                font.pixelSize: Theme.fontSizeS
                elide: Text.ElideRight
            }
        }

        Repeater {
            model: section.controller.sections
            delegate: Column {
                id: category

                required property string title
                required property string accessibilityId
                required property RowListModel tools
                readonly property var metrics: section.controller.gridMetrics(section.gridWidth)

                width: content.width
                spacing: Theme.spacingL

                Text {
                    textFormat: Text.PlainText
                    objectName: category.accessibilityId
                    text: category.title
                    color: AppColors.textPrimary
                    font.pixelSize: Theme.fontSizeBody
                    font.weight: Font.ExtraBold
                    font.letterSpacing: 0.3
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                // The cards of every category come with the first snapshot at once: made in
                // the background, a category at a time, they do not hold one frame for all.
                Loader {
                    width: parent.width
                    asynchronous: true
                    Component.onCompleted: setSource("ToolCardFlow.qml",
                                                     { tools: category.tools, controller: section.controller })
                    onLoaded: (item as ToolCardFlow).cardWidth = Qt.binding(() => category.metrics.cardWidth)
                }
            }
        }
    }
}
