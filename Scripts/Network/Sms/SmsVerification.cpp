/*
 * Passes SMS verification requests from the game to a plug-in on iOS and brings its answers back.
 * SmsVerification is the component the game talks to; it forwards requests to two bridge objects,
 * which check the platform, convert texts to UTF-8 and make the internal call. Awake creates the
 * bridges, and requests made before it are dropped. Many of the calls also hand over the name of
 * the component's game object. Answers arrive as JSON text in CallBack, which reads status and
 * action and calls OnComplete or OnError on the handler set through SetHandler.
 */
#include "Scripts/Network/Sms/SmsVerification.h"

#include "Platform/Dorvan/CoreLibrary/Hashtable.h"
#include "Platform/Dorvan/CoreLibrary/Numbers.h"
#include "Platform/Dorvan/CoreLibrary/Strings.h"
#include "Platform/Dorvan/InternalCall.h"
#include "Scripts/Engine/Application/Application.h"
#include "Scripts/Engine/Diagnostics/Debug.h"
#include "Scripts/Engine/Objects/GameObject.h"
#include "Scripts/Network/Json/JsonCodec.h"

#include <cmath>
#include <cstdio>
#include <string>

// The service's application key and secret are build settings (cmake VORNA_SMS_APP_KEY and
// VORNA_SMS_APP_SECRET); the stand-in service takes any non-empty pair.
#ifndef VORNA_SMS_APP_KEY
#define VORNA_SMS_APP_KEY "sms-app-key"
#endif
#ifndef VORNA_SMS_APP_SECRET
#define VORNA_SMS_APP_SECRET "sms-app-secret"
#endif

namespace GameNet
{
using dorvan::String;

namespace
{
// A managed text as the plug-in takes it: UTF-8 that lives for the call, null for null.
class SmsUtf8
{
public:
    // The flag records null separately, so that Get can tell a null text from an empty one.
    explicit SmsUtf8(const String* text) : m_Null(text == nullptr), m_Text(dorvan::ToUtf8(text)) {}
    // The pointer belongs to this object. In s_Call(SmsUtf8(key).Get()) the temporary lives to the
    // end of the full expression, and so through the call; a pointer stored in a variable first
    // would dangle before it was used.
    const char* Get() const { return m_Null ? nullptr : m_Text.c_str(); }

private:
    bool m_Null;
    std::string m_Text;
};

// The game object's name, or the default when reading it fails.
String* CallbackObjectNameOf(VornaEngine::GameObject* gameObject)
{
    // The default is assigned before the try, so it is what remains when reading the name raises.
    String* name = dorvan::NewStringUtf8(kSmsDefaultCallbackObject);
    try
    {
        // NullCheck stands inside the try, so what it raises is handled in the same way as a
        // failure of GetName.
        name = dorvan::NullCheck(gameObject)->GetName();
    }
    catch (const dorvan::ManagedThrow& thrown)
    {
        // Written to the standard output, not to the debug log.
        const std::string line = "SmsVerification: the game object's name cannot be read: " +
                                 dorvan::ToUtf8(thrown.Get()->GetMessage()) + "\n";
        std::fputs(line.c_str(), stdout);
        std::fflush(stdout);
    }
    return name;
}

// Convert.ToInt32 of a decoded member: null is 0, numbers round to the nearest (halves to even).
int32_t SmsMemberToInt32(dorvan::Object* value)
{
    if (!value)
        return 0;
    // A number sent as text is accepted too, and is parsed as an integer.
    if (auto* text = dorvan::As<String>(value))
        return dorvan::ParseInt32(text);
    const dorvan::TypeCode code = value->GetClass()->typeCode;
    if (code == dorvan::kTypeBoolean)
        return dorvan::UnboxValue<bool>(value) ? 1 : 0;
    // Numbers are expected as doubles. Any other boxed type, or a nested object, raises
    // InvalidCastException.
    if (code != dorvan::kTypeDouble)
        dorvan::Raise<dorvan::InvalidCastException>("The value cannot be converted to an Int32.");
    // Under the default rounding mode 2.5 gives 2 and 3.5 gives 4.
    const double rounded = std::nearbyint(dorvan::UnboxValue<double>(value));
    // The condition is written as a negation so that NaN, for which both comparisons are false,
    // raises as well. The test follows the rounding: 2147483647.4 becomes 2147483647 and passes,
    // while 2147483647.5 becomes 2147483648 and raises. Without it the cast below would be
    // undefined for such values.
    if (!(rounded >= -2147483648.0 && rounded <= 2147483647.0))
        dorvan::Raise<dorvan::OverflowException>("Value was either too large or too small for an Int32.");
    return static_cast<int32_t>(rounded);
}

// The plug-in exists on the iOS player only; elsewhere the bridges' calls do nothing.
bool OnIPhonePlatform()
{
    // Each bridge method that calls the plug-in asks this first and returns before its static call
    // object is set up, so on other platforms that object is not even constructed.
    return VornaEngine::Application::GetPlatform() == VornaEngine::Application::kPlatformIPhonePlayer;
}

void SmsLog(const std::string& text)
{
    VornaEngine::Debug::Log(dorvan::NewStringUtf8(text));
}
}  // namespace

// Both methods receive the action number and the "res" member of the answer, which can be null or
// something other than a text. CallBack picks the method by status.
DORVAN_DEFINE_INTERFACE(SmsVerificationHandler, "GameNet", "SmsVerificationHandler", "Assembly-CSharp")
{
    c.AbstractMethod<void(int32_t, dorvan::Object*)>("OnComplete");
    c.AbstractMethod<void(int32_t, dorvan::Object*)>("OnError");
}

// A plain record; SmsPlatformBridge::SubmitUserInfo reads its four fields and sends them as JSON.
DORVAN_DEFINE_CLASS(SmsUserInfo, "GameNet", "SmsUserInfo", "Assembly-CSharp", dorvan::Object)
{
    c.Field("phoneNumber", &SmsUserInfo::phoneNumber, dorvan::kFieldPublic);
    c.Field("nickName", &SmsUserInfo::nickName, dorvan::kFieldPublic);
    c.Field("uid", &SmsUserInfo::uid, dorvan::kFieldPublic);
    c.Field("avatar", &SmsUserInfo::avatar, dorvan::kFieldPublic);
    c.Constructor<&SmsUserInfo::Ctor>();
}

// --- SmsPlatformBridge

SmsPlatformBridge* SmsPlatformBridge::New(VornaEngine::GameObject* gameObject)
{
    SmsPlatformBridge* bridge = dorvan::New<SmsPlatformBridge>();
    // The name is read once, at creation. Renaming the game object afterwards does not change what
    // this bridge passes on.
    bridge->m_CallbackObjectName = CallbackObjectNameOf(gameObject);
    return bridge;
}

// The unnamed last parameter is accepted but not used, so the value given to SmsVerification::Init
// has no effect here.
void SmsPlatformBridge::Register(String* key, String* secret, bool)
{
    if (!OnIPhonePlatform())
        return;
    // The call object is a function-local static, constructed on the first pass on iOS and reused
    // afterwards. Its template signature must agree with the arguments given below.
    static dorvan::InternalCall<void(const char*, const char*)> s_Call("GameNet.SmsPlatformBridge::SmsBridgeRegisterApp");
    s_Call(SmsUtf8(key).Get(), SmsUtf8(secret).Get());
}

void SmsPlatformBridge::RequestCode(int32_t method, String* phoneNumber, String* zone)
{
    if (!OnIPhonePlatform())
        return;
    static dorvan::InternalCall<void(int32_t, const char*, const char*, const char*)> s_Call(
        "GameNet.SmsPlatformBridge::SmsBridgeRequestVerificationCode");
    // The callback object's name goes last, as in the other calls of this class that pass it.
    s_Call(method, SmsUtf8(phoneNumber).Get(), SmsUtf8(zone).Get(), SmsUtf8(m_CallbackObjectName).Get());
}

void SmsPlatformBridge::CommitCode(String* phoneNumber, String* zone, String* code)
{
    if (!OnIPhonePlatform())
        return;
    static dorvan::InternalCall<void(const char*, const char*, const char*, const char*)> s_Call(
        "GameNet.SmsPlatformBridge::SmsBridgeCommitVerificationCode");
    // The first three arguments are all texts, so the compiler would not notice a swap: phone
    // number, zone, then code.
    s_Call(SmsUtf8(phoneNumber).Get(), SmsUtf8(zone).Get(), SmsUtf8(code).Get(), SmsUtf8(m_CallbackObjectName).Get());
}

void SmsPlatformBridge::GetCountryZones()
{
    if (!OnIPhonePlatform())
        return;
    static dorvan::InternalCall<void(const char*)> s_Call("GameNet.SmsPlatformBridge::SmsBridgeGetCountryZones");
    s_Call(SmsUtf8(m_CallbackObjectName).Get());
}

void SmsPlatformBridge::GetContactFriends()
{
    if (!OnIPhonePlatform())
        return;
    static dorvan::InternalCall<void(const char*)> s_Call("GameNet.SmsPlatformBridge::SmsBridgeGetContactFriends");
    s_Call(SmsUtf8(m_CallbackObjectName).Get());
}

void SmsPlatformBridge::SubmitUserInfo(SmsUserInfo* info)
{
    if (!OnIPhonePlatform())
        return;
    static dorvan::InternalCall<void(const char*, const char*)> s_Call("GameNet.SmsPlatformBridge::SmsBridgeSubmitUserInfo");
    // The check comes after the platform test, so a null info goes unnoticed on every platform but
    // iOS.
    dorvan::NullCheck(info);
    dorvan::Hashtable* table = dorvan::Hashtable::New();
    // These keys become the member names of the JSON object that the plug-in receives, so they are
    // part of the exchange and are independent of the C++ field names.
    table->Set(dorvan::NewStringUtf8("phoneNumber"), info->phoneNumber);
    table->Set(dorvan::NewStringUtf8("avatar"), info->avatar);
    table->Set(dorvan::NewStringUtf8("nickName"), info->nickName);
    table->Set(dorvan::NewStringUtf8("uid"), info->uid);
    // The record travels as one JSON text. Both SmsUtf8 temporaries last until the call returns.
    s_Call(SmsUtf8(JsonCodec::Encode(table)).Get(), SmsUtf8(m_CallbackObjectName).Get());
}

void SmsPlatformBridge::GetVersion()
{
    if (!OnIPhonePlatform())
        return;
    static dorvan::InternalCall<void(const char*)> s_Call("GameNet.SmsPlatformBridge::SmsBridgeGetVersion");
    s_Call(SmsUtf8(m_CallbackObjectName).Get());
}

void SmsPlatformBridge::EnableContactFriends(bool enabled)
{
    if (!OnIPhonePlatform())
        return;
    static dorvan::InternalCall<void(int32_t)> s_Call("GameNet.SmsPlatformBridge::SmsBridgeEnableContactFriends");
    // The call takes an int32_t, so the flag is sent as 1 or 0. No callback object name is passed
    // here.
    s_Call(enabled ? 1 : 0);
}

DORVAN_DEFINE_CLASS(SmsPlatformBridge, "GameNet", "SmsPlatformBridge", "Assembly-CSharp", dorvan::Object)
{
    c.Field("callbackObjectName", &SmsPlatformBridge::m_CallbackObjectName, dorvan::kFieldPrivate);
    c.Method<&SmsPlatformBridge::Register>("Register");
    c.Method<&SmsPlatformBridge::RequestCode>("RequestCode");
    c.Method<&SmsPlatformBridge::CommitCode>("CommitCode");
    c.Method<&SmsPlatformBridge::GetCountryZones>("GetCountryZones");
    c.Method<&SmsPlatformBridge::GetContactFriends>("GetContactFriends");
    c.Method<&SmsPlatformBridge::SubmitUserInfo>("SubmitUserInfo");
    c.Method<&SmsPlatformBridge::GetVersion>("GetVersion");
    c.Method<&SmsPlatformBridge::EnableContactFriends>("EnableContactFriends");
}

// --- SmsSecondaryBridge

SmsSecondaryBridge* SmsSecondaryBridge::New(VornaEngine::GameObject* gameObject)
{
    SmsSecondaryBridge* bridge = dorvan::New<SmsSecondaryBridge>();
    // Each bridge reads the name for itself, so a failure is reported once per bridge, and both
    // then use the default.
    bridge->m_CallbackObjectName = CallbackObjectNameOf(gameObject);
    return bridge;
}

void SmsSecondaryBridge::Register(String* key, String* secret)
{
    if (!OnIPhonePlatform())
        return;
    // The entry has the same method name as the one in SmsPlatformBridge and differs only in the
    // class part of the quoted name, so the two must not be mixed up.
    static dorvan::InternalCall<void(const char*, const char*)> s_Call("GameNet.SmsSecondaryBridge::SmsBridgeRegisterApp");
    s_Call(SmsUtf8(key).Get(), SmsUtf8(secret).Get());
}

void SmsSecondaryBridge::ForwardValue(int32_t value)
{
    if (!OnIPhonePlatform())
        return;
    static dorvan::InternalCall<void(int32_t, const char*)> s_Call("GameNet.SmsSecondaryBridge::SmsBridgeEmptyCallWithValue");
    s_Call(value, SmsUtf8(m_CallbackObjectName).Get());
}

void SmsSecondaryBridge::Forward()
{
    if (!OnIPhonePlatform())
        return;
    static dorvan::InternalCall<void(const char*)> s_Call("GameNet.SmsSecondaryBridge::SmsBridgeEmptyCall");
    s_Call(SmsUtf8(m_CallbackObjectName).Get());
}

DORVAN_DEFINE_CLASS(SmsSecondaryBridge, "GameNet", "SmsSecondaryBridge", "Assembly-CSharp", dorvan::Object)
{
    c.Field("callbackObjectName", &SmsSecondaryBridge::m_CallbackObjectName, dorvan::kFieldPrivate);
    c.Method<&SmsSecondaryBridge::Register>("Register");
    c.Method<&SmsSecondaryBridge::ForwardValue>("ForwardValue");
    c.Method<&SmsSecondaryBridge::Forward>("Forward");
}

// --- SmsVerification

void SmsVerification::Ctor()
{
    // The base constructor runs first; the members set below belong to this class.
    ScriptBehaviour::Ctor();
    appKey = dorvan::NewStringUtf8(VORNA_SMS_APP_KEY);
    appSecret = dorvan::NewStringUtf8(VORNA_SMS_APP_SECRET);
    flag = true;
}

void SmsVerification::Awake()
{
    VornaEngine::GameObject* gameObject = GetGameObject();
    // Until this has run both bridges are null, and the null tests in the request methods below
    // turn each request into a silent no-op. Both bridges take their callback name from the same
    // game object.
    m_PlatformBridge = SmsPlatformBridge::New(gameObject);
    m_SecondaryBridge = SmsSecondaryBridge::New(gameObject);
}

void SmsVerification::SetHandler(dorvan::Object* handler)
{
    // Null is accepted and removes the handler. An object of another type raises before the
    // assignment, so the previous handler stays in place.
    if (handler && !dynamic_cast<SmsVerificationHandler*>(handler))
        dorvan::RaiseInvalidCast(handler->GetClass(), SmsVerificationHandler::StaticClass());
    m_Handler = handler;
}

// Registers with the key and secret given by the caller; the appKey and appSecret fields are not
// read here.
void SmsVerification::Init(String* key, String* secret, bool value)
{
    if (m_PlatformBridge)
        m_PlatformBridge->Register(key, secret, value);
}

void SmsVerification::GetVerificationCode(int32_t method, String* phoneNumber, String* zone)
{
    if (m_PlatformBridge)
        m_PlatformBridge->RequestCode(method, phoneNumber, zone);
}

void SmsVerification::CommitVerificationCode(String* code, String* phoneNumber, String* zone)
{
    // The order changes here: this method takes the code first, the bridge takes it last. All
    // three are strings, so a mistake would compile and send the code as the phone number.
    if (m_PlatformBridge)
        m_PlatformBridge->CommitCode(phoneNumber, zone, code);
}

void SmsVerification::GetCountryZones()
{
    if (m_PlatformBridge)
        m_PlatformBridge->GetCountryZones();
}

void SmsVerification::GetContactFriends()
{
    if (m_PlatformBridge)
        m_PlatformBridge->GetContactFriends();
}

void SmsVerification::SubmitUserInfo(SmsUserInfo* info)
{
    if (m_PlatformBridge)
        m_PlatformBridge->SubmitUserInfo(info);
}

void SmsVerification::GetVersion()
{
    if (m_PlatformBridge)
        m_PlatformBridge->GetVersion();
}

void SmsVerification::EnableContactFriends(bool enabled)
{
    if (m_PlatformBridge)
        m_PlatformBridge->EnableContactFriends(enabled);
}

void SmsVerification::ForwardSecondaryValue(int32_t value)
{
    if (m_SecondaryBridge)
        m_SecondaryBridge->ForwardValue(value);
}

void SmsVerification::ForwardSecondary()
{
    if (m_SecondaryBridge)
        m_SecondaryBridge->Forward();
}

// Handles one answer of the plug-in. For example, status 1, action 2 and res "ok" lead to
// OnComplete(2, "ok"); the same answer with status 2 leads to OnError(2, "ok"), and with status 3
// no handler is called.
void SmsVerification::CallBack(String* message)
{
    SmsLog("SmsVerification: result message received");
    if (!message)
        return;
    dorvan::Hashtable* table = dorvan::Cast<dorvan::Hashtable>(JsonCodec::Decode(message));
    // An answer without members ends here, before status and action are looked up.
    if (!table || table->Count() == 0)
        return;
    SmsLog("SmsVerification: result " + dorvan::ToUtf8(JsonCodec::Encode(table)));
    dorvan::String* statusKey = dorvan::NewStringUtf8("status");
    dorvan::String* actionKey = dorvan::NewStringUtf8("action");
    // A null member converts to 0, which is neither of the accepted status values, so such an
    // answer is dropped below. Both conversions run before that test, so an action that cannot be
    // converted raises whatever the status is.
    const int32_t status = SmsMemberToInt32(table->Get(statusKey));
    const int32_t action = SmsMemberToInt32(table->Get(actionKey));
    if (status != 1 && status != 2)
        return;
    SmsLog("SmsVerification: " + dorvan::ToUtf8(message));
    // The result can be any decoded value. The log lines below show it only when it is a text,
    // while the handler receives the object itself.
    dorvan::Object* result = table->Get(dorvan::NewStringUtf8("res"));
    // The handler is stored as a plain object, so it is cast again here. With no handler set the
    // cast gives null, and the answer is logged but not delivered.
    auto* handler = dynamic_cast<SmsVerificationHandler*>(m_Handler);
    if (status == 2)
    {
        SmsLog("SmsVerification: request failed: " + dorvan::ToUtf8(dorvan::As<String>(result)));
        if (handler)
            handler->OnError(action, result);
        // This return keeps a failed request from also being reported as done below.
        return;
    }
    SmsLog("SmsVerification: request done: " + dorvan::ToUtf8(dorvan::As<String>(result)));
    if (handler)
        handler->OnComplete(action, result);
}

DORVAN_DEFINE_CLASS(SmsVerification, "GameNet", "SmsVerification", "Assembly-CSharp", VornaEngine::ScriptBehaviour)
{
    c.Field("appKey", &SmsVerification::appKey, dorvan::kFieldPublic);
    c.Field("appSecret", &SmsVerification::appSecret, dorvan::kFieldPublic);
    c.Field("flag", &SmsVerification::flag, dorvan::kFieldPublic);
    c.Field("platformBridge", &SmsVerification::m_PlatformBridge, dorvan::kFieldPrivate);
    c.Field("handler", &SmsVerification::m_Handler, dorvan::kFieldPrivate);
    c.Field("secondaryBridge", &SmsVerification::m_SecondaryBridge, dorvan::kFieldPrivate);
    c.Constructor<&SmsVerification::Ctor>();
    c.Method<&SmsVerification::Awake>("Awake");
    c.Method<&SmsVerification::SetHandler>("SetHandler");
    c.Method<&SmsVerification::Init>("Init");
    c.Method<&SmsVerification::GetVerificationCode>("GetVerificationCode");
    c.Method<&SmsVerification::CommitVerificationCode>("CommitVerificationCode");
    c.Method<&SmsVerification::GetCountryZones>("GetCountryZones");
    c.Method<&SmsVerification::GetContactFriends>("GetContactFriends");
    c.Method<&SmsVerification::SubmitUserInfo>("SubmitUserInfo");
    c.Method<&SmsVerification::GetVersion>("GetVersion");
    c.Method<&SmsVerification::EnableContactFriends>("EnableContactFriends");
    c.Method<&SmsVerification::ForwardSecondaryValue>("ForwardSecondaryValue");
    c.Method<&SmsVerification::ForwardSecondary>("ForwardSecondary");
    // The registered name differs from the C++ name. Code that calls this method by name must use
    // "_callBack", so the text has to stay even if the C++ method is renamed.
    c.Method<&SmsVerification::CallBack>("_callBack");
}
}  // namespace GameNet
