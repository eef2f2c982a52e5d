/*
 * Passes the scripts' SMS requests to the shared service and sends each result as a JSON message
 * to the callback object the caller named. The message repeats the request's action number, so the
 * receiver can tell answers apart. AnswerTo makes the completion that the service calls later, and
 * SmsBridgeResultMessage writes the text; the version request needs no completion and answers
 * within the call. A request with a callback is dropped without an answer when one of its texts is
 * null.
 */
#include "Plugins/Sms/SmsBridge.h"

#include "Platform/Host/DeviceServices.h"
#include "Platform/Host/RunLoop.h"
#include "Platform/SmsService/SmsService.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/MessageQueue/NativeMessageQueue.h"

#include <nlohmann/json.hpp>


namespace
{
// The completion of a request: its result message to the callback object, from the client's worker.
sms::Completion AnswerTo(int32_t action, const char* callbackObject, std::string successText = {})
{
    // The object name is copied into the closure, because the caller's pointer need not outlive
    // the call while the completion runs later. A non-empty successText replaces the service's own
    // text; an empty one lets that text through.
    return [action, object = std::string(callbackObject), successText = std::move(successText)](const sms::ServiceResult& result) {
        const std::string message =
            SmsBridgeResultMessage(action, result.succeeded, successText.empty() ? result.text : successText,
                                   result.error.code, result.error.domain, result.error.details);
        SendNativeMessage(object.c_str(), kSmsCallbackMethod, message.c_str());
    };
}

std::string StringMember(const nlohmann::json& object, const char* name)
{
    auto member = object.find(name);
    // A missing member and one that is not a string both read as empty, so get never meets a wrong
    // type.
    return member != object.end() && member->is_string() ? member->get<std::string>() : std::string();
}
}  // namespace

std::string SmsBridgeResultMessage(int32_t action, bool succeeded, const std::string& successText, int32_t errorCode,
                                   const std::string& errorDomain, const std::string& errorDetails)
{
    // Status is 1 for success and 2 for failure. On failure res is an object written out as JSON
    // text, so res is a string in both cases and the receiver parses it a second time to reach
    // code, domain and userInfo.
    nlohmann::json message = {{"action", action}, {"status", succeeded ? 1 : 2}};
    if (succeeded)
        message["res"] = successText;
    else
        message["res"] = nlohmann::json{{"code", errorCode}, {"domain", errorDomain}, {"userInfo", errorDetails}}.dump();
    // Texts from the service are not trusted to be UTF-8: ill-formed bytes are replaced, not thrown on.
    return message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void SmsBridgeRegisterApp(const char* key, const char* secret)
{
    // Null becomes an empty text, since a std::string must not be built from a null pointer.
    sms::SmsService::Shared().RegisterApp(key ? key : "", secret ? secret : "");
}

void SmsBridgeRequestVerificationCode(int32_t method, const char* phoneNumber, const char* zone,
                                      const char* callbackObject)
{
    if (!phoneNumber || !zone || !callbackObject)
        return;
    sms::Completion answer = AnswerTo(kSmsActionRequestCode, callbackObject, "getCodeSuccess");
    // The stand-in sends no message: the code arrives on this device instead, as a phone shows an incoming
    // message (an alert on the main run loop, where one runs: a message box in a window) and on the
    // console, so that a player can type it. The service completes its requests one at a time, so the last code in its
    // outbox is this one.
    auto showAndAnswer = [answer = std::move(answer)](const sms::ServiceResult& result) {
        if (result.succeeded)
        {
            // Read only after a success, as back() on an empty outbox would be undefined. The
            // entry is copied, so the texts below do not depend on the outbox staying unchanged.
            const sms::SentCode sent = sms::SmsService::Shared().Outbox().back();
            const bool voice = sent.method == sms::CodeMethod::kVoiceCall;
            PrintConsole("SMS verification code for +%s %s (%s): %s\n", sent.zone.c_str(), sent.phoneNumber.c_str(),
                         voice ? "voice call" : "text message", sent.code.c_str());
            host::AlertRecord alert{voice ? "Voice call" : "Message",
                                    "Your verification code is " + sent.code + " (for +" + sent.zone + " " +
                                        sent.phoneNumber + ").",
                                    {"OK"}};
            // This completion runs on the service's worker, so the alert is handed to the main run
            // loop. The closure owns the alert because the local one is gone by the time it is
            // shown.
            host::PostToMainRunLoop([alert = std::move(alert)] { host::PresentAlert(alert); });
        }
        // The script is answered after success and failure alike; only the alert depends on
        // success.
        answer(result);
    };
    // Method 1 asks for a voice call; any other value means a text message.
    sms::SmsService::Shared().RequestCode(method == 1 ? sms::CodeMethod::kVoiceCall : sms::CodeMethod::kTextMessage,
                                          phoneNumber, zone, std::move(showAndAnswer));
}

void SmsBridgeCommitVerificationCode(const char* phoneNumber, const char* zone, const char* code,
                                     const char* callbackObject)
{
    if (!phoneNumber || !zone || !code || !callbackObject)
        return;
    sms::SmsService::Shared().CommitCode(phoneNumber, zone, code,
                                         AnswerTo(kSmsActionCommitCode, callbackObject, "commitVerificationCode"));
}

void SmsBridgeGetCountryZones(const char* callbackObject)
{
    // No fixed success text is given here, so the script receives the text the service returned.
    if (callbackObject)
        sms::SmsService::Shared().GetCountryZones(AnswerTo(kSmsActionCountryZones, callbackObject));
}

void SmsBridgeGetContactFriends(const char* callbackObject)
{
    if (callbackObject)
        sms::SmsService::Shared().GetContactFriends(AnswerTo(kSmsActionContactFriends, callbackObject));
}

void SmsBridgeSubmitUserInfo(const char* userInfoJson, const char* callbackObject)
{
    if (!userInfoJson || !callbackObject)
        return;
    sms::UserInfo info;
    // With exceptions turned off, malformed text gives a discarded value, for which is_object is
    // false. The request still goes out then, with the user info left at its defaults.
    const nlohmann::json parsed = nlohmann::json::parse(userInfoJson, nullptr, false);
    if (parsed.is_object() && !parsed.empty())
    {
        info.phoneNumber = StringMember(parsed, "phoneNumber");
        info.avatar = StringMember(parsed, "avatar");
        info.nickName = StringMember(parsed, "nickName");
        info.uid = StringMember(parsed, "uid");
    }
    sms::SmsService::Shared().SubmitUserInfo(std::move(info),
                                             AnswerTo(kSmsActionSubmitUserInfo, callbackObject, "submitUserInfoSuccess"));
}

void SmsBridgeGetVersion(const char* callbackObject)
{
    if (!callbackObject)
        return;
    // The version is at hand, so the message is built as a success directly; the zero code and
    // empty error texts are ignored in that case.
    const std::string message =
        SmsBridgeResultMessage(kSmsActionVersion, true, sms::SmsService::Shared().Version(), 0, "", "");
    SendNativeMessage(callbackObject, kSmsCallbackMethod, message.c_str());
}

void SmsBridgeEnableContactFriends(int32_t enabled)
{
    PrintConsole("SMS contact friend matching %s\n", enabled ? "on" : "off");
    sms::SmsService::Shared().EnableContactFriends(enabled != 0);
}

// Accepts the call and ignores its arguments; no message goes back.
void SmsBridgeEmptyCallWithValue(int32_t, const char*)
{
}

void SmsBridgeEmptyCall(const char*)
{
}
