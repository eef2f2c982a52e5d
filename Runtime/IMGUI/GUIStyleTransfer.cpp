/*
 * Walks a GUI style and its nested states and offsets field by field, with one templated walk for
 * each type. The transfer object passed in decides what a walk does, such as reading, writing,
 * remapping references or describing the layout. Reader and writer run the same statements, so the
 * order of calls is the order of the data, and a reordered line changes the stored layout. The
 * instantiations at the end decide which walks other source files can link to.
 */
#include "Runtime/IMGUI/GUIStyle.h"

#include "Runtime/Camera/CameraTransfer.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Meshes/Fonts/Font.h"
#include "Runtime/Serialize/BinaryReadTransfer.h"
#include "Runtime/Serialize/BinaryWriteTransfer.h"
#include "Runtime/Serialize/MathTransfer.h"
#include "Runtime/Serialize/ReferenceRemapTransfer.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/TypeTreeTransfer.h"

// Has to be declared before a walk below uses the type: C++ does not allow a specialization after
// the primary template has been instantiated for it.
template<>
struct SerializeTraits<GUIStyleState> : RecordSerializeTraits<GUIStyleState, 24, true> {};
template<>
struct SerializeTraits<RectOffset> : RecordSerializeTraits<RectOffset, 16, false> {};

template<class TransferFunction>
void GUIStyleState::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Background, "m_Background");
    SerializedColorRGBA color{m_TextColor};
    transfer.Transfer(color, "m_TextColor", kVectorValueNodeFlag);
}

template<class TransferFunction>
void RectOffset::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(left, "m_Left");
    transfer.Transfer(right, "m_Right");
    transfer.Transfer(top, "m_Top");
    transfer.Transfer(bottom, "m_Bottom");
}

template<class TransferFunction>
void GUIStyle::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Name, "m_Name");
    // The name's length varies, so the position is aligned again before the first state.
    transfer.Align();
    transfer.Transfer(m_Normal, "m_Normal");
    transfer.Transfer(m_Hover, "m_Hover");
    transfer.Transfer(m_Active, "m_Active");
    transfer.Transfer(m_Focused, "m_Focused");
    transfer.Transfer(m_OnNormal, "m_OnNormal");
    transfer.Transfer(m_OnHover, "m_OnHover");
    transfer.Transfer(m_OnActive, "m_OnActive");
    transfer.Transfer(m_OnFocused, "m_OnFocused");
    transfer.Transfer(m_Border, "m_Border");
    transfer.Transfer(m_Margin, "m_Margin");
    transfer.Transfer(m_Padding, "m_Padding");
    transfer.Transfer(m_Overflow, "m_Overflow");
    transfer.Transfer(m_Font, "m_Font");
    transfer.Transfer(m_FontSize, "m_FontSize");
    transfer.Transfer(m_FontStyle, "m_FontStyle");
    transfer.Transfer(m_Alignment, "m_Alignment");
    transfer.Transfer(m_WordWrap, "m_WordWrap");
    transfer.Transfer(m_RichText, "m_RichText");
    // Comes after the two flags, so that m_TextClipping starts aligned.
    transfer.Align();
    transfer.Transfer(m_TextClipping, "m_TextClipping");
    transfer.Transfer(m_ImagePosition, "m_ImagePosition");
    SerializedVector<Vector2f> offset{m_ContentOffset};
    transfer.Transfer(offset, "m_ContentOffset", kVectorValueNodeFlag);
    transfer.Transfer(m_FixedWidth, "m_FixedWidth");
    transfer.Transfer(m_FixedHeight, "m_FixedHeight");
    transfer.Transfer(m_StretchWidth, "m_StretchWidth");
    transfer.Transfer(m_StretchHeight, "m_StretchHeight");
    // Ends the record aligned, so that whatever follows a style does not depend on its last
    // fields.
    transfer.Align();
}

// The template bodies are visible only in this source file, so a transfer class used elsewhere
// needs its own line here. The remap walk, for instance, is called by the GUIStyle value type.
template void GUIStyle::Transfer(BinaryReadTransfer&);
template void GUIStyle::Transfer(BinaryWriteTransfer&);
template void GUIStyle::Transfer(ReferenceRemapTransfer&);
template void GUIStyle::Transfer(TypeTreeTransfer&);
template void RectOffset::Transfer(BinaryReadTransfer&);
template void RectOffset::Transfer(BinaryWriteTransfer&);
template void RectOffset::Transfer(TypeTreeTransfer&);
