/*
 * Holds the copied text in one process-wide string without locking.
 */
#include "Runtime/Core/Utilities/Clipboard.h"

namespace
{
std::string gClipboardText;
}

std::string GetClipboardText()
{
    return gClipboardText;
}

void SetClipboardText(const std::string& text)
{
    gClipboardText = text;
}
