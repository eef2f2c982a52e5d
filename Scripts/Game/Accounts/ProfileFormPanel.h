#pragma once

// The profile form: eight inputs checked (the two passwords alike and long enough) and sent to the server.

#include "Scripts/Engine/Objects/GameObject.h"
#include "Scripts/Kit/KitForward.h"

namespace FarmGame
{
class ProfileFormPanel : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(ProfileFormPanel)
public:
    static ProfileFormPanel* Instance;

    VornaEngine::GameObject* root;
    VornaEngine::GameObject* window;
    VornaEngine::GameObject* sendButton;
    Kiru::UIInput* input1;
    Kiru::UIInput* input2;
    Kiru::UILabel* caption;
    Kiru::UIInput* input3;
    Kiru::UIInput* input4;
    Kiru::UIInput* input5;
    Kiru::UIInput* input6;
    Kiru::UIInput* input7;
    Kiru::UIInput* input8;
    Kiru::UILabel* countdownLabel;
    float countdownStart;
    float countdownLeft;
    float countdownLength;
    bool countdownRunning;

    void Ctor();
    void Awake() { Instance = this; }
    void Start();
    void Update();
    void Open();
    void Close();
    void Send(VornaEngine::GameObject* clicked);
};
}  // namespace FarmGame
