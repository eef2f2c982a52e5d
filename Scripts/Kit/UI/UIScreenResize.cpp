/*
 * Keeps the single static handler list behind the screen-size notification and invokes it in
 * Raise, which does nothing while no handler is subscribed.
 */
#include "Scripts/Kit/UI/UIScreenResize.h"

#include "Scripts/Kit/KitAssembly.h"

namespace Kiru
{
UIScreenResize::Handler* UIScreenResize::s_Handlers = nullptr;

void UIScreenResize::Raise()
{
    if (s_Handlers != nullptr)
        s_Handlers->Invoke();
}

DORVAN_DEFINE_CLASS(UIScreenResize, "", "UIScreenResize", kKitAssemblyName, dorvan::Object)
{
    c.StaticField("handlers", &UIScreenResize::s_Handlers);
    c.Method<&UIScreenResize::Raise>("Raise");
}
}  // namespace Kiru
