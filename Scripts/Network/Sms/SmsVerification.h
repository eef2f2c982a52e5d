#pragma once

// The managed binding of the SMS-verification service: a behaviour component that the SMS screen finds
// on its game object, two small bridges that hand each request to the native plug-in (naming this game
// object as the one to answer), and the result path back: the plug-in's result message arrives at
// `_callBack`, is decoded with JsonCodec and goes to the handler the screen registered.

#include "Platform/Dorvan/Runtime.h"
#include "Scripts/Engine/Objects/EngineObject.h"

namespace VornaEngine
{
class GameObject;
}

namespace GameNet
{
// What a screen implements to hear results; result is the message's decoded "res" value (a string in
// every message the plug-in sends).
class SmsVerificationHandler
{
    DORVAN_CLASS(SmsVerificationHandler)
public:
    virtual ~SmsVerificationHandler() = default;
    virtual void OnComplete(int32_t action, dorvan::Object* result) = 0;
    virtual void OnError(int32_t action, dorvan::Object* result) = 0;
};

class SmsUserInfo : public dorvan::Object
{
    DORVAN_CLASS(SmsUserInfo)
public:
    dorvan::String* phoneNumber;
    dorvan::String* nickName;
    dorvan::String* uid;
    dorvan::String* avatar;

    void Ctor() {}
};

// The callback object name both bridges start from, until the game object's name is read.
inline constexpr const char* kSmsDefaultCallbackObject = "SmsVerification";

class SmsPlatformBridge : public dorvan::Object
{
    DORVAN_CLASS(SmsPlatformBridge)
public:
    dorvan::String* m_CallbackObjectName;

    static SmsPlatformBridge* New(VornaEngine::GameObject* gameObject);

    void Register(dorvan::String* key, dorvan::String* secret, bool flag);
    void RequestCode(int32_t method, dorvan::String* phoneNumber, dorvan::String* zone);
    void CommitCode(dorvan::String* phoneNumber, dorvan::String* zone, dorvan::String* code);
    void GetCountryZones();
    void GetContactFriends();
    // A null record raises NullReferenceException before anything is sent.
    void SubmitUserInfo(SmsUserInfo* info);
    void GetVersion();
    void EnableContactFriends(bool enabled);
};

class SmsSecondaryBridge : public dorvan::Object
{
    DORVAN_CLASS(SmsSecondaryBridge)
public:
    dorvan::String* m_CallbackObjectName;

    static SmsSecondaryBridge* New(VornaEngine::GameObject* gameObject);

    void Register(dorvan::String* key, dorvan::String* secret);
    void ForwardValue(int32_t value);
    void Forward();
};

class SmsVerification : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(SmsVerification)
public:
    dorvan::String* appKey;
    dorvan::String* appSecret;
    bool flag;
    SmsPlatformBridge* m_PlatformBridge;
    dorvan::Object* m_Handler;  // an SmsVerificationHandler
    SmsSecondaryBridge* m_SecondaryBridge;

    void Ctor();
    void Awake();

    // An object that does not implement SmsVerificationHandler raises InvalidCastException.
    void SetHandler(dorvan::Object* handler);
    void Init(dorvan::String* key, dorvan::String* secret, bool flag);
    void GetVerificationCode(int32_t method, dorvan::String* phoneNumber, dorvan::String* zone);
    void CommitVerificationCode(dorvan::String* code, dorvan::String* phoneNumber, dorvan::String* zone);
    void GetCountryZones();
    void GetContactFriends();
    void SubmitUserInfo(SmsUserInfo* info);
    void GetVersion();
    void EnableContactFriends(bool enabled);
    void ForwardSecondaryValue(int32_t value);
    void ForwardSecondary();

    // The plug-in's result message.
    void CallBack(dorvan::String* message);
};
}  // namespace GameNet
