#pragma once

// The persistent behaviour that owns the game's one client: it connects at start, survives level
// loads, sends a heartbeat every 5 seconds while connected and pumps one received package per frame.
// The request methods are the screens' catalogue of requests.

#include "Scripts/Engine/Objects/EngineObject.h"
#include "Scripts/Network/Client/ServerApi.h"

namespace GameNet
{
class GameNetClient;

class NetManager : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(NetManager)
public:
    static constexpr float kKeepAliveSeconds = 5.0f;

    GameNetClient* m_Client;
    static NetManager* s_Instance;

    void Awake() { s_Instance = this; }
    // Connects to the host and port the game's configuration loader put into ServerConfig; that loader's
    // scene starts first.
    void Start();
    // Start's work with the server settings' host and port texts. A port that is not a decimal
    // 32-bit integer raises FormatException and no client is made.
    void StartWithSettings(dorvan::String* host, dorvan::String* port);
    void KeepAlive();
    void Update();
    void Disconnect();
    void CloseConnection();

    void Request01();
    void Request02(int32_t page);
    void Request03(const std::string& account, const std::string& credential);
    void Request04(const std::string& account, const std::string& credential, const std::string& third);
    void Request05(const std::string& text);
    void Request06(const std::string& name);
    void Request07(const std::string& seventh, const std::string& account, const std::string& credential,
                   const std::string& name, const std::string& third, int32_t value, const std::string& fifth,
                   const std::string& sixth);
    void Request08(int32_t page);
    void Request09(int32_t category);
    void Request10(const std::string& account);
    void Request11(const std::string& account, int32_t value);
    void Request12(int32_t number, int32_t second);
    void Request13(const std::string& text);
    void Request14(int32_t post);
    void Request15(int32_t post, dorvan::Object* action);
    void Request16(const std::string& text);
    // False when the text was not sent (see SendRequest).
    bool Request17(const std::string& text);
    void Request18();

    void Ctor() {}
};
}  // namespace GameNet
