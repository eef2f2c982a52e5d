/*
 * Declares one small abstract class for each kind of UI event, with a single pure virtual handler,
 * so that a component inherits just the kinds it wants and must implement each of them. The
 * classes are independent of one another in C++, which lets one component such as EventTrigger
 * inherit all of them without a shared base subobject. The parameter type of a handler tells which
 * event data its kind carries.
 */
#pragma once

// The seventeen receiver kinds. A component receives events of a kind by implementing its interface; the
// kind number is the position in this list (and the event trigger's number of the kind).

#include "Scripts/UI/EventSystem/EventData.h"

namespace VornaEngine::UI
{
// The marker every receiver interface derives from in the managed metadata.
struct IEventReceiver
{
    // The struct has no virtual members and the interfaces below do not inherit from it in C++, so
    // a pointer to one of them does not convert to IEventReceiver.
    DORVAN_CLASS(IEventReceiver)
};

// Kinds run from 0 to 16, so the count is the last number plus one. It is written by hand and has
// to grow with the list; a kind inserted in the middle would shift the later numbers, which scenes
// store through the event trigger.
inline constexpr int kReceiverKindCount = 17;

// Kind 0.
class IPointerEnterReceiver
{
    DORVAN_CLASS(IPointerEnterReceiver)
public:
    // Virtual, so that deleting a component through a pointer to this interface runs the
    // destructor of the whole object; the other interfaces do the same.
    virtual ~IPointerEnterReceiver() = default;
    virtual void HandlePointerEnter(PointerEventInfo* eventData) = 0;
};

// Kind 1.
class IPointerExitReceiver
{
    DORVAN_CLASS(IPointerExitReceiver)
public:
    virtual ~IPointerExitReceiver() = default;
    virtual void HandlePointerExit(PointerEventInfo* eventData) = 0;
};

// Kind 2.
class IPointerDownReceiver
{
    DORVAN_CLASS(IPointerDownReceiver)
public:
    virtual ~IPointerDownReceiver() = default;
    virtual void HandlePointerDown(PointerEventInfo* eventData) = 0;
};

// Kind 3.
class IPointerUpReceiver
{
    DORVAN_CLASS(IPointerUpReceiver)
public:
    virtual ~IPointerUpReceiver() = default;
    virtual void HandlePointerUp(PointerEventInfo* eventData) = 0;
};

// Kind 4.
class IPointerClickReceiver
{
    DORVAN_CLASS(IPointerClickReceiver)
public:
    virtual ~IPointerClickReceiver() = default;
    virtual void HandlePointerClick(PointerEventInfo* eventData) = 0;
};

// Kind 5.
class IDragPrepareReceiver
{
    DORVAN_CLASS(IDragPrepareReceiver)
public:
    virtual ~IDragPrepareReceiver() = default;
    virtual void HandleDragPrepare(PointerEventInfo* eventData) = 0;
};

// Kind 6.
class IDragBeginReceiver
{
    DORVAN_CLASS(IDragBeginReceiver)
public:
    virtual ~IDragBeginReceiver() = default;
    virtual void HandleDragBegin(PointerEventInfo* eventData) = 0;
};

// Kind 7.
class IDragReceiver
{
    DORVAN_CLASS(IDragReceiver)
public:
    virtual ~IDragReceiver() = default;
    virtual void HandleDrag(PointerEventInfo* eventData) = 0;
};

// Kind 8.
class IDragEndReceiver
{
    DORVAN_CLASS(IDragEndReceiver)
public:
    virtual ~IDragEndReceiver() = default;
    virtual void HandleDragEnd(PointerEventInfo* eventData) = 0;
};

// Kind 9.
class IDropReceiver
{
    DORVAN_CLASS(IDropReceiver)
public:
    virtual ~IDropReceiver() = default;
    virtual void HandleDrop(PointerEventInfo* eventData) = 0;
};

// Kind 10.
class IScrollReceiver
{
    DORVAN_CLASS(IScrollReceiver)
public:
    virtual ~IScrollReceiver() = default;
    // The last of the run of kinds, 0 to 10, whose handlers take PointerEventInfo.
    virtual void HandleScroll(PointerEventInfo* eventData) = 0;
};

// Kind 11.
class IUpdateSelectedReceiver
{
    DORVAN_CLASS(IUpdateSelectedReceiver)
public:
    virtual ~IUpdateSelectedReceiver() = default;
    // From here on the handlers take EventDataBase, except for the move handler.
    virtual void HandleSelectedTick(EventDataBase* eventData) = 0;
};

// Kind 12.
class ISelectReceiver
{
    DORVAN_CLASS(ISelectReceiver)
public:
    virtual ~ISelectReceiver() = default;
    virtual void HandleSelect(EventDataBase* eventData) = 0;
};

// Kind 13.
class IDeselectReceiver
{
    DORVAN_CLASS(IDeselectReceiver)
public:
    virtual ~IDeselectReceiver() = default;
    virtual void HandleDeselect(EventDataBase* eventData) = 0;
};

// Kind 14.
class IMoveReceiver
{
    DORVAN_CLASS(IMoveReceiver)
public:
    virtual ~IMoveReceiver() = default;
    // Takes AxisEventInfo, so an implementation that declares EventDataBase instead would not
    // override it and the component would stay abstract.
    virtual void HandleMove(AxisEventInfo* eventData) = 0;
};

// Kind 15.
class ISubmitReceiver
{
    DORVAN_CLASS(ISubmitReceiver)
public:
    virtual ~ISubmitReceiver() = default;
    virtual void HandleSubmit(EventDataBase* eventData) = 0;
};

// Kind 16.
class ICancelReceiver
{
    DORVAN_CLASS(ICancelReceiver)
public:
    virtual ~ICancelReceiver() = default;
    virtual void HandleCancel(EventDataBase* eventData) = 0;
};

}  // namespace VornaEngine::UI
