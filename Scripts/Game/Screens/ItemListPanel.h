#pragma once

// The item list panel's share of the game state that exists before its screen: the day count that the
// game state's timestamp formatting stores and the panel shows, followed by the day-count suffix.

#include "Platform/Dorvan/Runtime.h"

namespace FarmGame
{
class ItemListPanel : public dorvan::Object
{
    DORVAN_CLASS(ItemListPanel)
public:
    static int32_t dayCount;
    void Ctor() {}
};
}  // namespace FarmGame
