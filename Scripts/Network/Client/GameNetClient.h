#pragma once

// The game's client: routes every reply and every package the server sends on its own, by name, to
// the game's screens (GameScreens). A field a branch needs and the tree lacks raises, which ends the
// handling of that package only.

#include "Scripts/Network/Client/NetClient.h"

namespace GameNet
{
class GameNetClient : public NetClient
{
    DORVAN_CLASS(GameNetClient)
public:
    int32_t m_StoredValue;  // from the user information; decides the paged list's action buttons

    static GameNetClient* New(dorvan::String* host, int32_t port);

    void OnResponse(dorvan::String* name, MessageNode* tree) override;
    void OnRequest(dorvan::String* name, MessageNode* tree) override;

    // The first catalogue entry named exactly as the text; -1 for none. An empty slot of the
    // catalogue met before a match raises.
    static int32_t FindEntry(const std::string& name);
    // A text with a point keeps one decimal: "12.345" gives "12.3"; other texts stay as they are.
    static std::string CutToOneDecimal(const std::string& text);
    // Pages shown for a total: one more than the whole pages of 20 it fills (no entries read "Page 1 of 1";
    // a total of 40 reads "of 3").
    static int32_t PageCount(int32_t total) { return total / 20 + 1; }

    void Ctor() {}

private:
    void OnCommandReply(MessageNode* tree);
    void OnFarmReply(MessageNode* tree);
    void OnUserInfo(MessageNode* tree);
    void OnProfileUpdate(MessageNode* tree);
    void OnSlots(MessageNode* tree);
};
}  // namespace GameNet
