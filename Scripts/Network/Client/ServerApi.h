#pragma once

// The request catalogue of the game's screens. NetManager owns the game's one client and sends most
// requests; ServerApi sends the shared command request (an action and a framed payload) and remembers
// the last command's action and slot, by which the reply handler tells the replies apart.

#include "Platform/Dorvan/Runtime.h"

#include <initializer_list>
#include <string>
#include <utility>

namespace GameNet
{
class NetClient;

// The keys and names of the game's requests (Scripts/Network/Protocol/README.md).
namespace RequestKeys
{
inline constexpr const char* kAccount = "account";
inline constexpr const char* kCredential = "password";
inline constexpr const char* kThird = "phone";
inline constexpr const char* kName = "name";
inline constexpr const char* kValue = "value";
inline constexpr const char* kFifth = "line5";
inline constexpr const char* kSixth = "line6";
inline constexpr const char* kSeventh = "line7";
inline constexpr const char* kPage = "page";
inline constexpr const char* kCategory = "category";
inline constexpr const char* kPost = "record";
inline constexpr const char* kNumber = "number";
inline constexpr const char* kSecondNumber = "amount";
inline constexpr const char* kAction = "action";
inline constexpr const char* kPayload = "payload";
inline constexpr const char* kId = "id";
inline constexpr const char* kText = "text";
inline constexpr const char* kCode = "code";
}  // namespace RequestKeys

// The command request's actions.
namespace CommandActions
{
inline constexpr const char* kPlant = "plant";        // action 1
inline constexpr const char* kHarvest = "harvest";    // action 2
inline constexpr const char* kWater = "water";        // action 3
inline constexpr const char* kRefill = "refill";      // action 4
inline constexpr const char* kRemark = "remark";      // action 5
inline constexpr const char* kDaily = "daily";        // action 6
inline constexpr const char* kShare = "share";        // action 7
inline constexpr const char* kRate = "rate";          // action 8
inline constexpr const char* kGift = "gift";          // action 9
inline constexpr const char* kProfile = "profile";    // the user-information panel's own action
}  // namespace CommandActions

// One argument value of a request: a text, a 32-bit integer or a table.
struct RequestValue
{
    enum Kind { kText, kInteger, kObject } kind;
    std::string text;
    int32_t integer = 0;
    dorvan::Object* object = nullptr;  // lives on the caller's stack for the call

    RequestValue(const char* value) : kind(kText), text(value) {}
    RequestValue(std::string value) : kind(kText), text(std::move(value)) {}
    RequestValue(int32_t value) : kind(kInteger), integer(value) {}
    RequestValue(dorvan::Object* value) : kind(kObject), object(value) {}
};
using RequestPairs = std::initializer_list<std::pair<const char*, RequestValue>>;

// The argument array key, value, key, value ... of the pairs.
dorvan::Array<dorvan::Object*>* RequestArguments(RequestPairs pairs);
// A text as it stands inside a payload's quotes: a quote or backslash in it must not end the text, so
// those are escaped, and control characters are written as \u00XX.
std::string EscapePayloadText(const std::string& text);
// The payload frame of one or two arguments: ["a"] or ["a","b"].
std::string CommandPayload(const std::string& first);
std::string CommandPayload(const std::string& first, const std::string& second);

class ServerApi : public dorvan::Object
{
    DORVAN_CLASS(ServerApi)
public:
    static constexpr const char* kDefaultArgument = "0";

    dorvan::String* m_PendingAction;
    dorvan::String* m_LastArgument;

    static ServerApi* s_Instance;
    static ServerApi* GetInstance();

    // The slot number and the seed as the texts they are sent as.
    void Request01(const std::string& slot, const std::string& seed);  // plant
    void Request02(const std::string& slot);                           // harvest
    void Request03(int32_t slot);
    void Request04(int32_t slot);
    static void Request05(int32_t id);  // the farm of the account
    void Request06(const std::string& text);
    void Request07();
    void Request08(const std::string& account);
    void Request09(const std::string& account, const std::string& credential, const std::string& third,
                   const std::string& name, RequestValue fifth);
    void Request10(const std::string& text);
    static void Request11();
    void Request12(const std::string& text);

    std::string PendingAction() const { return dorvan::ToUtf8(m_PendingAction); }
    std::string LastArgument() const { return dorvan::ToUtf8(m_LastArgument); }

    void Ctor();

private:
    void Record(const char* action, const std::string& argument);
    void RecordAction(const char* action);
};

// Sends name with the pairs through the network manager's client; nothing without a client. False when
// nothing went out (no client, not connected, the request too long for a frame, the send failed).
bool SendRequest(const char* name, RequestPairs pairs);
}  // namespace GameNet
