import QtQuick
import Zevurar

// A placeholder block in the muted surface colour, radius 6 unless given. Inside a
// ShimmerScope it carries that scope's sweeping highlight: the scope's gradient (muted, border,
// muted at 0.25, 0.5 and 0.75) spans the scope's width and is centred at the sweep's position.
Rectangle {
    id: box

    property ShimmerScope scope: null
    // Where the box lies in its scope; recomputed when either moves or resizes.
    readonly property real offsetInScope: {
        if (!box.scope)
            return 0
        const dependencies = [box.x, box.y, box.width, box.scope.width, box.parent ? box.parent.x : 0]
        return dependencies.length > 0 ? box.scope.mapFromItem(box, 0, 0).x : 0
    }

    radius: Theme.radiusS
    color: AppColors.surfaceMuted
    clip: true

    Rectangle {
        visible: box.scope !== null
        readonly property real scopeWidth: box.scope ? box.scope.width : 0
        x: (box.scope ? box.scope.phase - 0.5 : 0) * scopeWidth - box.offsetInScope
        y: 0
        width: scopeWidth
        height: box.height
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0.25; color: AppColors.surfaceMuted }
            GradientStop { position: 0.5; color: AppColors.border }
            GradientStop { position: 0.75; color: AppColors.surfaceMuted }
        }
    }
}
