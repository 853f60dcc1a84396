#pragma once

#include <QString>

class QQuickWindow;

namespace vellumora::host {

// Once the window has shown its first page, saves it as a PNG and ends the program with
// status 0 (1 when the file cannot be written).
void saveScreenshotWhenShown(QQuickWindow &window, const QString &path);

} // namespace vellumora::host
