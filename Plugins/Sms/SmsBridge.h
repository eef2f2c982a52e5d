#pragma once

// The SMS-verification plug-in's entry points, called by the managed binding with UTF-8 texts that live
// for the call. Every asynchronous request answers its callback object's "_callBack" through the
// native-to-script message queue with a result message: the JSON object {"action", "status", "res"},
// status 1 for success and 2 for failure, where a failure's "res" is the JSON text of {"code",
// "domain", "userInfo"}.

#include <cstdint>
#include <string>

// Action codes of the result messages.
enum SmsBridgeAction : int32_t
{
    kSmsActionRequestCode = 1,
    kSmsActionCommitCode = 2,
    kSmsActionCountryZones = 3,
    kSmsActionSubmitUserInfo = 4,
    kSmsActionContactFriends = 5,
    kSmsActionVersion = 6,
};

inline constexpr const char* kSmsCallbackMethod = "_callBack";

extern "C"
{
// Neither text is logged.
void SmsBridgeRegisterApp(const char* key, const char* secret);
// method 0: text message, 1: voice call. A null number, zone or callback object does nothing.
void SmsBridgeRequestVerificationCode(int32_t method, const char* phoneNumber, const char* zone,
                                      const char* callbackObject);
// Any null argument does nothing.
void SmsBridgeCommitVerificationCode(const char* phoneNumber, const char* zone, const char* code,
                                     const char* callbackObject);
void SmsBridgeGetCountryZones(const char* callbackObject);
void SmsBridgeGetContactFriends(const char* callbackObject);
// A text that decodes to a non-empty object fills the user record from its "phoneNumber", "avatar",
// "nickName" and "uid" members; anything else submits an empty record.
void SmsBridgeSubmitUserInfo(const char* userInfoJson, const char* callbackObject);
// Answers at once (status 1, the client's version).
void SmsBridgeGetVersion(const char* callbackObject);
void SmsBridgeEnableContactFriends(int32_t enabled);
// The two empty calls of the secondary bridge: (value, callback object) and (callback object).
void SmsBridgeEmptyCallWithValue(int32_t value, const char* callbackObject);
void SmsBridgeEmptyCall(const char* callbackObject);
}

// The result message's text.
std::string SmsBridgeResultMessage(int32_t action, bool succeeded, const std::string& successText, int32_t errorCode,
                                   const std::string& errorDomain, const std::string& errorDetails);
