#pragma once

// A sample script that asks the user for the camera and the microphone when it starts, and logs once
// what the user answered.

#include "Scripts/Engine/Objects/EngineObject.h"

namespace VornaEngine
{
class AsyncOperation;
}

namespace VornaSample
{
class AuthorizationAsker : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(AuthorizationAsker)
public:
    static constexpr int32_t kMode = 3;
    static constexpr const char* kRequestedMessage = "AuthorizationAsker: asked";
    static constexpr const char* kGrantedMessage = "AuthorizationAsker: granted";
    static constexpr const char* kRefusedMessage = "AuthorizationAsker: refused";

    void Start();
    void Update();

    VornaEngine::AsyncOperation* m_Request;
    bool m_Answered;
};
}  // namespace VornaSample
