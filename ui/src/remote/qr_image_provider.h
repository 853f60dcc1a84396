#pragma once

#include <QImage>
#include <QQuickImageProvider>

namespace vellumora::ui {

// "image://qr/<percent-encoded text>": the text as a QR code, dark modules on white with the
// quiet zone around, each module a whole number of pixels so that it scans sharp.
class QrImageProvider : public QQuickImageProvider
{
public:
    QrImageProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}
    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;
};

// The code for a text, `modulePixels` per module; a null image when it cannot be encoded.
QImage renderQrCode(const QByteArray &text, int modulePixels);

} // namespace vellumora::ui
