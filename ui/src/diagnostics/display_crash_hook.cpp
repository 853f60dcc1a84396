/*
 * Gives ScriptView a layout-start hook that ends the program through qFatal when the HTML contains
 * the marker, provided the environment variable reads as the integer 1.
 */
#include "diagnostics/display_crash_hook.h"

#include "prompter/script_view.h"

#include <QString>
#include <QtGlobal>

namespace vellumora::ui {

namespace {

void crashOnMarker(const QString &html)
{
    if (html.contains(QLatin1String(kTestCrashMarker)))
        qFatal("Stopping on purpose: VELLUMORA_TEST_CRASH_ON_DISPLAY is set and the script holds the crash marker");
}

} // namespace

void installDisplayCrashHookIfAsked()
{
    if (qEnvironmentVariableIntValue("VELLUMORA_TEST_CRASH_ON_DISPLAY") == 1)
        ScriptView::setLayoutStartHook(&crashOnMarker);
}

} // namespace vellumora::ui
