#pragma once

#include <QString>

namespace vellumora::ui {

// The stores hold the user's scripts and settings: other local users must not read them.
// Creates the file readable and writable by its owner only, or takes every right away from
// others when it exists (SQLite gives its journal files the same rights). False when the
// file cannot be made private.
bool makePrivateFile(const QString &path);

} // namespace vellumora::ui
