#pragma once

// What the end-to-end tests share: running the X tools and comparing shots.
#include <QImage>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>

namespace e2e {
inline QString run(const QString &program, const QStringList &arguments, int timeoutMs = 20000)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(timeoutMs))
        return {};
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// Pixels that differ between two shots inside a region.
inline int differingPixels(const QImage &a, const QImage &b, const QRect &region)
{
    if (a.size() != b.size())
        return region.width() * region.height();
    int count = 0;
    for (int y = region.top(); y <= region.bottom(); ++y)
        for (int x = region.left(); x <= region.right(); ++x)
            count += a.pixel(x, y) != b.pixel(x, y);
    return count;
}
} // namespace e2e
