#pragma once

// The screen-size notification as the placement components (anchor, stretcher) subscribe to it: a
// handler list without arguments, raised once after the screen's width or height changed. The event
// camera's screen-size watch raises it.

#include "Platform/Dorvan/CoreLibrary/Delegate.h"

namespace Kiru
{
class UIScreenResize : public dorvan::Object
{
    DORVAN_CLASS(UIScreenResize)
public:
    using Handler = dorvan::DelegateOf<void()>;

    static Handler* s_Handlers;

    static void Add(Handler* handler) { s_Handlers = dorvan::Combine(s_Handlers, handler); }
    static void Remove(Handler* handler) { s_Handlers = dorvan::Remove(s_Handlers, handler); }
    static void Raise();
};
}  // namespace Kiru
