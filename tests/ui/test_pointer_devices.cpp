/*
 * Checks which sets of input devices count as coarse: the data slot pairs lists of device types
 * with the expected answer, and the test builds a QPointingDevice for each type and passes the
 * list to isPrimaryPointerCoarse. A touch screen gives true, alone or with a keyboard, while a
 * mouse, touchpad or pen beside it turns the answer to false.
 */
#include "input/pointer_devices.h"

#include <QPointingDevice>
#include <QTest>

#include <memory>
#include <vector>

using namespace vellumora::ui;
using DeviceType = QInputDevice::DeviceType;

class TestPointerDevices : public QObject
{
    Q_OBJECT
private slots:
    void onlyATouchScreenWithNothingThatHoversIsCoarse_data()
    {
        QTest::addColumn<QList<int>>("types");
        QTest::addColumn<bool>("coarse");
        const auto t = [](DeviceType type) { return int(type); };
        QTest::newRow("no devices") << QList<int>{} << false;
        QTest::newRow("mouse") << QList<int>{t(DeviceType::Mouse)} << false;
        QTest::newRow("touch screen") << QList<int>{t(DeviceType::TouchScreen)} << true;
        QTest::newRow("touch screen and keyboard") << QList<int>{t(DeviceType::Keyboard), t(DeviceType::TouchScreen)} << true;
        QTest::newRow("touch screen and mouse") << QList<int>{t(DeviceType::TouchScreen), t(DeviceType::Mouse)} << false;
        QTest::newRow("touchpad before touch screen") << QList<int>{t(DeviceType::TouchPad), t(DeviceType::TouchScreen)} << false;
        QTest::newRow("touch screen and pen") << QList<int>{t(DeviceType::TouchScreen), t(DeviceType::Stylus)} << false;
    }

    void onlyATouchScreenWithNothingThatHoversIsCoarse()
    {
        QFETCH(QList<int>, types);
        QFETCH(bool, coarse);
        // The list passed to the check holds plain pointers, so this vector must outlive it. When
        // the vector grows, the unique_ptrs move but the devices do not, and the pointers already
        // taken stay valid.
        std::vector<std::unique_ptr<QPointingDevice>> owned;
        QList<const QInputDevice *> devices;
        for (int type : types) {
            const auto deviceType = DeviceType(type);
            const auto pointerType = deviceType == DeviceType::TouchScreen ? QPointingDevice::PointerType::Finger
                                     : deviceType == DeviceType::Stylus    ? QPointingDevice::PointerType::Pen
                                                                           : QPointingDevice::PointerType::Generic;
            // The id comes from the size before the push, so the devices are numbered 1, 2 and so
            // on.
            owned.push_back(std::make_unique<QPointingDevice>(QStringLiteral("device"), owned.size() + 1, deviceType, pointerType,
                                                              QInputDevice::Capability::Position, 1, 1));
            devices.append(owned.back().get());
        }
        QCOMPARE(PointerDevices::isPrimaryPointerCoarse(devices), coarse);
    }
};

QTEST_MAIN(TestPointerDevices)
#include "test_pointer_devices.moc"
