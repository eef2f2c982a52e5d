#pragma once

// The game's small coroutines: wait a number of seconds of game time, then show or hide an object, or
// load a level by name, or do nothing more.

#include "Platform/Dorvan/Runtime.h"

namespace VornaEngine
{
class GameObject;
}

namespace FarmGame
{
class EntryScreen;

class WaitSteps : public dorvan::Object
{
    DORVAN_CLASS(WaitSteps)
public:
    float m_Seconds;
    VornaEngine::GameObject* m_Target;
    bool m_Active;
    dorvan::String* m_LevelName;
    int32_t m_Step;
    dorvan::Object* m_Current;

    // After the wait the target's active state becomes active.
    static WaitSteps* ThenSetActive(float seconds, VornaEngine::GameObject* target, bool active);
    // After the wait the level of the name loads.
    static WaitSteps* ThenLoadLevel(float seconds, dorvan::String* levelName);

    bool MoveNext();
    dorvan::Object* GetCurrent() { return m_Current; }
    void Reset() {}
};

// Starts an asynchronous level load and resumes when it is done; the entry screen that started it keeps
// the running operation.
class LevelLoadSteps : public dorvan::Object
{
    DORVAN_CLASS(LevelLoadSteps)
public:
    dorvan::String* m_LevelName;
    dorvan::Object* m_Operation;
    int32_t m_Step;
    EntryScreen* m_Screen;

    static LevelLoadSteps* New(dorvan::String* levelName, EntryScreen* screen);
    bool MoveNext();
    dorvan::Object* GetCurrent() { return m_Operation; }
    void Reset() {}
};
}  // namespace FarmGame
