/*
 * Hands the kit's types to the dorvan runtime through one function made of several RegisterClasses
 * calls. Each entry is the address of a StaticClass function, either the type's own or the one
 * that dorvan::ClassTraits supplies, so the lists say which types take part while the descriptions
 * stay with the types. The long run of includes is needed because taking the address of a member
 * function requires the full class definition; the forward declarations in KitForward.h would not
 * do. The function keeps no state, and its calls run straight through without conditions.
 */
#include "Scripts/Kit/KitAssembly.h"

#include "Scripts/Kit/Text/BitmapFont.h"
#include "Scripts/Kit/Tools/BufferList.h"
#include "Scripts/Kit/Events/EventDelegate.h"
#include "Scripts/Kit/Tools/KiruMathUtil.h"
#include "Scripts/Kit/Text/KiruText.h"
#include "Scripts/Kit/Tools/KiruTools.h"
#include "Scripts/Kit/Events/PropertyBinding.h"
#include "Scripts/Kit/Drawing/UIDrawCall.h"
#include "Scripts/Kit/Elements/UIElement.h"
#include "Scripts/Kit/Events/UIEventRelay.h"
#include "Scripts/Kit/Text/UIFont.h"
#include "Scripts/Kit/Text/UILabel.h"
#include "Scripts/Kit/Drawing/UIMeshGeometry.h"
#include "Scripts/Kit/Drawing/UIPanel.h"
#include "Scripts/Kit/Elements/UIRectBase.h"
#include "Scripts/Kit/Elements/UISpriteBase.h"
#include "Scripts/Kit/Input/UICamera.h"
#include "Scripts/Kit/Tween/ActiveAnimation.h"
#include "Scripts/Kit/Interaction/UIPlaySound.h"
#include "Scripts/Kit/Interaction/UIPlayTriggers.h"
#include "Scripts/Kit/Interaction/UIPopupList.h"
#include "Scripts/Kit/Interaction/UIToggle.h"
#include "Scripts/Kit/Interaction/UITypewriterEffect.h"
#include "Scripts/Kit/UI/UIOrthoSizeFitter.h"
#include "Scripts/Kit/UI/UIPlainSprite.h"
#include "Scripts/Kit/UI/UIRootScaler.h"
#include "Scripts/Kit/UI/UISpriteAtlas.h"
#include "Scripts/Kit/UI/UISpriteFlipbook.h"
#include "Scripts/Kit/UI/UISpriteWidget.h"
#include "Scripts/Kit/UI/UITextureWidget.h"
#include "Scripts/Kit/Tween/SpringPosition.h"
#include "Scripts/Kit/Tools/RealTime.h"
#include "Scripts/Kit/Tween/SpringPanel.h"
#include "Scripts/Kit/Drawing/KiruDebugOverlay.h"
#include "Scripts/Kit/Interaction/UIButton.h"
#include "Scripts/Kit/Interaction/UIDragAndDrop.h"
#include "Scripts/Kit/Interaction/UIDragObject.h"
#include "Scripts/Kit/Interaction/UICenterScrollViewOnChild.h"
#include "Scripts/Kit/Interaction/UIProgress.h"
#include "Scripts/Kit/Interaction/UIScrollView.h"
#include "Scripts/Kit/UI/UITextLog.h"
#include "Scripts/Kit/Tween/TweenColor.h"
#include "Scripts/Kit/Tween/TweenPosition.h"
#include "Scripts/Kit/Tween/TweenRotation.h"
#include "Scripts/Kit/Tween/TweenSize.h"
#include "Scripts/Kit/Tween/TweenTransform.h"
#include "Scripts/Kit/Tween/UIColorDrivers.h"
#include "Scripts/Kit/Tween/UITween.h"
#include "Scripts/Kit/UI/UIInput.h"
// Lists and placement.
#include "Scripts/Kit/Interaction/UIGrid.h"
#include "Scripts/Kit/Interaction/UITable.h"
#include "Scripts/Kit/Interaction/UIWrapContent.h"
#include "Scripts/Kit/UI/UIAnchor.h"
#include "Scripts/Kit/UI/UIStretcher.h"
#include "Scripts/Kit/UI/UITooltipBox.h"
#include "Scripts/Kit/UI/UIViewportCamera.h"
#include "Scripts/Kit/Text/ByteReader.h"
#include "Scripts/Kit/Text/Localization.h"
#include "Scripts/Kit/Interaction/UIButtonEffects.h"
#include "Scripts/Kit/Interaction/UIEventTrigger.h"
#include "Scripts/Kit/Interaction/UIKeyBinding.h"
#include "Scripts/Kit/UI/UILocalizedText.h"

namespace Kiru
{
// Works from hand-written lists: a DORVAN_DEFINE_CLASS block in a type's own source does not add
// the type here, so a new one needs its header included above and an entry in one of the calls. A
// class goes in as &Name::StaticClass, a type that has no StaticClass of its own as
// &dorvan::ClassTraits<Name>::StaticClass. Write the address without call parentheses, since the
// list takes the function and not the descriptor it returns.
void RegisterKitClasses()
{
    // The braces form a list even for a single entry, so this call has the same shape as the
    // longer ones below. UICameraSelectionStep appears only here, apart from UICamera and its
    // nested types in the next call.
    dorvan::RegisterClasses({&UICameraSelectionStep::StaticClass});
    // KitGenericDefinition<BufferListTag, 1> stands for the open generic type: its StaticClass
    // joins the tag's kName, a backtick and the arity, and each pair of tag and arity has its own
    // static descriptor. Nested types do not always follow their owner: UICamera stands near the
    // beginning, but HitMode, InputScheme and ClickMode come much later, after
    // UICameraHitCandidate, so search the whole function before adding an entry. Equal short names
    // are distinct types when the owner differs, as with UISpriteBase::FillDirection here and
    // UIProgress::FillDirection further down.
    dorvan::RegisterClasses({&KitGenericDefinition<BufferListTag, 1>::StaticClass, &KiruMathUtil::StaticClass,
                             &KiruTools::StaticClass, &EventDelegateParameter::StaticClass, &EventDelegate::StaticClass,
                             &UIEventRelay::StaticClass, &UISnapshot::StaticClass, &PropertyReference::StaticClass,
                             &PropertyBinding::StaticClass, &UIMeshGeometry::StaticClass, &UIDrawCall::StaticClass,
                             &UIAnchorPoint::StaticClass, &UIRectBase::StaticClass, &UIElement::StaticClass,
                             &dorvan::ClassTraits<Pivot>::StaticClass,
                             &dorvan::ClassTraits<UIElement::AspectLock>::StaticClass,
                             &UIOrthoSizeFitter::StaticClass, &UICameraInputSource::StaticClass, &UICamera::StaticClass, &UIRootScaler::StaticClass, &UISpriteBase::StaticClass,
                             &dorvan::ClassTraits<UISpriteBase::Type>::StaticClass,
                             &dorvan::ClassTraits<UISpriteBase::FillDirection>::StaticClass,
                             &dorvan::ClassTraits<UISpriteBase::Flip>::StaticClass,
                             &dorvan::ClassTraits<UISpriteBase::AdvancedType>::StaticClass,
                             &UISpriteInfo::StaticClass, &UILegacySprite::StaticClass, &UISpriteAtlas::StaticClass,
                             &dorvan::ClassTraits<UISpriteAtlas::LegacyCoordinates>::StaticClass,
                             &UISpriteWidget::StaticClass, &UITextureWidget::StaticClass, &UIPlainSprite::StaticClass,
                             &UIPlainSpriteAnimation::StaticClass, &UISpriteFlipbook::StaticClass, &UIPanel::StaticClass,
                             &BitmapGlyph::StaticClass, &BitmapFontData::StaticClass, &BitmapSymbol::StaticClass,
                             &UIFont::StaticClass, &KiruGlyphInfo::StaticClass, &KiruText::StaticClass, &UILabel::StaticClass,
                             &dorvan::ClassTraits<KiruText::Alignment>::StaticClass,
                             &dorvan::ClassTraits<UILabel::CrispMode>::StaticClass,
                             &dorvan::ClassTraits<UILabel::Effect>::StaticClass,
                             &dorvan::ClassTraits<UILabel::Overflow>::StaticClass,
                             &dorvan::ClassTraits<UILabel::SymbolMode>::StaticClass,
                             &UITween::StaticClass, &TweenPosition::StaticClass, &SpringPosition::StaticClass,
                             &TweenRotation::StaticClass, &TweenOrthographicSize::StaticClass, &TweenFieldOfView::StaticClass,
                             &TweenAlpha::StaticClass, &TweenColor::StaticClass,
                             &TweenVolume::StaticClass, &TweenTransform::StaticClass,
                             &TweenWidth::StaticClass, &TweenHeight::StaticClass, &TweenScale::StaticClass,
                             &UIAlphaDriver::StaticClass, &UIColorDriver::StaticClass, &RealTime::StaticClass,
                             &SpringPanel::StaticClass, &KiruDebugOverlay::StaticClass,
                             &UIWidgetContainer::StaticClass, &UITintButton::StaticClass, &UIButton::StaticClass,
                             &dorvan::ClassTraits<UITintButton::ButtonState>::StaticClass,
                             &UICameraHitCandidate::StaticClass, &dorvan::ClassTraits<UICamera::HitMode>::StaticClass,
                             &dorvan::ClassTraits<UICamera::InputScheme>::StaticClass,
                             &dorvan::ClassTraits<UICamera::ClickMode>::StaticClass,
                             &UIDragObject::StaticClass, &UIDragResizeWidget::StaticClass, &UIDraggableCamera::StaticClass,
                             &UIDragCamera::StaticClass, &dorvan::ClassTraits<UIDragObject::DragEffect>::StaticClass,
                             &UIDragAndDropItem::StaticClass, &UIDragAndDropContainer::StaticClass,
                             &UIDragAndDropRoot::StaticClass, &dorvan::ClassTraits<UIDragAndDropItem::Restriction>::StaticClass});
    // The other drag-and-drop types, UIDragAndDropItem with its Restriction, the container and the
    // root, close the list above; this one has a call to itself.
    dorvan::RegisterClasses({&UIDragAndDropItemReenable::StaticClass});
    // The entry for UIInput names only UIInput, so InputKind, ReturnKeyAction and Validation each
    // need a ClassTraits line beside it. Another nested type that has to be registered would need
    // the same.
    dorvan::RegisterClasses({&UIInput::StaticClass, &KiruCredentials::StaticClass,
                             &dorvan::ClassTraits<UIInput::InputKind>::StaticClass,
                             &dorvan::ClassTraits<UIInput::ReturnKeyAction>::StaticClass,
                             &dorvan::ClassTraits<UIInput::Validation>::StaticClass});
    // Progress bars, scrolling and the text log share this call. DragEffect occurs twice in the
    // function, as UIScrollView::DragEffect here and as UIDragObject::DragEffect in an earlier
    // call, and UISlider::Direction is likewise not the Direction registered without an owner in
    // the last call. Keep the owner in the template argument; the bare name would pick another
    // type or fail to compile.
    dorvan::RegisterClasses({&UIProgress::StaticClass, &UISlider::StaticClass, &UIScroller::StaticClass,
                             &dorvan::ClassTraits<UIProgress::FillDirection>::StaticClass,
                             &dorvan::ClassTraits<UISlider::Direction>::StaticClass, &UIScrollView::StaticClass,
                             &UIDragScrollView::StaticClass, &dorvan::ClassTraits<UIScrollView::Movement>::StaticClass,
                             &dorvan::ClassTraits<UIScrollView::DragEffect>::StaticClass,
                             &dorvan::ClassTraits<UIScrollView::ShowCondition>::StaticClass,
                             &UICenterScrollViewOnChild::StaticClass, &UICenterScrollViewOnClick::StaticClass,
                             &UITextLogEntry::StaticClass, &UITextLog::StaticClass,
                             &dorvan::ClassTraits<UITextLog::LogStyle>::StaticClass});
    // Lists and placement.
    dorvan::RegisterClasses({&UIGrid::StaticClass, &dorvan::ClassTraits<UIGrid::Arrangement>::StaticClass,
                             &dorvan::ClassTraits<UIGrid::Sorting>::StaticClass, &UITable::StaticClass,
                             &dorvan::ClassTraits<UITable::Direction>::StaticClass, &UIWrapContent::StaticClass,
                             &UIAnchor::StaticClass,
                             &dorvan::ClassTraits<UIAnchor::Side>::StaticClass, &UIStretcher::StaticClass,
                             &dorvan::ClassTraits<UIStretcher::StretchStyle>::StaticClass, &UITooltipBox::StaticClass,
                             &UIViewportCamera::StaticClass});
    // ByteReader and Localization go in together with UILocalizedText and the key and button
    // helpers. The nested types stand at the end, away from their owners: two belong to
    // UIKeyBinding and one each to UIKeyNavigation and UIButtonMessage.
    dorvan::RegisterClasses({&ByteReader::StaticClass, &Localization::StaticClass, &UILocalizedText::StaticClass,
                             &UIKeyBinding::StaticClass, &UIKeyNavigation::StaticClass, &UIButtonKeys::StaticClass,
                             &UIEventTrigger::StaticClass, &UIForwardEvents::StaticClass, &UIButtonActivate::StaticClass,
                             &UIButtonOffset::StaticClass, &UIButtonRotation::StaticClass, &UIButtonScale::StaticClass,
                             &UIImageButton::StaticClass, &UIButtonMessage::StaticClass,
                             &dorvan::ClassTraits<UIKeyBinding::Modifier>::StaticClass,
                             &dorvan::ClassTraits<UIKeyBinding::Action>::StaticClass,
                             &dorvan::ClassTraits<UIKeyNavigation::Constraint>::StaticClass,
                             &dorvan::ClassTraits<UIButtonMessage::MessageTrigger>::StaticClass});
    // PlayTrigger, Direction, EnableCondition and DisableCondition are named without an owning
    // class, unlike UIPlaySound::SoundTrigger in the same list. Direction here is therefore a
    // different type from UISlider::Direction and UITable::Direction, which have entries of their
    // own. Moving one of the four into a class would mean changing its template argument here.
    dorvan::RegisterClasses({&ActiveAnimation::StaticClass, &UIToggle::StaticClass, &UIToggledComponents::StaticClass,
                             &UIToggledObjects::StaticClass, &UISavedOption::StaticClass, &UIPopupListFollow::StaticClass,
                             &UIPopupList::StaticClass, &UIPlaySound::StaticClass,
                             &dorvan::ClassTraits<UIPlaySound::SoundTrigger>::StaticClass, &UIPlayAnimation::StaticClass,
                             &dorvan::ClassTraits<PlayTrigger>::StaticClass,
                             &dorvan::ClassTraits<Direction>::StaticClass, &dorvan::ClassTraits<EnableCondition>::StaticClass,
                             &dorvan::ClassTraits<DisableCondition>::StaticClass,
                             &UIPlayTween::StaticClass, &UITypewriterFadeEntry::StaticClass, &UITypewriterEffect::StaticClass,
                             &UILanguageSelection::StaticClass, &UISoundVolume::StaticClass});
}
}  // namespace Kiru
