#pragma once

// Steps the atlas sprite widget on its object through the atlas sprites whose names start with a
// prefix, in ordinal name order, at a fixed frame rate on the unscaled clock.

#include "Scripts/Engine/Objects/EngineObject.h"
#include "Scripts/Kit/Tools/BufferList.h"

#include "Platform/Dorvan/CoreLibrary/List.h"

namespace Kiru
{
class UISpriteWidget;

class UISpriteFlipbook : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(UISpriteFlipbook)
public:
    int32_t frameRate;
    dorvan::String* m_Prefix;
    bool loop;
    bool pixelPerfect;
    UISpriteWidget* m_Sprite;
    float elapsed;
    int32_t frameIndex;
    bool playing;
    dorvan::List<dorvan::String*>* frameNames;

    void Ctor();

    int32_t GetFrameCount() { return frameNames != nullptr ? frameNames->Count() : 0; }
    int32_t GetFrameRate() { return frameRate; }
    void SetFrameRate(int32_t value) { frameRate = value; }
    dorvan::String* GetPrefix() { return m_Prefix; }
    void SetPrefix(dorvan::String* value);
    bool GetLoop() { return loop; }
    void SetLoop(bool value) { loop = value; }
    bool GetIsPlaying() { return playing; }
    void Play() { playing = true; }
    void Pause() { playing = false; }
    void Restart();
    void RebuildFrameList();
    void Start() { RebuildFrameList(); }
    void Update();
    // One frame step for the given unscaled frame time; Update passes the clock's.
    void Advance(float deltaTime);
};
}  // namespace Kiru
