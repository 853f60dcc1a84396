/*
 * Draws a text as a QR code, black modules on a white greyscale image. An image request renders
 * twice through the same function: first at one pixel per module to learn how many modules wide
 * the code is, then at the largest whole scale that fits the requested size. A text that cannot be
 * encoded ends after the first pass as a null image.
 */
#include "remote/qr_image_provider.h"

#include <QUrl>

#include <qrencode.h>

#include <algorithm>
#include <memory>

namespace vellumora::ui {
namespace {
constexpr int kQuietModules = 4;
} // namespace

QImage renderQrCode(const QByteArray &text, int modulePixels)
{
    const std::unique_ptr<QRcode, void (*)(QRcode *)> code(QRcode_encodeString(text.constData(), 0, QR_ECLEVEL_M, QR_MODE_8, 1),
                                                           QRcode_free);
    if (!code || modulePixels < 1)
        return {};
    const int modules = code->width + 2 * kQuietModules;
    QImage image(modules * modulePixels, modules * modulePixels, QImage::Format_Grayscale8);
    image.fill(Qt::white);
    for (int y = 0; y < code->width; ++y) {
        for (int x = 0; x < code->width; ++x) {
            // The lowest bit of a module's byte says dark or light; the other bits carry details
            // of the encoder and must be masked off.
            if ((code->data[y * code->width + x] & 1) == 0)
                continue;
            for (int dy = 0; dy < modulePixels; ++dy) {
                uchar *line = image.scanLine((y + kQuietModules) * modulePixels + dy);
                std::fill_n(line + (x + kQuietModules) * modulePixels, modulePixels, uchar(0));
            }
        }
    }
    return image;
}

QImage QrImageProvider::requestImage(const QString &id, QSize *size, const QSize &requestedSize)
{
    const QByteArray text = QUrl::fromPercentEncoding(id.toUtf8()).toUtf8();
    QImage image = renderQrCode(text, 1);
    if (image.isNull())
        return image;
    const int wanted = std::max(requestedSize.width(), requestedSize.height());
    // A code 29 modules wide with its quiet zone, asked for at 300 pixels, gets 300 / 29 = 10 per
    // module and comes out 290 wide. Without a requested size each module takes 4.
    const int modulePixels = std::max(1, wanted > 0 ? wanted / image.width() : 4);
    image = renderQrCode(text, modulePixels);
    if (size)
        *size = image.size();
    return image;
}

} // namespace vellumora::ui
