import QtQuick

// Sweeps a band of the border colour across the placeholder blocks inside it, left to right,
// once every 1.5 s. The blocks (ShimmerBox with this scope) paint the band themselves, each
// clipped to its own shape, so the band shows only where a block is.
Item {
    id: scope

    // 0..1 along one sweep; the band's centre lies at the left edge at 0 and the right at 1.
    property real phase

    NumberAnimation on phase {
        from: 0
        to: 1
        duration: 1500
        loops: Animation.Infinite
        running: scope.visible
    }
}
