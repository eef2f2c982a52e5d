#pragma once

// The SMS-verification service client as the platform bridge calls it: register the application, have a
// verification code sent by text or voice, commit a code, the country zones, contact friends, user
// information and the client's version. Requests complete on the client's own worker thread, one at a
// time in the order made, as the platform client's completion blocks do.
//
// Linux has no such service: nothing goes over the network and no device data is collected. A code
// that is "sent" goes to an outbox that tests read (and the plug-in shows on the console, so that a
// player can type it); a commit checks the last code sent to that number in that zone.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace sms
{
// A failure as the service reports it: a code, a domain and a readable detail.
struct ServiceError
{
    int32_t code = 0;
    std::string domain;
    std::string details;
};

// The answer to a request: on success its text (a fixed word or a JSON document, as the request
// says); on failure the error.
struct ServiceResult
{
    bool succeeded = false;
    std::string text;
    ServiceError error;
};

using Completion = std::function<void(const ServiceResult& result)>;

enum class CodeMethod : int32_t
{
    kTextMessage = 0,
    kVoiceCall = 1,
};

struct SentCode
{
    CodeMethod method = CodeMethod::kTextMessage;
    std::string zone;
    std::string phoneNumber;
    std::string code;
};

struct UserInfo
{
    std::string phoneNumber;
    std::string avatar;
    std::string nickName;
    std::string uid;
};

struct Zone
{
    std::string zone;     // the calling code, digits only ("86")
    std::string country;  // the region's two-letter code
    std::string rule;     // a pattern that the zone's numbers match
};

// Error codes of the stand-in (domain kErrorDomain).
enum ServiceErrorCode : int32_t
{
    kErrorNotRegistered = 400,
    kErrorInvalidPhoneNumber = 457,
    kErrorUnknownZone = 458,
    kErrorNoCodeSent = 466,
    kErrorWrongCode = 468,
    kErrorContactFriendsDisabled = 480,
    kErrorInvalidUserInfo = 481,
};
inline constexpr const char* kErrorDomain = "SmsService";
inline constexpr const char* kVersion = "2.0.0";

class SmsService
{
public:
    // The process's one client, made on first use.
    static SmsService& Shared();

    SmsService();
    // Waits for the requests already made, then stops the worker.
    ~SmsService();
    SmsService(const SmsService&) = delete;
    SmsService& operator=(const SmsService&) = delete;

    // Both must be non-empty for later requests to succeed; they are never logged.
    void RegisterApp(std::string key, std::string secret);
    void RequestCode(CodeMethod method, std::string phoneNumber, std::string zone, Completion completion);
    void CommitCode(std::string phoneNumber, std::string zone, std::string code, Completion completion);
    // Success text: a JSON array of {"zone", "country", "rule"} objects.
    void GetCountryZones(Completion completion);
    // Success text: a JSON array of the friends' user records; fails while matching is off.
    void GetContactFriends(Completion completion);
    void SubmitUserInfo(UserInfo info, Completion completion);
    void EnableContactFriends(bool enabled);
    bool ContactFriendsEnabled() const;
    std::string Version() const { return kVersion; }

    // Blocks until every request made so far has completed (its completion returned).
    void WaitUntilIdle();

    // Test hooks.
    std::vector<SentCode> Outbox() const;
    std::vector<UserInfo> SubmittedUsers() const;
    bool IsRegistered() const;
    void SetContactFriends(std::vector<UserInfo> friends);
    // Forgets the registration, the outbox, the submissions and the friends; matching back on.
    void ResetForTesting();

private:
    void Post(std::function<void()> work);
    void Run();
    ServiceResult NotRegistered() const;

    mutable std::mutex m_Mutex;
    std::condition_variable m_Wake;
    std::condition_variable m_Idle;
    std::deque<std::function<void()>> m_Work;
    bool m_Busy = false;
    bool m_Stopping = false;

    bool m_Registered = false;
    bool m_ContactFriends = true;
    std::vector<SentCode> m_Outbox;
    std::vector<UserInfo> m_Submitted;
    std::vector<UserInfo> m_Friends;
    std::vector<Zone> m_Zones;
    std::thread m_Worker;  // last: it starts once everything above exists
};
}  // namespace sms
