#pragma once

// The first screen and the scene's root references. EntryScreen waits for its intro tween, then shows
// its next object; its other operations are wired to the scene's buttons and animation events.
// RootRefs keeps the interface root and its fixed child for the other screens and starts the main
// music. EmptyMarker and CounterHolder carry no game behaviour.

#include "Scripts/Engine/Objects/GameObject.h"

namespace FarmGame
{
class EntryScreen : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(EntryScreen)
public:
    dorvan::Object* loadOperation;
    dorvan::Array<VornaEngine::GameObject*>* shownObjects;
    VornaEngine::GameObject* nextObject;
    VornaEngine::GameObject* introObject;
    VornaEngine::GameObject* startButton;

    // The intro wait: (the tween's duration + delay - 0.3) seconds, then nextObject shows.
    dorvan::Object* Start();
    void StartLoading();
    dorvan::Object* LoadLevel();
    void DisableStartButton();
    void EnableStartCollider();
    void ShowAll();
};

class RootRefs : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(RootRefs)
public:
    static RootRefs* Instance;
    // Set up by the main view once it exists: RootRefs' start calls it after starting the music.
    static void (*s_MainViewInit)();

    VornaEngine::GameObject* uiRoot;
    VornaEngine::GameObject* ownObject;
    VornaEngine::GameObject* rootChild;

    void Awake();
    void Start();
};

class EmptyMarker : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(EmptyMarker)
};

class CounterHolder : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(CounterHolder)
public:
    static CounterHolder* Instance;
    int32_t count;

    void Awake() { Instance = this; }
    int32_t GetCount() { return count; }
    void SetCount(int32_t value) { count = value; }
};
}  // namespace FarmGame
