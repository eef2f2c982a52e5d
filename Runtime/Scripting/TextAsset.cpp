/*
 * Registers the text asset class, moves its fields through the transfer functions and gives access
 * to its text.
 */
#include "Runtime/Scripting/TextAsset.h"

#include "Runtime/Core/Objects/ClassRegistry.h"

void TextAsset::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &TextAsset::RegisterClass, nullptr, nullptr, nullptr);
}

void TextAsset::RegisterClass()
{
    RegisterClassAfterBase<TextAsset, NamedObject>(&ProduceObjectOfClass<TextAsset>, false);
}

IMPLEMENT_OBJECT_TRANSFER(TextAsset)

template<class TransferFunction>
void TextAsset::TransferFields(TransferFunction& transfer)
{
    NamedObject::TransferFields(transfer);
    // The order of these calls is the stored order: base fields, text, then path. It differs from
    // the order in which the members are declared, and changing it would misread existing binary
    // data.
    transfer.Transfer(m_Script, "m_Script", 1);
    transfer.Transfer(m_PathName, "m_PathName", 1);
}

// The shader assets store their text as this class does, then fields of their own.
template void TextAsset::TransferFields(BinaryWriteTransfer&);
template void TextAsset::TransferFields(BinaryReadTransfer&);
template void TextAsset::TransferFields(ReferenceRemapTransfer&);
template void TextAsset::TransferFields(TypeTreeTransfer&);

bool TextAsset::SetScriptText(const std::string& text)
{
    m_Script = text;
    return true;
}

const std::string& TextAsset::GetScriptClassName() const
{
    // A static, because the function returns a reference that must outlive the call.
    static const std::string kNoClassName;
    return kNoClassName;
}
