#pragma once

class QThreadPool;

namespace vellumora::ui {

// Where the UI layer's long work runs (script layout, file reading and writing). Not Qt's
// global pool: the software renderer spreads its fills over that one, and a frame would
// wait for a layout of several seconds to finish.
QThreadPool &backgroundPool();

// Hands memory freed after a large piece of work (a long script read, rendered and laid
// out) back to the system, on the pool: the C library keeps it for reuse otherwise, which
// for a 10 MB script is more than half of what the program holds.
void releaseFreedMemorySoon();

} // namespace vellumora::ui
