#pragma once

#include <QString>

namespace vellumora::ui {

// Strips the most common script-injection forms from a script: each one-line
// <script>…</script> and <iframe>…</iframe> element and every "javascript:" (any letter
// case), again and again until none is left. Everything else, surrounding white space
// included, is kept byte for byte.
QString sanitizeMarkdown(const QString &text);

} // namespace vellumora::ui
