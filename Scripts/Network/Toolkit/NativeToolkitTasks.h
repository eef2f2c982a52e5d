#pragma once

// The coroutines that run on the toolkit component: showing a picked picture, capturing the screen at
// the end of the frame, saving a picture (file, photo album with retries) and waiting on the real-time
// clock. Each is an enumerator that the engine steps once per frame.

#include "Platform/Dorvan/CoreLibrary/Enumerator.h"
#include "Scripts/Engine/Math/Rect.h"

namespace VornaEngine
{
class Texture2D;
}

namespace GameNet
{
// Picture kinds of a save.
enum ToolkitPictureKind : int32_t
{
    kToolkitPictureImage = 0,
    kToolkitPictureScreenshot = 1,
};

// Save outcomes: the plug-in's answers, and the task's own when it gives up.
enum ToolkitSaveOutcome : int32_t
{
    kToolkitSaveNotYet = 0,
    kToolkitSaveStored = 1,
    kToolkitSaveDenied = 2,
    kToolkitSaveTimedOut = 3,
};

// Loads the picked file, raises the picked (or camera) event with the texture and the path, yields once.
class ToolkitImageTask : public dorvan::Object
{
    DORVAN_CLASS(ToolkitImageTask)
public:
    dorvan::String* m_Path;
    bool m_FromCamera;
    int32_t m_Step;

    static ToolkitImageTask* New(dorvan::String* path, bool fromCamera);
    bool MoveNext();
    dorvan::Object* GetCurrent() { return nullptr; }
    void Reset() {}
};

class ToolkitCaptureTask : public dorvan::Object
{
    DORVAN_CLASS(ToolkitCaptureTask)
public:
    dorvan::String* m_FileName;
    dorvan::String* m_FileType;
    VornaEngine::Rect m_Area;
    int32_t m_Step;
    dorvan::Object* m_Current;

    static ToolkitCaptureTask* New(dorvan::String* fileName, dorvan::String* fileType, VornaEngine::Rect area);
    bool MoveNext();
    dorvan::Object* GetCurrent() { return m_Current; }
    void Reset() {}
};

class ToolkitSaveTask : public dorvan::Object
{
    DORVAN_CLASS(ToolkitSaveTask)
public:
    dorvan::Array<uint8_t>* m_Bytes;
    dorvan::String* m_Path;
    int32_t m_Kind;
    int32_t m_Attempts;
    int32_t m_Outcome;
    int32_t m_Step;
    dorvan::Object* m_Current;

    static ToolkitSaveTask* New(dorvan::Array<uint8_t>* bytes, dorvan::String* path, int32_t kind);
    bool MoveNext();
    dorvan::Object* GetCurrent() { return m_Current; }
    void Reset() {}

private:
    bool CallPluginAndWait();
    void Report(dorvan::String* text);
};

class ToolkitWaitTask : public dorvan::Object
{
    DORVAN_CLASS(ToolkitWaitTask)
public:
    float m_Duration;
    float m_EndTime;

    static ToolkitWaitTask* New(float seconds);
    bool MoveNext();
    dorvan::Object* GetCurrent() { return nullptr; }
    void Reset() {}
};

// The file name of a screenshot: the name, "_", the local date and time, and the extension.
dorvan::String* ToolkitScreenshotFileName(dorvan::String* fileName, const char* extension);
// The encoded picture by file type, and its extension.
dorvan::Array<uint8_t>* ToolkitEncode(VornaEngine::Texture2D* texture, dorvan::String* fileType, const char** extension);
// The persistent data folder joined with the name.
dorvan::String* ToolkitPersistentPath(dorvan::String* fileName);
}  // namespace GameNet
