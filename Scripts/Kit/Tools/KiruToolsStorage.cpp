// KiruTools' reads and writes outside the scene: small files in the persistent data folder and the system
// copy buffer.

#include "Platform/Dorvan/CoreLibrary/Strings.h"
#include "Scripts/Engine/Application/Application.h"
#include "Scripts/Engine/Diagnostics/Debug.h"
#include "Scripts/Engine/IMGUI/GUIStyle.h"
#include "Scripts/Engine/IMGUI/TextEditState.h"
#include "Scripts/Kit/Tools/KiruTools.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

namespace Kiru
{
namespace
{
constexpr const char* kPathSeparator = "/";

void LogError(const std::string& message)
{
    VornaEngine::Debug::LogLevel2(dorvan::NewStringUtf8(message));
}

std::string DataFilePath(dorvan::String* fileName)
{
    return dorvan::ToUtf8(VornaEngine::Application::GetPersistentDataPath()) + kPathSeparator + dorvan::ToUtf8(fileName);
}
}  // namespace

// Save and Load both ask this first and give up on the two excluded platform codes.
bool KiruTools::GetFileAccess()
{
    const int32_t platform = VornaEngine::Application::GetPlatform();
    return platform != 3 && platform != 5;
}

bool KiruTools::Save(dorvan::String* fileName, dorvan::Array<uint8_t>* bytes)
{
    if (!GetFileAccess())
        return false;
    const std::string path = DataFilePath(fileName);
    if (bytes == nullptr)
    {
        // Null bytes mean that the file is to be deleted. The error_code form keeps a failed
        // removal from throwing, and the call still returns true.
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
        return true;
    }
    // Opening with trunc discards the old content at once, so an empty array leaves an empty file
    // rather than no file.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file)
    {
        LogError("Could not create the file " + path);
        return false;
    }
    file.write(reinterpret_cast<const char*>(bytes->Data()), static_cast<std::streamsize>(bytes->Length()));
    // Closing flushes the buffered bytes, so the stream is tested only afterwards; a write that
    // fails at the flush would otherwise go unnoticed.
    file.close();
    if (!file)
    {
        LogError("Could not write the file " + path);
        return false;
    }
    return true;
}

// Returns null when file access is off or the file is absent or cannot be opened. An empty file
// gives an array of length zero, so callers can tell the two apart.
dorvan::Array<uint8_t>* KiruTools::Load(dorvan::String* fileName)
{
    if (!GetFileAccess())
        return nullptr;
    const std::string path = DataFilePath(fileName);
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return nullptr;
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return nullptr;
    // Stream buffer iterators copy raw bytes without skipping whitespace. The extra parentheses
    // keep the line from being parsed as a function declaration.
    std::vector<char> content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad())
        return nullptr;
    auto* bytes = dorvan::NewArrayOf<uint8_t>(content.size());
    std::copy(content.begin(), content.end(), reinterpret_cast<char*>(bytes->Data()));
    return bytes;
}

dorvan::String* KiruTools::GetClipboard()
{
    // A temporary text editor object serves as the way to the system copy buffer: Paste fills its
    // content, which is then read back.
    auto* editor = dorvan::New<VornaEngine::TextEditState>();
    editor->Ctor();
    editor->Paste();
    return editor->content->GetText();
}

void KiruTools::SetClipboard(dorvan::String* text)
{
    auto* editor = dorvan::New<VornaEngine::TextEditState>();
    editor->Ctor();
    // No text counts as empty: nothing is selected, so nothing is copied.
    editor->content = VornaEngine::GUIContent::New(text != nullptr ? text : dorvan::NewStringUtf8(""));
    // Copy takes the selected text, so focus must come after the content is set and before the
    // copy.
    editor->OnFocus();
    editor->Copy();
}
}  // namespace Kiru
