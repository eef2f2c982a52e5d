/*
 * Queues each service request as a closure that one worker thread runs in order, so a completion
 * is called on that thread and not on the caller's. Registration, the contact-friends switch and
 * the test hooks skip the queue and act at once. A request therefore judges the state as it stands
 * when the worker reaches it, not when it was made. One mutex guards the queue and the service's
 * data, and completions run with it released.
 */
#include "Platform/SmsService/SmsService.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <random>

namespace sms
{
namespace
{
// std::all_of is true for an empty range, so emptiness is tested separately.
bool IsDigits(const std::string& text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The text stays empty on failure; the details travel in the error.
ServiceResult Failure(int32_t code, std::string details)
{
    ServiceResult result;
    result.error = ServiceError{code, kErrorDomain, std::move(details)};
    return result;
}

ServiceResult Success(std::string text)
{
    ServiceResult result;
    result.succeeded = true;
    result.text = std::move(text);
    return result;
}

// A braced list whose elements are all pairs starting with a string becomes a JSON object, not an
// array of arrays.
nlohmann::json UserJson(const UserInfo& user)
{
    return {{"phoneNumber", user.phoneNumber}, {"avatar", user.avatar}, {"nickName", user.nickName}, {"uid", user.uid}};
}

// The rules are regular expressions with the backslash escaped for C++. The one for "86" reads
// ^1\d{10}$: a 1 and ten more digits, eleven in all.
std::vector<Zone> DefaultZones()
{
    return {
        {"1", "US", "^\\d{10}$"},   {"33", "FR", "^\\d{9}$"},   {"44", "GB", "^\\d{10}$"},
        {"49", "DE", "^\\d{10,11}$"}, {"81", "JP", "^\\d{10}$"}, {"86", "CN", "^1\\d{10}$"},
    };
}
}  // namespace

SmsService& SmsService::Shared()
{
    static SmsService service;
    return service;
}

SmsService::SmsService() : m_Zones(DefaultZones()), m_Worker([this] { Run(); })
{
}

// The flag is set under the lock so that the worker can't miss it between testing its condition
// and going to sleep. The join returns once Run has emptied the queue, including requests that
// completions add meanwhile.
SmsService::~SmsService()
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Stopping = true;
    }
    m_Wake.notify_all();
    m_Worker.join();
}

void SmsService::Post(std::function<void()> work)
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Work.push_back(std::move(work));
    }
    m_Wake.notify_one();
}

// Holds the lock except while a request runs, so that other threads can post and the request can
// lock the mutex itself.
void SmsService::Run()
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    for (;;)
    {
        // Stopping alone doesn't end the loop: while work is queued the test below fails and the
        // next request runs.
        m_Wake.wait(lock, [this] { return m_Stopping || !m_Work.empty(); });
        if (m_Work.empty())
            return;  // stopping, with nothing left to do
        std::function<void()> work = std::move(m_Work.front());
        m_Work.pop_front();
        // Covers the time when the queue is already empty but its last request is still running;
        // without it WaitUntilIdle would return before that completion had finished.
        m_Busy = true;
        lock.unlock();
        work();
        lock.lock();
        m_Busy = false;
        if (m_Work.empty())
            m_Idle.notify_all();
    }
}

// Must not be called from a completion: m_Busy stays true until that completion returns, so the
// wait would never end.
void SmsService::WaitUntilIdle()
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    m_Idle.wait(lock, [this] { return m_Work.empty() && !m_Busy; });
}

// Takes no lock, because the requests call it while holding m_Mutex, which isn't recursive.
ServiceResult SmsService::NotRegistered() const
{
    return Failure(kErrorNotRegistered, "The application is not registered with the service.");
}

// Keeps only whether both values were given, not the values. Calling it again with an empty one
// ends the registration.
void SmsService::RegisterApp(std::string key, std::string secret)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Registered = !key.empty() && !secret.empty();
}

// Checks run in a fixed order: registration, zone, then number. The number test is the same for
// each zone: digits only, 5 to 15 of them, so "1234" fails and "12345" passes.
void SmsService::RequestCode(CodeMethod method, std::string phoneNumber, std::string zone, Completion completion)
{
    Post([this, method, phoneNumber = std::move(phoneNumber), zone = std::move(zone), completion = std::move(completion)] {
        ServiceResult result;
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            const bool knownZone =
                std::any_of(m_Zones.begin(), m_Zones.end(), [&](const Zone& candidate) { return candidate.zone == zone; });
            if (!m_Registered)
                result = NotRegistered();
            else if (!knownZone)
                result = Failure(kErrorUnknownZone, "The zone is not served.");
            else if (!IsDigits(phoneNumber) || phoneNumber.size() < 5 || phoneNumber.size() > 15)
                result = Failure(kErrorInvalidPhoneNumber, "The phone number is not valid.");
            else
            {
                static std::mt19937 generator{std::random_device{}()};
                // Both bounds are inclusive, so the code has four digits and no leading zero.
                const std::string code = std::to_string(std::uniform_int_distribution<int>(1000, 9999)(generator));
                m_Outbox.push_back(SentCode{method, zone, phoneNumber, code});
                result = Success("");
            }
        }
        // Called after the lock's scope ends, so a completion may read the outbox or make another
        // request without deadlock. It must hold a function: calling an empty one throws, and Run
        // catches nothing.
        completion(result);
    });
}

void SmsService::CommitCode(std::string phoneNumber, std::string zone, std::string code, Completion completion)
{
    Post([this, phoneNumber = std::move(phoneNumber), zone = std::move(zone), code = std::move(code),
          completion = std::move(completion)] {
        ServiceResult result;
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            // Searches from the newest entry back. If 1111 and then 2222 went to the same number
            // and zone, only 2222 is accepted.
            auto last = std::find_if(m_Outbox.rbegin(), m_Outbox.rend(), [&](const SentCode& sent) {
                return sent.phoneNumber == phoneNumber && sent.zone == zone;
            });
            if (!m_Registered)
                result = NotRegistered();
            else if (last == m_Outbox.rend())
                result = Failure(kErrorNoCodeSent, "No code was sent to this number.");
            else if (last->code != code)
                result = Failure(kErrorWrongCode, "The verification code is wrong.");
            else
                result = Success("");
        }
        completion(result);
    });
}

void SmsService::GetCountryZones(Completion completion)
{
    Post([this, completion = std::move(completion)] {
        ServiceResult result;
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            if (!m_Registered)
                result = NotRegistered();
            else
            {
                // Starts as an array so that an empty list is written as [] and not null.
                nlohmann::json zones = nlohmann::json::array();
                for (const Zone& zone : m_Zones)
                    zones.push_back({{"zone", zone.zone}, {"country", zone.country}, {"rule", zone.rule}});
                result = Success(zones.dump());
            }
        }
        completion(result);
    });
}

void SmsService::GetContactFriends(Completion completion)
{
    Post([this, completion = std::move(completion)] {
        ServiceResult result;
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            if (!m_Registered)
                result = NotRegistered();
            else if (!m_ContactFriends)
                result = Failure(kErrorContactFriendsDisabled, "Contact friend matching is off.");
            else
            {
                nlohmann::json friends = nlohmann::json::array();
                for (const UserInfo& user : m_Friends)
                    friends.push_back(UserJson(user));
                result = Success(friends.dump());
            }
        }
        completion(result);
    });
}

// Only the uid is checked. A repeated uid adds another record rather than replacing the first.
void SmsService::SubmitUserInfo(UserInfo info, Completion completion)
{
    Post([this, info = std::move(info), completion = std::move(completion)] {
        ServiceResult result;
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            if (!m_Registered)
                result = NotRegistered();
            else if (info.uid.empty())
                result = Failure(kErrorInvalidUserInfo, "The user record has no identifier.");
            else
            {
                m_Submitted.push_back(info);
                result = Success("");
            }
        }
        completion(result);
    });
}

// Also affects friend requests that are queued but haven't run yet.
void SmsService::EnableContactFriends(bool enabled)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_ContactFriends = enabled;
}

bool SmsService::ContactFriendsEnabled() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_ContactFriends;
}

// Returns a copy, so the caller can walk it while the worker adds entries. Call WaitUntilIdle
// first to see the codes of requests just made.
std::vector<SentCode> SmsService::Outbox() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Outbox;
}

std::vector<UserInfo> SmsService::SubmittedUsers() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Submitted;
}

bool SmsService::IsRegistered() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Registered;
}

void SmsService::SetContactFriends(std::vector<UserInfo> friends)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Friends = std::move(friends);
}

// Waits first, so that a request still queued can't add to the lists after they are cleared. The
// wait locks the mutex itself and so must come before the lock here. The zones are kept.
void SmsService::ResetForTesting()
{
    WaitUntilIdle();
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Registered = false;
    m_ContactFriends = true;
    m_Outbox.clear();
    m_Submitted.clear();
    m_Friends.clear();
}
}  // namespace sms
