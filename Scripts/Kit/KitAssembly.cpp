#include "Scripts/Kit/KitAssembly.h"

#include "Scripts/Kit/Internal/BitmapFont.h"
#include "Scripts/Kit/Internal/BufferList.h"
#include "Scripts/Kit/Internal/EventDelegate.h"
#include "Scripts/Kit/Internal/KiruMathUtil.h"
#include "Scripts/Kit/Internal/KiruText.h"
#include "Scripts/Kit/Internal/KiruTools.h"
#include "Scripts/Kit/Internal/PropertyBinding.h"
#include "Scripts/Kit/Internal/UIDrawCall.h"
#include "Scripts/Kit/Internal/UIElement.h"
#include "Scripts/Kit/Internal/UIEventRelay.h"
#include "Scripts/Kit/Internal/UIFont.h"
#include "Scripts/Kit/Internal/UILabel.h"
#include "Scripts/Kit/Internal/UIMeshGeometry.h"
#include "Scripts/Kit/Internal/UIPanel.h"
#include "Scripts/Kit/Internal/UIRectBase.h"
#include "Scripts/Kit/Internal/UISpriteBase.h"
#include "Scripts/Kit/Input/UICamera.h"
#include "Scripts/Kit/UI/UIOrthoSizeFitter.h"
#include "Scripts/Kit/UI/UIPlainSprite.h"
#include "Scripts/Kit/UI/UIRootScaler.h"
#include "Scripts/Kit/UI/UISpriteAtlas.h"
#include "Scripts/Kit/UI/UISpriteFlipbook.h"
#include "Scripts/Kit/UI/UISpriteWidget.h"
#include "Scripts/Kit/UI/UITextureWidget.h"

namespace Kiru
{
void RegisterKitClasses()
{
    dorvan::RegisterClasses({&KitGenericDefinition<BufferListTag, 1>::StaticClass, &KiruMathUtil::StaticClass,
                             &KiruTools::StaticClass, &EventDelegateParameter::StaticClass, &EventDelegate::StaticClass,
                             &UIEventRelay::StaticClass, &UISnapshot::StaticClass, &PropertyReference::StaticClass,
                             &PropertyBinding::StaticClass, &UIMeshGeometry::StaticClass, &UIDrawCall::StaticClass,
                             &UIAnchorPoint::StaticClass, &UIRectBase::StaticClass, &UIElement::StaticClass,
                             &UIOrthoSizeFitter::StaticClass, &UICameraInputSource::StaticClass, &UICamera::StaticClass, &UIRootScaler::StaticClass, &UISpriteBase::StaticClass,
                             &UISpriteInfo::StaticClass, &UILegacySprite::StaticClass, &UISpriteAtlas::StaticClass,
                             &UISpriteWidget::StaticClass, &UITextureWidget::StaticClass, &UIPlainSprite::StaticClass,
                             &UIPlainSpriteAnimation::StaticClass, &UISpriteFlipbook::StaticClass, &UIPanel::StaticClass,
                             &BitmapGlyph::StaticClass, &BitmapFontData::StaticClass, &BitmapSymbol::StaticClass,
                             &UIFont::StaticClass, &KiruGlyphInfo::StaticClass, &KiruText::StaticClass, &UILabel::StaticClass,
                             &dorvan::ClassTraits<KiruText::Alignment>::StaticClass,
                             &dorvan::ClassTraits<UILabel::CrispMode>::StaticClass,
                             &dorvan::ClassTraits<UILabel::Effect>::StaticClass,
                             &dorvan::ClassTraits<UILabel::Overflow>::StaticClass,
                             &dorvan::ClassTraits<UILabel::SymbolMode>::StaticClass});
}
}  // namespace Kiru
