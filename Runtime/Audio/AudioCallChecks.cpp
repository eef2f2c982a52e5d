/*
 * Turns a failed library status into an engine error report and a bool; the channel variant lets
 * an invalid handle pass before it could be reported.
 */
#include "Runtime/Audio/AudioCallChecks.h"

#include "Runtime/Core/Utilities/LogAssert.h"

#include <string>

bool CheckAudioCall(const audio::Status& status, const char* what, int instanceID)
{
    if (status.IsOk())
        return true;
    const std::string text = std::string(what) + " failed: " + status.Text();
    ReportError(text.c_str(), __LINE__, instanceID);
    return false;
}

bool CheckChannelCall(const audio::Status& status, const char* what, int instanceID)
{
    return status == audio::StatusCode::kInvalidHandle || CheckAudioCall(status, what, instanceID);
}
