#include "core/background_pool.h"

#include <QThread>
#include <QThreadPool>

#include <algorithm>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace vellumora::ui {

namespace {
struct BackgroundPool : QThreadPool
{
    BackgroundPool()
    {
        // One core is left to the GUI and render threads, yet a short file read never
        // waits behind a long layout.
        setMaxThreadCount(std::max(2, QThread::idealThreadCount() - 1));
    }
};
} // namespace

QThreadPool &backgroundPool()
{
    static BackgroundPool pool;
    return pool;
}

void releaseFreedMemorySoon()
{
#if defined(__GLIBC__)
    backgroundPool().start([] { malloc_trim(0); });
#endif
}

} // namespace vellumora::ui
