/*
 * Turns a request's name and key and value pairs into the flat argument array the client takes,
 * and sends it. SendRequest is the way out for the requests here and for NetManager's; it needs a
 * manager with a client, and otherwise logs an error and answers false. ServerApi is a single
 * object made at first use that also remembers the last recorded action and argument. Its command
 * requests share one request name and differ in the action and in a payload written as a JSON
 * array of strings.
 */
#include "Scripts/Network/Client/ServerApi.h"

#include "Scripts/Network/Client/GameNetClient.h"
#include "Scripts/Network/Client/NetLog.h"
#include "Scripts/Network/Client/NetManager.h"
#include "Scripts/Network/Wire/MessageNode.h"

namespace GameNet
{
using namespace RequestKeys;
using namespace CommandActions;

ServerApi* ServerApi::s_Instance = nullptr;

// Lays the pairs out as key, value, key, value: two pairs give four elements, with the keys at
// even indexes. An empty list gives an empty array, not null.
dorvan::Array<dorvan::Object*>* RequestArguments(RequestPairs pairs)
{
    auto* arguments = dorvan::NewArrayOf<dorvan::Object*>(pairs.size() * 2);
    size_t at = 0;
    for (const auto& [key, value] : pairs)
    {
        arguments->Data()[at++] = dorvan::NewStringUtf8(key);
        switch (value.kind)
        {
            case RequestValue::kText: arguments->Data()[at++] = dorvan::NewStringUtf8(value.text); break;
            case RequestValue::kInteger: arguments->Data()[at++] = dorvan::BoxValue<int32_t>(value.integer); break;
            case RequestValue::kObject: arguments->Data()[at++] = value.object; break;
        }
    }
    return arguments;
}

std::string EscapePayloadText(const std::string& text)
{
    std::string out;
    for (char c : text)
    {
        if (c == '"' || c == '\\')
            out += '\\';
        // The cast keeps UTF-8 bytes from 0x80 up out of this branch; as signed chars they would
        // be negative and count as below 0x20.
        if (static_cast<unsigned char>(c) < 0x20)
        {
            static const char kHex[] = "0123456789abcdef";
            out += "\\u00";
            out += kHex[(c >> 4) & 0xF];
            out += kHex[c & 0xF];
            continue;
        }
        out += c;
    }
    return out;
}

std::string CommandPayload(const std::string& first)
{
    return "[\"" + EscapePayloadText(first) + "\"]";
}

// Slot 3 and seed 12 give ["3","12"].
std::string CommandPayload(const std::string& first, const std::string& second)
{
    return "[\"" + EscapePayloadText(first) + "\",\"" + EscapePayloadText(second) + "\"]";
}

bool SendRequest(const char* name, RequestPairs pairs)
{
    NetManager* manager = NetManager::s_Instance;
    if (!manager || !manager->m_Client)
    {
        NetLog::Error(std::string("No game server client; ") + name + " is not sent");
        return false;
    }
    const std::string text(name);
    // The name is widened char by char, which is right for ASCII names only. Request answers the
    // bytes sent, so 0 means nothing went out and gives false.
    return manager->m_Client->Request(std::u16string(text.begin(), text.end()), RequestArguments(pairs)) > 0;
}

void ServerApi::Ctor()
{
    m_PendingAction = dorvan::NewStringUtf8("");
    m_LastArgument = dorvan::NewStringUtf8(kDefaultArgument);
}

ServerApi* ServerApi::GetInstance()
{
    if (!s_Instance)
    {
        s_Instance = dorvan::New<ServerApi>();
        s_Instance->Ctor();
    }
    return s_Instance;
}

void ServerApi::Record(const char* action, const std::string& argument)
{
    m_PendingAction = dorvan::NewStringUtf8(action);
    m_LastArgument = dorvan::NewStringUtf8(argument);
}

// Leaves the last argument as the earlier Record set it.
void ServerApi::RecordAction(const char* action)
{
    m_PendingAction = dorvan::NewStringUtf8(action);
}

void ServerApi::Request01(const std::string& slot, const std::string& seed)
{
    Record(kPlant, slot);
    NetLog::Info("Plant " + slot + " " + seed);
    SendRequest("command", {{kAction, kPlant}, {kPayload, CommandPayload(slot, seed)}});
}

void ServerApi::Request02(const std::string& slot)
{
    Record(kHarvest, slot);
    NetLog::Info("Harvest " + slot);
    SendRequest("command", {{kAction, kHarvest}, {kPayload, CommandPayload(slot)}});
}

void ServerApi::Request03(int32_t slot)
{
    // The number travels as text: slot 7 gives ["7"], the same shape that Request02 sends.
    Record(kWater, std::to_string(slot));
    NetLog::Info("Water a slot");
    SendRequest("command", {{kAction, kWater}, {kPayload, CommandPayload(std::to_string(slot))}});
}

void ServerApi::Request04(int32_t slot)
{
    Record(kRefill, std::to_string(slot));
    NetLog::Info("Refill a slot");
    SendRequest("command", {{kAction, kRefill}, {kPayload, CommandPayload(std::to_string(slot))}});
}

void ServerApi::Request05(int32_t id)
{
    SendRequest("farm", {{kId, id}});
}

void ServerApi::Request06(const std::string& text)
{
    SendRequest("command", {{kAction, kShare}, {kPayload, CommandPayload(text)}});
    // Recording after the send is still in time for the reply, which Pump hands out later on this
    // same main thread. If the send raises, the earlier action stays.
    RecordAction(kShare);
}

void ServerApi::Request07()
{
    SendRequest("command", {{kAction, kDaily}, {kPayload, CommandPayload("daily")}});
    RecordAction(kDaily);
}

void ServerApi::Request08(const std::string& account)
{
    SendRequest("sms_code", {{kAccount, account}});
}

void ServerApi::Request09(const std::string& account, const std::string& credential, const std::string& third,
                          const std::string& name, RequestValue fifth)
{
    SendRequest("sms_register", {{kAccount, account}, {kCredential, credential}, {kThird, third}, {kName, name},
                                 {kFifth, fifth}});
}

void ServerApi::Request10(const std::string& text)
{
    RecordAction(kRemark);
    NetLog::Info(text);
    SendRequest("command", {{kAction, kRemark}, {kPayload, CommandPayload(text)}});
}

void ServerApi::Request11()
{
    // Records no pending action, unlike the other command requests of this class.
    SendRequest("command", {{kAction, kRate}, {kPayload, CommandPayload("rate")}});
}

void ServerApi::Request12(const std::string& text)
{
    SendRequest("command", {{kAction, kGift}, {kPayload, CommandPayload(text)}});
    RecordAction(kGift);
}

DORVAN_DEFINE_CLASS(ServerApi, "GameNet", "ServerApi", "Assembly-CSharp", dorvan::Object)
{
    c.Field("pendingAction", &ServerApi::m_PendingAction, dorvan::kFieldPrivate);
    c.Field("lastArgument", &ServerApi::m_LastArgument, dorvan::kFieldPrivate);
    c.StaticField("instance", &ServerApi::s_Instance, dorvan::kFieldPrivate);
    c.Constructor<&ServerApi::Ctor>();
    c.Method<&ServerApi::GetInstance>("get_Instance");
}
}  // namespace GameNet
