#pragma once

// The engine's own copy buffer for text fields. It is not connected to the platform's pasteboard.
// Main thread only.

#include <string>

std::string GetClipboardText();
void SetClipboardText(const std::string& text);
