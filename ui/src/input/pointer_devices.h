#pragma once

#include <QList>
#include <QObject>
#include <QtQml/qqmlregistration.h>

class QInputDevice;

namespace vellumora::ui {

// What kind of pointer the user mainly has. Touch-only machines (tablets, kiosks) get
// larger grab targets, since a finger is coarse and cannot hover.
class PointerDevices : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool primaryPointerCoarse READ primaryPointerCoarse CONSTANT FINAL)
public:
    explicit PointerDevices(QObject *parent = nullptr);

    bool primaryPointerCoarse() const { return m_coarse; }

    // Coarse when there is a touch screen and nothing that can hover: no mouse, touchpad
    // or pen.
    static bool isPrimaryPointerCoarse(const QList<const QInputDevice *> &devices);

private:
    bool m_coarse;
};

} // namespace vellumora::ui
