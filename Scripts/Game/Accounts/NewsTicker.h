#pragma once

// The news ticker: scrolls queued broadcasts across the screen one at a time, with a pause between two.

#include "Platform/Dorvan/CoreLibrary/List.h"
#include "Scripts/Engine/Objects/GameObject.h"
#include "Scripts/Kit/KitForward.h"

namespace FarmGame
{
class NewsTicker : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(NewsTicker)
public:
    static constexpr int32_t kIdle = 0;
    static constexpr int32_t kScrolling = 1;
    static constexpr int32_t kPausing = 2;
    static NewsTicker* Instance;

    VornaEngine::GameObject* root;
    Kiru::UILabel* label;
    float finishedAt;
    float pause;
    float speed;
    dorvan::List<dorvan::String*>* queue;
    int32_t state;

    void Ctor();
    void Awake() { Instance = this; }
    void Start();
    void Update();
    void AddMessage(dorvan::String* text, int32_t count);
    void OnScrollFinished();
};
}  // namespace FarmGame
