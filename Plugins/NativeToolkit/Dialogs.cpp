/*
 * Shows an alert through the host and reports the pressed button to the scripts as OnDialogPress.
 * Both entry points hand the index returned by PresentAlert straight to DialogDismissed.
 */
#include "Plugins/NativeToolkit/NativeToolkitPlugin.h"

#include "Classes/Vorna/StringTools.h"
#include "Platform/Host/DeviceServices.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/MessageQueue/NativeMessageQueue.h"

namespace
{
void DialogDismissed(int buttonIndex)
{
    PrintConsole("**didDismissWithButtonIndex**\n");
    // The index follows the order of the alert's button list. An index other than 0 or 1 sends
    // nothing.
    if (buttonIndex == 0)
        SendNativeMessage(kNativeToolkitObject, "OnDialogPress", "Yes");
    else if (buttonIndex == 1)
        SendNativeMessage(kNativeToolkitObject, "OnDialogPress", "No");
}
}  // namespace

void showConfirm(const char* title, const char* message, const char* firstButton, const char* secondButton)
{
    DialogDismissed(host::PresentAlert(host::AlertRecord{StringTools::createNSString(title), StringTools::createNSString(message),
                                                         {StringTools::createNSString(firstButton), StringTools::createNSString(secondButton)}}));
}

void showAlert(const char* title, const char* message, const char* button)
{
    // The list holds one button, so pressing it gives index 0 and the scripts receive "Yes".
    DialogDismissed(host::PresentAlert(host::AlertRecord{StringTools::createNSString(title), StringTools::createNSString(message), {StringTools::createNSString(button)}}));
}
