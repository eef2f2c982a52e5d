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
#include "Scripts/Kit/Internal/UIRectBase.h"

namespace Kiru
{
void RegisterKitClasses()
{
    dorvan::RegisterClasses({&KitGenericDefinition<BufferListTag, 1>::StaticClass, &KiruMathUtil::StaticClass,
                             &KiruTools::StaticClass, &EventDelegateParameter::StaticClass, &EventDelegate::StaticClass,
                             &UIEventRelay::StaticClass, &UISnapshot::StaticClass, &PropertyReference::StaticClass,
                             &PropertyBinding::StaticClass, &UIMeshGeometry::StaticClass, &UIDrawCall::StaticClass,
                             &UIAnchorPoint::StaticClass, &UIRectBase::StaticClass, &UIElement::StaticClass,
                             &BitmapGlyph::StaticClass, &BitmapFontData::StaticClass, &BitmapSymbol::StaticClass,
                             &UIFont::StaticClass, &KiruGlyphInfo::StaticClass, &KiruText::StaticClass, &UILabel::StaticClass,
                             &dorvan::ClassTraits<KiruText::Alignment>::StaticClass,
                             &dorvan::ClassTraits<UILabel::CrispMode>::StaticClass,
                             &dorvan::ClassTraits<UILabel::Effect>::StaticClass,
                             &dorvan::ClassTraits<UILabel::Overflow>::StaticClass,
                             &dorvan::ClassTraits<UILabel::SymbolMode>::StaticClass});
}
}  // namespace Kiru
