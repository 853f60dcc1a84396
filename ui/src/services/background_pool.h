#pragma once

class QThreadPool;

namespace vellumora::ui {

// Where the UI layer's long work runs (script layout, file reading and writing). Not Qt's
// global pool: the software renderer spreads its fills over that one, and a frame would
// wait for a layout of several seconds to finish.
QThreadPool &backgroundPool();

} // namespace vellumora::ui
