/*
 * Runs the toolkit's picture work as coroutine tasks, whose MoveNext either advances a step
 * counter or checks a clock. A capture waits for the end of the frame, reads and encodes the
 * screen, raises the screenshot event and starts a save with the encoded bytes. On iPhone the save
 * writes the file and asks the plug-in to store it, with a timed wait after each attempt;
 * elsewhere it only reports the path. A picked or camera picture takes a shorter way: load, then
 * event. Results leave through NativeToolkit's static events.
 */
#include "Scripts/Network/Toolkit/NativeToolkitTasks.h"

#include "Platform/Dorvan/CoreLibrary/Strings.h"
#include "Scripts/Engine/Application/Application.h"
#include "Scripts/Engine/Application/Time.h"
#include "Scripts/Engine/Assets/Resources.h"
#include "Scripts/Engine/Coroutines/YieldInstructions.h"
#include "Scripts/Engine/Rendering/Drawables.h"
#include "Scripts/Network/Toolkit/NativeToolkit.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>

namespace GameNet
{
using dorvan::String;
using VornaEngine::Texture2D;

namespace
{
// Writes the bytes, replacing what is there. A file that cannot be written raises: the task ends there,
// without an event, and the engine's coroutine step reports the exception.
void WriteToolkitFile(String* path, dorvan::Array<uint8_t>* bytes)
{
    // Checked before the stream opens, because opening truncates: a null array must not empty a
    // file that is already there.
    dorvan::NullCheck(bytes);
    const std::string file = dorvan::ToUtf8(path);
    std::ofstream output(file, std::ios::binary | std::ios::trunc);
    if (output)
        output.write(reinterpret_cast<const char*>(bytes->Data()), static_cast<std::streamsize>(bytes->Length()));
    // One test covers both cases: an open that failed, which skipped the write above, and a write
    // that left the stream in a failed state.
    if (!output)
        dorvan::Raise<dorvan::SystemException>(
            (std::string(NativeToolkit::kWriteFailedText) + "\"" + file + "\": " + std::strerror(errno)).c_str());
}
}  // namespace

String* ToolkitScreenshotFileName(String* fileName, const char* extension)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r fills the caller's own struct, unlike localtime, whose result is shared between
    // calls.
    localtime_r(&now, &local);
    char stamp[32];
    // The stamp is 19 characters plus the terminator, so it fits in 32. It counts whole seconds:
    // two names built from the same fileName within one second are equal.
    std::strftime(stamp, sizeof(stamp), "%Y-%m-%d_%H-%M-%S", &local);
    return dorvan::NewStringUtf8(dorvan::ToUtf8(fileName) + "_" + stamp + extension);
}

// Only an exact match with kPngType gives PNG; a type that differs in any way, letter case
// included, falls through to JPG. The extension points at a string literal, so the caller may keep
// it and must not free it.
dorvan::Array<uint8_t>* ToolkitEncode(Texture2D* texture, String* fileType, const char** extension)
{
    dorvan::NullCheck(texture);
    if (dorvan::ToUtf8(fileType) == NativeToolkit::kPngType)
    {
        *extension = ".png";
        return texture->EncodeToPNG();
    }
    *extension = ".jpg";
    return texture->EncodeToJPG(75);
}

String* ToolkitPersistentPath(String* fileName)
{
    const std::string folder = dorvan::ToUtf8(VornaEngine::Application::GetPersistentDataPath());
    return dorvan::NewStringUtf8(folder + "/" + dorvan::ToUtf8(fileName));
}

// --- ToolkitImageTask

ToolkitImageTask* ToolkitImageTask::New(String* path, bool fromCamera)
{
    // m_Step is not set here: MoveNext counts on New handing out a task whose step is zero.
    ToolkitImageTask* task = dorvan::New<ToolkitImageTask>();
    task->m_Path = path;
    task->m_FromCamera = fromCamera;
    return task;
}

bool ToolkitImageTask::MoveNext()
{
    // The step is read before it is raised: the first call sees 0 and does the work, the second
    // sees 1 and ends the task.
    if (m_Step++ > 0)
        return false;
    Texture2D* texture = NativeToolkit::LoadImageFromFile(m_Path);
    // One task serves both sources and only the event differs. With no subscriber the pointer is
    // null and nothing is raised.
    NativeToolkit::ImageHandler* handler = m_FromCamera ? NativeToolkit::s_OnCameraImageTaken : NativeToolkit::s_OnImagePicked;
    if (handler)
        handler->Invoke(texture, m_Path);
    return true;
}

DORVAN_DEFINE_CLASS(ToolkitImageTask, "GameNet", "ToolkitImageTask", "Assembly-CSharp", dorvan::Object)
{
    c.Implements<dorvan::IEnumerator>();
    c.Field("path", &ToolkitImageTask::m_Path, dorvan::kFieldPrivate);
    c.Field("fromCamera", &ToolkitImageTask::m_FromCamera, dorvan::kFieldPrivate);
    c.Field("step", &ToolkitImageTask::m_Step, dorvan::kFieldPrivate);
    c.Method<&ToolkitImageTask::MoveNext>("MoveNext", dorvan::kMethodVirtual);
    c.Method<&ToolkitImageTask::GetCurrent>("get_Current", dorvan::kMethodVirtual);
    c.Method<&ToolkitImageTask::Reset>("Reset", dorvan::kMethodVirtual);
}

// --- ToolkitCaptureTask

ToolkitCaptureTask* ToolkitCaptureTask::New(String* fileName, String* fileType, VornaEngine::Rect area)
{
    ToolkitCaptureTask* task = dorvan::New<ToolkitCaptureTask>();
    task->m_FileName = fileName;
    task->m_FileType = fileType;
    task->m_Area = area;
    return task;
}

// The first call yields the end-of-frame wait, the second does the whole capture and ends the
// task, and later calls return false without touching the screen.
bool ToolkitCaptureTask::MoveNext()
{
    if (m_Step == 0)
    {
        // The frame is read once it is fully rendered.
        m_Step = 1;
        m_Current = dorvan::New<VornaEngine::WaitForEndOfFrame>();
        return true;
    }
    if (m_Step > 1)
        return false;
    // Advanced before the work, so a capture that raises is not run again by a further call.
    m_Step = 2;
    m_Current = nullptr;
    auto* texture = dorvan::New<Texture2D>();
    // The casts drop fractions: an area 100.7 wide gives a texture 100 pixels wide.
    texture->CtorWithFormat(static_cast<int32_t>(m_Area.width), static_cast<int32_t>(m_Area.height),
                            VornaEngine::TextureFormat::RGB24, false);
    texture->ReadPixels(m_Area, 0, 0);
    texture->Apply();
    const char* extension = nullptr;
    // Encoding comes before the event, because the handler may change or destroy the texture once
    // it has it.
    dorvan::Array<uint8_t>* bytes = ToolkitEncode(texture, m_FileType, &extension);
    if (NativeToolkit::s_OnScreenshotCaptured)
        NativeToolkit::s_OnScreenshotCaptured->Invoke(texture);  // the handler owns it from here
    else
        VornaEngine::Object::Destroy(texture);
    String* path = ToolkitPersistentPath(ToolkitScreenshotFileName(m_FileName, extension));
    // The save runs as its own coroutine on the toolkit component, so this task can end now while
    // the retries go on.
    NativeToolkit::get_Instance()->StartCoroutine(ToolkitSaveTask::New(bytes, path, kToolkitPictureScreenshot));
    return false;
}

// The enumerator methods are registered as virtual because they fill the IEnumerator interface of
// the task.
DORVAN_DEFINE_CLASS(ToolkitCaptureTask, "GameNet", "ToolkitCaptureTask", "Assembly-CSharp", dorvan::Object)
{
    c.Implements<dorvan::IEnumerator>();
    c.Field("fileName", &ToolkitCaptureTask::m_FileName, dorvan::kFieldPrivate);
    c.Field("fileType", &ToolkitCaptureTask::m_FileType, dorvan::kFieldPrivate);
    c.Field("area", &ToolkitCaptureTask::m_Area, dorvan::kFieldPrivate);
    c.Field("step", &ToolkitCaptureTask::m_Step, dorvan::kFieldPrivate);
    c.Field("current", &ToolkitCaptureTask::m_Current, dorvan::kFieldPrivate);
    c.Method<&ToolkitCaptureTask::MoveNext>("MoveNext", dorvan::kMethodVirtual);
    c.Method<&ToolkitCaptureTask::GetCurrent>("get_Current", dorvan::kMethodVirtual);
    c.Method<&ToolkitCaptureTask::Reset>("Reset", dorvan::kMethodVirtual);
}

// --- ToolkitSaveTask

ToolkitSaveTask* ToolkitSaveTask::New(dorvan::Array<uint8_t>* bytes, String* path, int32_t kind)
{
    // Attempts, outcome and step are expected to start at zero, which for the outcome is
    // kToolkitSaveNotYet; the first attempt relies on that.
    ToolkitSaveTask* task = dorvan::New<ToolkitSaveTask>();
    task->m_Bytes = bytes;
    task->m_Path = path;
    task->m_Kind = kind;
    return task;
}

// One attempt while the picture is not stored yet: the plug-in is asked (until the attempts run out),
// then the task waits on the real-time clock. False once there is an outcome.
bool ToolkitSaveTask::CallPluginAndWait()
{
    if (m_Outcome != kToolkitSaveNotYet)
        return false;
    ++m_Attempts;
    // The count is already raised, so attempts 1 to kMaxSaveAttempts ask the plug-in and the next
    // one records the timeout instead. With a limit of 3, attempts 1, 2 and 3 ask and attempt 4
    // times out.
    m_Outcome = m_Attempts <= NativeToolkit::kMaxSaveAttempts ? NativeToolkit::SaveImageToCameraRoll(m_Path)
                                                                : kToolkitSaveTimedOut;
    // The wait also follows a final answer, so an outcome is reported one wait later, when the
    // next call finds it and returns false.
    m_Current = NativeToolkit::get_Instance()->StartCoroutine(ToolkitWaitTask::New(NativeToolkit::kSaveRetrySeconds));
    return true;
}

// Closes the task before the event goes out, so even if a handler raises, m_Step is 2 and a
// further MoveNext returns false.
void ToolkitSaveTask::Report(String* text)
{
    m_Current = nullptr;
    m_Step = 2;
    NativeToolkit::RaiseStored(m_Kind, text);
}

bool ToolkitSaveTask::MoveNext()
{
    if (m_Step == 0)
    {
        m_Step = 1;
        if (!NativeToolkit::IsIPhonePlatform())
        {
            // Nothing is written elsewhere; the event carries the path all the same.
            Report(m_Path);
            return false;
        }
        WriteToolkitFile(m_Path, m_Bytes);
        // The outcome is still open here, so this returns true and the task yields at least once.
        return CallPluginAndWait();
    }
    if (m_Step != 1)
        return false;
    if (CallPluginAndWait())
        return true;
    // Reached with a denied or timed-out outcome too: the file was written in the first step,
    // whatever the album answered.
    VornaEngine::iPhone::SetNoBackupFlag(m_Path);
    String* text = m_Path;
    // The same event carries success and failure: listeners get the path when the picture is
    // stored, otherwise one of two fixed texts.
    if (m_Outcome == kToolkitSaveDenied)
        text = dorvan::NewStringUtf8(NativeToolkit::kAccessDeniedText);
    else if (m_Outcome == kToolkitSaveTimedOut)
        text = dorvan::NewStringUtf8(NativeToolkit::kTimeoutText);
    Report(text);
    return false;
}

DORVAN_DEFINE_CLASS(ToolkitSaveTask, "GameNet", "ToolkitSaveTask", "Assembly-CSharp", dorvan::Object)
{
    c.Implements<dorvan::IEnumerator>();
    c.Field("bytes", &ToolkitSaveTask::m_Bytes, dorvan::kFieldPrivate);
    c.Field("path", &ToolkitSaveTask::m_Path, dorvan::kFieldPrivate);
    c.Field("kind", &ToolkitSaveTask::m_Kind, dorvan::kFieldPrivate);
    c.Field("attempts", &ToolkitSaveTask::m_Attempts, dorvan::kFieldPrivate);
    c.Field("outcome", &ToolkitSaveTask::m_Outcome, dorvan::kFieldPrivate);
    c.Field("step", &ToolkitSaveTask::m_Step, dorvan::kFieldPrivate);
    c.Field("current", &ToolkitSaveTask::m_Current, dorvan::kFieldPrivate);
    c.Method<&ToolkitSaveTask::MoveNext>("MoveNext", dorvan::kMethodVirtual);
    c.Method<&ToolkitSaveTask::GetCurrent>("get_Current", dorvan::kMethodVirtual);
    c.Method<&ToolkitSaveTask::Reset>("Reset", dorvan::kMethodVirtual);
}

// --- ToolkitWaitTask

ToolkitWaitTask* ToolkitWaitTask::New(float seconds)
{
    ToolkitWaitTask* task = dorvan::New<ToolkitWaitTask>();
    task->m_Duration = seconds;
    // The end is fixed when the task is made, not at its first step. Made at 10.0 with 2.0
    // seconds, it returns true at 11.9 and false from 12.0 on.
    task->m_EndTime = VornaEngine::Time::GetRealtimeSinceStartup() + seconds;
    return task;
}

bool ToolkitWaitTask::MoveNext()
{
    return VornaEngine::Time::GetRealtimeSinceStartup() < m_EndTime;
}

DORVAN_DEFINE_CLASS(ToolkitWaitTask, "GameNet", "ToolkitWaitTask", "Assembly-CSharp", dorvan::Object)
{
    c.Implements<dorvan::IEnumerator>();
    c.Field("duration", &ToolkitWaitTask::m_Duration, dorvan::kFieldPrivate);
    c.Field("endTime", &ToolkitWaitTask::m_EndTime, dorvan::kFieldPrivate);
    c.Method<&ToolkitWaitTask::MoveNext>("MoveNext", dorvan::kMethodVirtual);
    c.Method<&ToolkitWaitTask::GetCurrent>("get_Current", dorvan::kMethodVirtual);
    c.Method<&ToolkitWaitTask::Reset>("Reset", dorvan::kMethodVirtual);
}
}  // namespace GameNet
