#include "Plugins/NativeToolkit/NativeToolkitPlugin.h"

#include "Classes/Vorna/StringTools.h"
#include "Platform/Host/AppContainer.h"
#include "Platform/Host/DeviceServices.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/PlatformDependent/MessageQueue/NativeMessageQueue.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

namespace
{
// The host's picture as the picker delivers it: written whole to the picked-image file (through a
// temporary file and a rename, so a reader never sees half of it). False when the picture cannot be
// read or the file written.
bool WritePickedImage(const std::string& source)
{
    std::ifstream input(source, std::ios::binary);
    if (!input)
        return false;
    const std::vector<char> bytes((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
    const std::string target = PickedImagePath();
    const std::string partial = target + ".partial";
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(target).parent_path(), error);
    {
        std::ofstream output(partial, std::ios::binary | std::ios::trunc);
        output.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!output)
            return false;
    }
    std::filesystem::rename(partial, target, error);
    return !error;
}

// `resultLine` is what the picker's delegate logs when a picture comes back.
void AnswerPicker(const char* method, const char* resultLine)
{
    const std::optional<std::string>& picked = host::GetPickedImageFile();
    if (!picked)
    {
        SendNativeMessage(kNativeToolkitObject, method, "Cancelled");
        return;
    }
    PrintConsole(resultLine);
    if (!WritePickedImage(*picked))
    {
        // The picker could not hand over its picture: the user sees it close as if cancelled.
        ReportWarning(("Native toolkit: cannot write the picked image from " + *picked).c_str(), __LINE__);
        SendNativeMessage(kNativeToolkitObject, method, "Cancelled");
        return;
    }
    SendNativeMessage(kNativeToolkitObject, method, PickedImagePath().c_str());
}
}  // namespace

std::string PickedImagePath()
{
    return host::CurrentAppContainer().GetTemporaryPath() + "/" + kPickedImageFileName;
}

void openCamera()
{
    PrintConsole("**openCamera**\n");
    AnswerPicker("OnCameraFinished", "**didFinishCameraShot**\n");
}

void pickImage()
{
    PrintConsole("**pickImage**\n");
    AnswerPicker("OnPickImage", "**didFinishPickingImage**\n");
}
