#pragma once

// The photo panel's background operations as coroutines: loading a named photo into slot A or B
// through the cache (local file first, the photo store when it is missing or unreadable, the download
// then written to the cache), and posting slot A's photo to the upload form. Each yields once per web
// request and ends after its last step.

#include "Platform/Dorvan/Runtime.h"

namespace VornaEngine
{
class Sprite;
class WWW;
class WWWForm;
}  // namespace VornaEngine

namespace FarmGame
{
class PhotoPanel;

class PhotoLoad : public dorvan::Object
{
    DORVAN_CLASS(PhotoLoad)
public:
    dorvan::String* m_CacheFolder;
    dorvan::String* m_PhotoName;
    VornaEngine::WWW* m_LocalRequest;
    int32_t m_LocalWidth;
    int32_t m_LocalHeight;
    VornaEngine::Sprite* m_LocalSprite;
    VornaEngine::WWW* m_RemoteRequest;
    int32_t m_RemoteWidth;
    int32_t m_RemoteHeight;
    VornaEngine::Sprite* m_RemoteSprite;
    dorvan::String* m_CacheFilePath;
    int32_t m_State;  // 0 start, 1 local request, 2 remote request, -1 finished
    dorvan::Object* m_Current;
    PhotoPanel* m_Owner;
    bool m_SlotB;

    static PhotoLoad* New(PhotoPanel* owner, dorvan::String* name, bool slotB);
    bool MoveNext();
    dorvan::Object* GetCurrent() { return m_Current; }
    void Reset() {}

private:
    bool Finish();
    void ShowSprite(VornaEngine::Sprite* sprite);
    void WriteCache(dorvan::Array<uint8_t>* bytes);
};

class PhotoUpload : public dorvan::Object
{
    DORVAN_CLASS(PhotoUpload)
public:
    VornaEngine::WWWForm* m_Form;
    VornaEngine::WWW* m_Request;
    int32_t m_State;  // 0 start, 1 waiting, -1 finished
    dorvan::Object* m_Current;
    PhotoPanel* m_Owner;

    static PhotoUpload* New(PhotoPanel* owner);
    bool MoveNext();
    dorvan::Object* GetCurrent() { return m_Current; }
    void Reset() {}

private:
    bool Finish();
    void CloseRecord();
};
}  // namespace FarmGame
