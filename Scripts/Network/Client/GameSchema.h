#pragma once

// The game's protocol schema text (Scripts/Network/Protocol/farm.schema), which the client uses for
// both of its schema texts: the requests it sends, and the server's own packages with the package
// header. The start-up that reads the game's data installs it before the network manager starts.

#include "Platform/Dorvan/Runtime.h"

namespace GameNet
{
class GameSchema : public dorvan::Object
{
    DORVAN_CLASS(GameSchema)
public:
    static dorvan::String* s_Text;  // a registered static: the collector sees it

    static void SetText(dorvan::String* text) { s_Text = text; }
};

// Null until installed.
inline dorvan::String* GameSchemaText()
{
    return GameSchema::s_Text;
}
}  // namespace GameNet
