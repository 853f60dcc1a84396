import QtQuick

// Keeps the keyboard's place in sight: the item that takes the focus is scrolled into view in
// its scrolling panel, and in every panel around that one. An item taller than its panel (a
// long text) stays where it is, so that the caret does not jump.
QtObject {
    required property Item focusItem
    // Room left above and below the item, for its focus ring and a glimpse of its neighbours.
    property real margin: 16

    onFocusItemChanged: reveal(focusItem)

    function reveal(item) {
        if (!item)
            return
        for (let area = item.parent; area; area = area.parent) {
            if (!(area instanceof Flickable) || item.height + 2 * margin > area.height)
                continue
            const top = item.mapToItem(area.contentItem, 0, 0).y - margin
            const bottom = top + item.height + 2 * margin
            const lowest = area.originY + Math.max(0, area.contentHeight - area.height)
            if (top < area.contentY)
                area.contentY = Math.max(area.originY, top)
            else if (bottom > area.contentY + area.height)
                area.contentY = Math.min(lowest, bottom - area.height)
        }
    }
}
