/*
 * Requests user authorization once at start, then polls from Update until the request mode reads 0
 * and logs a single granted or refused line. The stored request gates the polling and m_Answered
 * ends it, so Start has to run before Update can report anything.
 */
#include "Scripts/Sample/AuthorizationAsker.h"

#include "Scripts/Engine/Application/Application.h"
#include "Scripts/Engine/Coroutines/YieldInstructions.h"
#include "Scripts/Engine/Diagnostics/Debug.h"
#include "Scripts/Sample/SampleAssembly.h"

namespace VornaSample
{
namespace VE = VornaEngine;

void AuthorizationAsker::Start()
{
    m_Request = VE::Application::RequestUserAuthorization(kMode);
    if (m_Request != nullptr)
        VE::Debug::Log(dorvan::NewStringUtf8(kRequestedMessage));
}

void AuthorizationAsker::Update()
{
    // A nonzero request mode is taken as a question still open, so the check is repeated on the
    // next update.
    if (m_Request == nullptr || m_Answered || VE::Application::GetUserAuthorizationRequestMode() != 0)
        return;
    // Makes later updates return early, so the answer is logged once.
    m_Answered = true;
    VE::Debug::Log(dorvan::NewStringUtf8(VE::Application::HasUserAuthorization(kMode) ? kGrantedMessage
                                                                                         : kRefusedMessage));
}

DORVAN_DEFINE_CLASS(AuthorizationAsker, "VornaSample", "AuthorizationAsker", kSampleAssemblyName,
                    VornaEngine::ScriptBehaviour)
{
    c.Field("m_Request", &AuthorizationAsker::m_Request, dorvan::kFieldPrivate);
    c.Field("m_Answered", &AuthorizationAsker::m_Answered, dorvan::kFieldPrivate);
    c.Constructor<&AuthorizationAsker::Ctor>();
    c.Method<&AuthorizationAsker::Start>("Start");
    c.Method<&AuthorizationAsker::Update>("Update");
}
}  // namespace VornaSample
