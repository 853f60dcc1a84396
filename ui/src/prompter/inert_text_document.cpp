/*
 * Answers each loadResource() call with an invalid QVariant, whatever the URL.
 */
#include "prompter/inert_text_document.h"

namespace vellumora::ui {

QVariant InertTextDocument::loadResource(int, const QUrl &)
{
    return {};
}

} // namespace vellumora::ui
