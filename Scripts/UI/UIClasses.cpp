/*
 * Gathers the UI library's managed types into one list and hands it to the runtime's registration
 * call. The entries are addresses of StaticClass functions, which are not called here, so building
 * a type's description is left to whoever calls them. The includes are there to declare the listed
 * types; some, such as CanvasUpdateQueue and the tween templates, have no include line of their
 * own and arrive through the other headers.
 */
#include "Scripts/UI/UIAssembly.h"

#include "Scripts/UI/EventSystem/EventDispatch.h"
#include "Scripts/UI/EventSystem/EventSystem.h"
#include "Scripts/UI/EventSystem/EventTrigger.h"
#include "Scripts/UI/EventSystem/PhysicsRaycaster.h"
#include "Scripts/UI/EventSystem/RaycasterBase.h"
#include "Scripts/UI/Effects/VertexEffects.h"
#include "Scripts/UI/Graphics/GraphicRaycaster.h"
#include "Scripts/UI/Graphics/Image.h"
#include "Scripts/UI/Graphics/Mask.h"
#include "Scripts/UI/Graphics/Text.h"
#include "Scripts/UI/Graphics/MaskableUiGraphic.h"
#include "Scripts/UI/Graphics/RawImage.h"
#include "Scripts/UI/Layout/Fitters.h"
#include "Scripts/UI/Layout/LayoutCore.h"
#include "Scripts/UI/Layout/LayoutGroups.h"
#include "Scripts/UI/InputModules/StandaloneInputModule.h"
#include "Scripts/UI/InputModules/TouchInputModule.h"
#include "Scripts/UI/Widgets/Button.h"
#include "Scripts/UI/Widgets/InputField.h"
#include "Scripts/UI/Widgets/ScrollRect.h"
#include "Scripts/UI/Widgets/Scrollbar.h"
#include "Scripts/UI/Widgets/Slider.h"
#include "Scripts/UI/Widgets/Toggle.h"

namespace VornaEngine::UI
{
// A type added to the library gets its entry here, along with an include if no listed header
// already declares it. A class, interface or struct that carries its own StaticClass is entered by
// that function. An enum cannot have member functions, so it goes through dorvan::ClassTraits,
// which the DORVAN_DECLARE_ENUM line in its header prepares; GridCorner, GridAxis and
// GridCountRule are examples. The aliases Corner, Axis and CountRule inside GridLayoutGroup name
// those same types and therefore need no entries.
void RegisterUIClasses()
{
    // Templates are entered per instance: the tween driver and runner appear for ColorTweenInfo,
    // and another record type would have its own StaticClass functions, which these two entries do
    // not cover. Their open generic definitions are not listed, since each template's
    // DescribeClass asks for its definition through UIGenericDefinition. The layout groups run
    // from base to derived, with LayoutGroupBase before LinearLayoutGroup and that before the
    // horizontal and vertical groups. The list is not strictly ordered by use, though: TweenDriver
    // stands before TweenRunner, the type of one of its fields.
    dorvan::RegisterClasses(
        {&UiBehaviourBase::StaticClass, &EventSystem::StaticClass, &RaycasterRegistry::StaticClass, &RaycasterBase::StaticClass,
         &PhysicsRaycaster::StaticClass, &Physics2DRaycaster::StaticClass,
         &EventDispatch::StaticClass, &EventDataBase::StaticClass, &AxisEventInfo::StaticClass, &PointerEventInfo::StaticClass,
         &RaycastInfo::StaticClass, &dorvan::ClassTraits<MoveDir>::StaticClass, &dorvan::ClassTraits<PointerButton>::StaticClass,
         &IEventReceiver::StaticClass, &IPointerEnterReceiver::StaticClass, &IPointerExitReceiver::StaticClass,
         &IPointerDownReceiver::StaticClass, &IPointerUpReceiver::StaticClass, &IPointerClickReceiver::StaticClass,
         &IDragPrepareReceiver::StaticClass, &IDragBeginReceiver::StaticClass, &IDragReceiver::StaticClass,
         &IDragEndReceiver::StaticClass, &IDropReceiver::StaticClass, &IScrollReceiver::StaticClass,
         &IUpdateSelectedReceiver::StaticClass, &ISelectReceiver::StaticClass, &IDeselectReceiver::StaticClass,
         &IMoveReceiver::StaticClass, &ISubmitReceiver::StaticClass, &ICancelReceiver::StaticClass,
         &TriggerAction::StaticClass, &TriggerEntry::StaticClass, &EventTrigger::StaticClass,
         &dorvan::ClassTraits<TriggerEventType>::StaticClass, &InputModuleBase::StaticClass,
         &PointerInputModuleBase::StaticClass, &ButtonFrameData::StaticClass, &ButtonSlot::StaticClass,
         &MouseFrameState::StaticClass, &dorvan::ClassTraits<ButtonFrameState>::StaticClass,
         &StandaloneInputModule::StaticClass, &TouchInputModule::StaticClass,
         &dorvan::ClassTraits<RebuildStage>::StaticClass, &IRebuildElement::StaticClass, &CanvasUpdateQueue::StaticClass,
         &dorvan::ClassTraits<ColorTweenChannels>::StaticClass, &ColorTweenInfo::StaticClass,
         &TweenDriver<ColorTweenInfo>::StaticClass, &TweenRunner<ColorTweenInfo>::StaticClass,
         &IRenderMaterialModifier::StaticClass, &IVertexListModifier::StaticClass, &ISiblingGraphicListener::StaticClass,
         &UiGraphic::StaticClass, &GraphicRegistry::StaticClass, &dorvan::ClassTraits<BlockingObjectsMode>::StaticClass,
         &GraphicRaycaster::StaticClass, &IStencilMask::StaticClass, &IMaskListener::StaticClass,
         &MaskableUiGraphic::StaticClass, &StencilCopyEntry::StaticClass, &StencilMaterialCache::StaticClass,
         &dorvan::ClassTraits<NavigationMode>::StaticClass, &Navigation::StaticClass, &RawImage::StaticClass,
         &ILayoutSizeSource::StaticClass, &ILayoutDriver::StaticClass, &ILayoutGroupDriver::StaticClass,
         &ILayoutSelfDriver::StaticClass, &ILayoutExclusion::StaticClass, &LayoutRebuildEntry::StaticClass,
         &LayoutElement::StaticClass, &Mask::StaticClass, &VertexEffectBase::StaticClass, &Shadow::StaticClass,
         &Outline::StaticClass, &PositionAsUV1::StaticClass, &dorvan::ClassTraits<FitMode>::StaticClass,
         &dorvan::ClassTraits<RatioMode>::StaticClass, &dorvan::ClassTraits<ScaleMode>::StaticClass,
         &dorvan::ClassTraits<MatchMode>::StaticClass, &dorvan::ClassTraits<PhysicalUnit>::StaticClass,
         &ContentSizeFitter::StaticClass, &AspectRatioFitter::StaticClass, &CanvasScaler::StaticClass,
         &dorvan::ClassTraits<ImageType>::StaticClass, &dorvan::ClassTraits<FillMethod>::StaticClass, &Image::StaticClass,
         &LayoutGroupBase::StaticClass, &LinearLayoutGroup::StaticClass, &HorizontalLayoutGroup::StaticClass,
         &VerticalLayoutGroup::StaticClass, &dorvan::ClassTraits<GridCorner>::StaticClass,
         &dorvan::ClassTraits<GridAxis>::StaticClass, &dorvan::ClassTraits<GridCountRule>::StaticClass,
         &GridLayoutGroup::StaticClass, &FontSettings::StaticClass, &Text::StaticClass,
         &FontTextureWatch::StaticClass, &dorvan::ClassTraits<VisualState>::StaticClass,
         &dorvan::ClassTraits<TransitionKind>::StaticClass, &StateColors::StaticClass, &StateSprites::StaticClass,
         &StateTriggers::StaticClass, &Selectable::StaticClass, &ButtonClickEvent::StaticClass, &SubmitFade::StaticClass,
         &Button::StaticClass, &dorvan::ClassTraits<ToggleShowMode>::StaticClass, &ToggleValueChangedEvent::StaticClass,
         &Toggle::StaticClass, &ToggleGroup::StaticClass, &ToggleOnEnumerator::StaticClass, &dorvan::ClassTraits<SliderOrientation>::StaticClass,
         &SliderValueChangedEvent::StaticClass, &Slider::StaticClass, &dorvan::ClassTraits<ScrollbarOrientation>::StaticClass,
         &ScrollbarValueChangedEvent::StaticClass, &TrackPressRepeat::StaticClass, &Scrollbar::StaticClass,
         &dorvan::ClassTraits<ScrollMovementKind>::StaticClass, &ScrollPositionChangedEvent::StaticClass, &ScrollRect::StaticClass,
         &dorvan::ClassTraits<InputContentKind>::StaticClass, &dorvan::ClassTraits<InputKind>::StaticClass,
         &dorvan::ClassTraits<InputLineMode>::StaticClass, &dorvan::ClassTraits<InputValidationKind>::StaticClass,
         &dorvan::ClassTraits<InputEditResult>::StaticClass, &InputEndEditEvent::StaticClass,
         &InputValueChangedEvent::StaticClass, &InputCaretBlink::StaticClass, &InputDragScroll::StaticClass, &InputField::StaticClass});
}
}  // namespace VornaEngine::UI
