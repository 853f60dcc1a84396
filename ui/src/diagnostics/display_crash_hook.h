#pragma once

namespace vellumora::ui {

// For the tests of the crash guard only: with VELLUMORA_TEST_CRASH_ON_DISPLAY=1 in the
// environment, a script holding this marker ends the program as a crash in the display
// would. Without the variable nothing is installed.
inline constexpr auto kTestCrashMarker = "VELLUMORA-TEST-CRASH-ON-DISPLAY";
void installDisplayCrashHookIfAsked();

} // namespace vellumora::ui
