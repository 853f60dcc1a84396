#include "components/display_crash_hook.h"

#include <QtGlobal>

namespace vellumora::ui {

void crashIfTestAsks(const QString &html)
{
    static const bool armed = qEnvironmentVariableIntValue("VELLUMORA_TEST_CRASH_ON_DISPLAY") == 1;
    if (armed && html.contains(QLatin1String(kTestCrashMarker)))
        qFatal("Stopping on purpose: VELLUMORA_TEST_CRASH_ON_DISPLAY is set and the script holds the crash marker");
}

} // namespace vellumora::ui
