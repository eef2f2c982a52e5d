/*
 * Owns the client from start to disconnect and offers the screens' requests as thin methods. Start
 * makes the client and runs KeepAlive, which re-arms itself by timer until it finds the connection
 * gone, while Update takes in the received packages. The request methods leave m_Client alone:
 * each lists its key and value pairs for SendRequest, which finds the client through s_Instance.
 * So Awake must have set the instance and Start made the client before a request can go out.
 */
#include "Scripts/Network/Client/NetManager.h"

#include "Platform/Dorvan/CoreLibrary/Numbers.h"
#include "Platform/Dorvan/InternalCall.h"
#include "Scripts/Network/Client/GameNetClient.h"
#include "Scripts/Network/Client/GameScreens.h"
#include "Scripts/Network/Client/NetLog.h"
#include "Scripts/Network/Client/ServerConfig.h"
#include "Scripts/Network/Wire/MessageNode.h"

namespace GameNet
{
using namespace RequestKeys;

// Set by Awake and read by SendRequest; a later Awake replaces the earlier manager.
NetManager* NetManager::s_Instance = nullptr;

namespace
{
// Behaviours made by the engine carry its instance; one made on its own (as in tests) has none to
// schedule on or to keep.
bool HasEngineObject(NetManager* manager)
{
    return manager->m_InstanceID != 0;
}
}  // namespace

void NetManager::Start()
{
    StartWithSettings(ServerConfig::serverHost, ServerConfig::serverPort);
}

void NetManager::StartWithSettings(dorvan::String* host, dorvan::String* port)
{
    // The base library's decimal parse: a text that is no 32-bit number raises its format error.
    const int32_t portNumber = dorvan::ParseInt32(dorvan::NullCheck(port));
    m_Client = GameNetClient::New(host, portNumber);
    if (HasEngineObject(this))
    {
        // Both calls are constructed when control first gets here, so a manager without an engine
        // object never sets them up. What is kept across level loads is the game object that
        // carries this component.
        static dorvan::InternalCall<void(Object*)> s_DontDestroyOnLoad("VornaEngine.Object::DontDestroyOnLoad");
        static dorvan::InternalCall<Object*(Object*)> s_GameObject("VornaEngine.Component::InternalGetGameObject");
        s_DontDestroyOnLoad(s_GameObject(this));
    }
    // The first heartbeat goes out at once, not after five seconds. If the client is not
    // connected, this call takes KeepAlive's other branch and no timer starts.
    if (m_Client)
        KeepAlive();
}

void NetManager::KeepAlive()
{
    if (!m_Client)
        return;
    if (m_Client->GetConnected())
    {
        NetLog::Info("Keeping the game server's connection alive");
        if (HasEngineObject(this))
        {
            // Armed before the heartbeat, so the next tick is due whatever the send does. The text
            // must match the name KeepAlive is registered under below.
            static dorvan::InternalCall<void(Object*, dorvan::String*, float)> s_Invoke("VornaEngine.ScriptBehaviour::Invoke");
            s_Invoke(this, dorvan::NewStringUtf8("KeepAlive"), kKeepAliveSeconds);
        }
        m_Client->SendHeartbeat();
    }
    else
    {
        // No timer is armed in this branch, so the ticks end here.
        NetLog::Info("The game server's connection is gone");
        m_Client->Disconnect();
    }
}

void NetManager::Update()
{
    // A backlog drains at one package a frame: 30 queued packages need 30 updates.
    if (m_Client)
        m_Client->Pump();
}

void NetManager::Disconnect()
{
    NetLog::Info("Disconnecting on request");
    // m_Client stays set, so later requests still reach the client and not SendRequest's error for
    // a missing one.
    if (m_Client)
        m_Client->Disconnect();
}

void NetManager::CloseConnection()
{
    if (m_Client)
        m_Client->Disconnect();
}

void NetManager::Request01()
{
    SendRequest("detail", {});
}

void NetManager::Request02(int32_t page)
{
    SendRequest("ranking", {{kPage, page}});
}

void NetManager::Request03(const std::string& account, const std::string& credential)
{
    SendRequest("login", {{kAccount, account}, {kCredential, credential}});
    // Runs whether or not the request was sent, as SendRequest's answer is not used.
    Screens().RecordPanelSendEnteredNumber();
}

void NetManager::Request04(const std::string& account, const std::string& credential, const std::string& third)
{
    SendRequest("register", {{kAccount, account}, {kCredential, credential}, {kThird, third}});
}

void NetManager::Request05(const std::string& text)
{
    SendRequest("remark", {{kText, text}});
}

void NetManager::Request06(const std::string& name)
{
    // The third value is itself a table; RequestArguments stores it as the object it is, while
    // plain values become strings or boxed integers.
    MessageNode* label = MessageNode::NewTable();
    label->AddNew(dorvan::NewStringUtf8(kText), MessageNode::FromUtf8("setup"));
    label->AddNew(dorvan::NewStringUtf8(kId), MessageNode::FromInt32(10000));
    SendRequest("setup", {{kName, name}, {kThird, static_cast<dorvan::Object*>(label)}});
}

void NetManager::Request07(const std::string& seventh, const std::string& account, const std::string& credential,
                           const std::string& name, const std::string& third, int32_t value, const std::string& fifth,
                           const std::string& sixth)
{
    // Shown ahead of the synchronous send, so anything a failing send puts on screen comes after
    // it.
    Screens().WaitingIndicatorShow();
    SendRequest("profile", {{kAccount, account}, {kCredential, credential}, {kName, name}, {kThird, third},
                            {kValue, value}, {kFifth, fifth}, {kSeventh, seventh}, {kSixth, sixth}});
}

void NetManager::Request08(int32_t page)
{
    SendRequest("records", {{kPage, page}});
}

void NetManager::Request09(int32_t category)
{
    SendRequest("stats", {{kCategory, category}});
}

void NetManager::Request10(const std::string& account)
{
    SendRequest("search", {{kAccount, account}});
}

void NetManager::Request11(const std::string& account, int32_t value)
{
    SendRequest("transfer", {{kAccount, account}, {kValue, value}});
}

void NetManager::Request12(int32_t number, int32_t second)
{
    SendRequest("give", {{kNumber, number}, {kSecondNumber, second}});
}

void NetManager::Request13(const std::string& text)
{
    NetLog::Info(text);
    SendRequest("command", {{kAction, CommandActions::kRemark}, {kPayload, CommandPayload(text)}});
}

void NetManager::Request14(int32_t post)
{
    SendRequest("record", {{kPost, post}});
}

void NetManager::Request15(int32_t post, dorvan::Object* action)
{
    SendRequest("confirm", {{kPost, post}, {kAction, action}});
}

void NetManager::Request16(const std::string& text)
{
    // The text is the payload unchanged, without CommandPayload's brackets, quotes and escapes, so
    // the caller passes the finished payload.
    SendRequest("command", {{kAction, CommandActions::kProfile}, {kPayload, text}});
}

bool NetManager::Request17(const std::string& text)
{
    return SendRequest("submit", {{kText, text}});
}

void NetManager::Request18()
{
    SendRequest("claim", {});
}

DORVAN_DEFINE_CLASS(NetManager, "GameNet", "NetManager", "Assembly-CSharp", VornaEngine::ScriptBehaviour)
{
    c.Field("client", &NetManager::m_Client, dorvan::kFieldPrivate);
    c.StaticField("instance", &NetManager::s_Instance, dorvan::kFieldPrivate);
    c.Constructor<&NetManager::Ctor>();
    c.Method<&NetManager::Awake>("Awake");
    c.Method<&NetManager::Start>("Start");
    c.Method<&NetManager::KeepAlive>("KeepAlive");
    c.Method<&NetManager::Update>("Update");
    c.Method<&NetManager::Disconnect>("Disconnect");
    c.Method<&NetManager::CloseConnection>("CloseConnection");
}
}  // namespace GameNet
