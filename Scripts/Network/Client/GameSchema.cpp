/*
 * Defines the one shared schema text, null until SetText stores it, and registers it with the
 * runtime.
 */
#include "Scripts/Network/Client/GameSchema.h"

namespace GameNet
{
dorvan::String* GameSchema::s_Text = nullptr;

DORVAN_DEFINE_CLASS(GameSchema, "GameNet", "GameSchema", "Assembly-CSharp", dorvan::Object)
{
    c.StaticField("text", &GameSchema::s_Text, dorvan::kFieldPrivate);
    c.Method<&GameSchema::SetText>("SetText");
}
}  // namespace GameNet
