#pragma once

#include <QString>

namespace vellumora::ui {

class Translator;
struct StorageRepairs;

// What the user is told, in their language, after the stores were mended: what was kept and
// where a damaged file went. Empty when nothing was mended.
QString storageRepairNotice(const StorageRepairs &repairs, const Translator &translator);

} // namespace vellumora::ui
