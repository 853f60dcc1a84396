#pragma once

namespace vellumora::host {

// Without a GPU, Qt Quick's software renderer scrolls text with a fraction of the CPU that
// a software OpenGL implementation needs. QT_QUICK_BACKEND still decides when set.
// Call before the first window exists.
void chooseSceneGraphBackend();

} // namespace vellumora::host
