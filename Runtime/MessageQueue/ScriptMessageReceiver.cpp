/*
 * Finds the active game object a native message is addressed to, hands the message's value to its
 * scripts, and reports whether it was delivered, the object was not found or nothing received it.
 */
#include "Runtime/MessageQueue/ScriptMessageReceiver.h"

#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/Transform.h"
#include "Runtime/Scripting/ScriptBehaviourInternalCalls.h"

NativeMessageReceiver::Result ScriptMessageReceiver::Receive(const NativeMessage& message)
{
    if (message.objectName.empty())
        return Result::kObjectNotFound;
    Transform* transform = FindActiveTransformWithPath(message.objectName.c_str());
    GameObject* gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
    if (gameObject == nullptr)
        return Result::kObjectNotFound;
    // False means the object exists but no script took the call.
    const bool received = SendMessageToScripts(*gameObject, message.methodName.c_str(),
                                               NativeMessageValueToManaged(message.value));
    return received ? Result::kDelivered : Result::kNoReceiver;
}
