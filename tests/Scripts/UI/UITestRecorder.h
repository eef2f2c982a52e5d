/*
 * Declares the test component and the list of heard events that its instances share. Each handler
 * forwards to one private method with its own fixed kind number and name, so recording, using and
 * raising are decided in a single place. The two kind fields and the hook must be set before the
 * event they should affect.
 */
#pragma once

// A component that receives every event kind and records "<kind> <object>" for each event, for the UI
// suites. Which kinds it uses or throws on is set per test.

#include "Scripts/Engine/Objects/GameObject.h"
#include "Scripts/UI/EventSystem/Receivers.h"

#include <functional>
#include <string>
#include <vector>

namespace uitest
{
namespace UI = VornaEngine::UI;

// Returns the live list by reference, so a caller can also clear it; entries stay until then or
// until TakeHeard.
std::vector<std::string>& Heard();
std::string TakeHeard();

// The receiver bases are listed again as Implements calls in the class definition, and the two
// lists must be kept the same.
class Recorder : public VornaEngine::ScriptBehaviour,
                 public UI::IPointerEnterReceiver,
                 public UI::IPointerExitReceiver,
                 public UI::IPointerDownReceiver,
                 public UI::IPointerUpReceiver,
                 public UI::IPointerClickReceiver,
                 public UI::IDragPrepareReceiver,
                 public UI::IDragBeginReceiver,
                 public UI::IDragReceiver,
                 public UI::IDragEndReceiver,
                 public UI::IDropReceiver,
                 public UI::IScrollReceiver,
                 public UI::IUpdateSelectedReceiver,
                 public UI::ISelectReceiver,
                 public UI::IDeselectReceiver,
                 public UI::IMoveReceiver,
                 public UI::ISubmitReceiver,
                 public UI::ICancelReceiver
{
    DORVAN_CLASS(Recorder)
public:
    int32_t m_UseKindPlusOne;    // marks the data of kind (value - 1) used; 0: none
    int32_t m_ThrowKindPlusOne;  // raises on kind (value - 1); 0: none
    // Run after recording, on the main thread, by the test that set it.
    static std::function<void(Recorder*, int, UI::EventDataBase*)>& Hook();

    // The numbers run from 0 to 16 and are compared with the two fields above, so renumbering a
    // handler changes what a stored value selects. A field value of 5 stands for PointerClick,
    // kind 4.
    void HandlePointerEnter(UI::PointerEventInfo* data) override { Heard(0, "PointerEnter", data); }
    void HandlePointerExit(UI::PointerEventInfo* data) override { Heard(1, "PointerExit", data); }
    void HandlePointerDown(UI::PointerEventInfo* data) override { Heard(2, "PointerDown", data); }
    void HandlePointerUp(UI::PointerEventInfo* data) override { Heard(3, "PointerUp", data); }
    void HandlePointerClick(UI::PointerEventInfo* data) override { Heard(4, "PointerClick", data); }
    void HandleDragPrepare(UI::PointerEventInfo* data) override { Heard(5, "DragPrepare", data); }
    void HandleDragBegin(UI::PointerEventInfo* data) override { Heard(6, "DragBegin", data); }
    void HandleDrag(UI::PointerEventInfo* data) override { Heard(7, "Drag", data); }
    void HandleDragEnd(UI::PointerEventInfo* data) override { Heard(8, "DragEnd", data); }
    void HandleDrop(UI::PointerEventInfo* data) override { Heard(9, "Drop", data); }
    void HandleScroll(UI::PointerEventInfo* data) override { Heard(10, "Scroll", data); }
    // The recorded name is UpdateSelected, not the handler's own, and expected text has to use it.
    void HandleSelectedTick(UI::EventDataBase* data) override { Heard(11, "UpdateSelected", data); }
    void HandleSelect(UI::EventDataBase* data) override { Heard(12, "Select", data); }
    void HandleDeselect(UI::EventDataBase* data) override { Heard(13, "Deselect", data); }
    void HandleMove(UI::AxisEventInfo* data) override { Heard(14, "Move", data); }
    void HandleSubmit(UI::EventDataBase* data) override { Heard(15, "Submit", data); }
    void HandleCancel(UI::EventDataBase* data) override { Heard(16, "Cancel", data); }

private:
    // Hides the free function of the same name inside the class, so the list is reached there as
    // uitest::Heard().
    void Heard(int kind, const char* name, UI::EventDataBase* data);
};
}  // namespace uitest
