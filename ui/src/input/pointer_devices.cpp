/*
 * Settles once, at construction, whether touch is the main pointer, from the input devices Qt
 * reports at that moment; the stored answer does not follow later changes.
 */
#include "input/pointer_devices.h"

#include <QInputDevice>

namespace vellumora::ui {

PointerDevices::PointerDevices(QObject *parent) : QObject(parent), m_coarse(isPrimaryPointerCoarse(QInputDevice::devices())) {}

bool PointerDevices::isPrimaryPointerCoarse(const QList<const QInputDevice *> &devices)
{
    bool touchScreen = false;
    for (const QInputDevice *device : devices) {
        switch (device->type()) {
        case QInputDevice::DeviceType::TouchScreen:
            touchScreen = true;
            break;
        case QInputDevice::DeviceType::Mouse:
        case QInputDevice::DeviceType::TouchPad:
        case QInputDevice::DeviceType::Stylus:
        case QInputDevice::DeviceType::Airbrush:
        case QInputDevice::DeviceType::Puck:
            // One such device decides it in either order: touch screen then mouse gives false, as
            // does mouse then touch screen.
            return false;
        default:
            break;
        }
    }
    return touchScreen;
}

} // namespace vellumora::ui
