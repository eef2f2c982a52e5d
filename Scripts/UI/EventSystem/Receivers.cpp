/*
 * Registers the receiver interfaces with the managed type system, in the order of their kind
 * numbers. Each definition does the same two things: it links the interface to the marker
 * IEventReceiver and declares its one handler by name and signature. The handlers repeat what the
 * header declares in C++, so a renamed handler or a changed parameter type has to be altered in
 * both places. Kinds 0 to 10 take pointer data, kind 14 takes axis data and the others take the
 * base event data.
 */
#include "Scripts/UI/EventSystem/Receivers.h"

namespace VornaEngine::UI
{
// Declares no methods, since it serves just as the common type that the interfaces below
// implement.
DORVAN_DEFINE_INTERFACE(IEventReceiver, "VornaEngine.UI", "IEventReceiver", kUIAssemblyName) {}

DORVAN_DEFINE_INTERFACE(IPointerEnterReceiver, "VornaEngine.UI", "IPointerEnterReceiver", kUIAssemblyName)
{
    // The C++ classes do not derive from IEventReceiver, so the relation exists only through this
    // call, and the same holds for each interface below.
    c.Implements<IEventReceiver>();
    // The name is a plain string that the compiler does not compare with the C++ method, so a
    // spelling mistake here would still build.
    c.AbstractMethod<void(PointerEventInfo*)>("HandlePointerEnter");
}

DORVAN_DEFINE_INTERFACE(IPointerExitReceiver, "VornaEngine.UI", "IPointerExitReceiver", kUIAssemblyName)
{
    c.Implements<IEventReceiver>();
    c.AbstractMethod<void(PointerEventInfo*)>("HandlePointerExit");
}

DORVAN_DEFINE_INTERFACE(IPointerDownReceiver, "VornaEngine.UI", "IPointerDownReceiver", kUIAssemblyName)
{
    c.Implements<IEventReceiver>();
    c.AbstractMethod<void(PointerEventInfo*)>("HandlePointerDown");
}

DORVAN_DEFINE_INTERFACE(IPointerUpReceiver, "VornaEngine.UI", "IPointerUpReceiver", kUIAssemblyName)
{
    c.Implements<IEventReceiver>();
    c.AbstractMethod<void(PointerEventInfo*)>("HandlePointerUp");
}

DORVAN_DEFINE_INTERFACE(IPointerClickReceiver, "VornaEngine.UI", "IPointerClickReceiver", kUIAssemblyName)
{
    c.Implements<IEventReceiver>();
    c.AbstractMethod<void(PointerEventInfo*)>("HandlePointerClick");
}

DORVAN_DEFINE_INTERFACE(IDragPrepareReceiver, "VornaEngine.UI", "IDragPrepareReceiver", kUIAssemblyName)
{
    c.Implements<IEventReceiver>();
    c.AbstractMethod<void(PointerEventInfo*)>("HandleDragPrepare");
}

DORVAN_DEFINE_INTERFACE(IDragBeginReceiver, "VornaEngine.UI", "IDragBeginReceiver", kUIAssemblyName)
{
    c.Implements<IEventReceiver>();
    c.AbstractMethod<void(PointerEventInfo*)>("HandleDragBegin");
}

DORVAN_DEFINE_INTERFACE(IDragReceiver, "VornaEngine.UI", "IDragReceiver", kUIAssemblyName)
{
    c.Implements<IEventReceiver>();
    c.AbstractMethod<void(PointerEventInfo*)>("HandleDrag");
}

DORVAN_DEFINE_INTERFACE(IDragEndReceiver, "VornaEngine.UI", "IDragEndReceiver", kUIAssemblyName)
{
    c.Implements<IEventReceiver>();
    c.AbstractMethod<void(PointerEventInfo*)>("HandleDragEnd");
}

DORVAN_DEFINE_INTERFACE(IDropReceiver, "VornaEngine.UI", "IDropReceiver", kUIAssemblyName)
{
    c.Implements<IEventReceiver>();
    c.AbstractMethod<void(PointerEventInfo*)>("HandleDrop");
}

DORVAN_DEFINE_INTERFACE(IScrollReceiver, "VornaEngine.UI", "IScrollReceiver", kUIAssemblyName)
{
    c.Implements<IEventReceiver>();
    c.AbstractMethod<void(PointerEventInfo*)>("HandleScroll");
}

DORVAN_DEFINE_INTERFACE(IUpdateSelectedReceiver, "VornaEngine.UI", "IUpdateSelectedReceiver", kUIAssemblyName)
{
    c.Implements<IEventReceiver>();
    // The handler is called HandleSelectedTick, which does not follow from the interface name as
    // the other handlers do.
    c.AbstractMethod<void(EventDataBase*)>("HandleSelectedTick");
}

DORVAN_DEFINE_INTERFACE(ISelectReceiver, "VornaEngine.UI", "ISelectReceiver", kUIAssemblyName)
{
    c.Implements<IEventReceiver>();
    c.AbstractMethod<void(EventDataBase*)>("HandleSelect");
}

DORVAN_DEFINE_INTERFACE(IDeselectReceiver, "VornaEngine.UI", "IDeselectReceiver", kUIAssemblyName)
{
    c.Implements<IEventReceiver>();
    c.AbstractMethod<void(EventDataBase*)>("HandleDeselect");
}

DORVAN_DEFINE_INTERFACE(IMoveReceiver, "VornaEngine.UI", "IMoveReceiver", kUIAssemblyName)
{
    c.Implements<IEventReceiver>();
    // The one handler that takes AxisEventInfo; declaring it with the base type would no longer
    // match the C++ signature.
    c.AbstractMethod<void(AxisEventInfo*)>("HandleMove");
}

DORVAN_DEFINE_INTERFACE(ISubmitReceiver, "VornaEngine.UI", "ISubmitReceiver", kUIAssemblyName)
{
    c.Implements<IEventReceiver>();
    c.AbstractMethod<void(EventDataBase*)>("HandleSubmit");
}

DORVAN_DEFINE_INTERFACE(ICancelReceiver, "VornaEngine.UI", "ICancelReceiver", kUIAssemblyName)
{
    c.Implements<IEventReceiver>();
    // Kind 16, the last one; a new kind would need its definition here as well as its class in the
    // header.
    c.AbstractMethod<void(EventDataBase*)>("HandleCancel");
}

}  // namespace VornaEngine::UI
