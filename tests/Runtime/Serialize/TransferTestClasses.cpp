/*
 * Gives three test classes their field lists as templates over the transfer function. The order of
 * the calls is the order of children the type tree tests check, so moving a field here changes
 * what those tests see.
 */
#include "tests/Runtime/Serialize/TransferTestClasses.h"

IMPLEMENT_OBJECT_TRANSFER(FieldsObject)

template<class TransferFunction>
void FieldsObject::TransferFields(TransferFunction& transfer)
{
    transfer.Transfer(m_Enabled, "m_Enabled");
    // Marks the node just transferred, m_Enabled, as an alignment point instead of adding a child.
    transfer.Align();
    transfer.Transfer(m_Layer, "m_Layer");
    transfer.Transfer(m_Name, "m_Name");
    transfer.Transfer(m_Values, "m_Values");
    transfer.Transfer(m_Bytes, "m_Bytes");
    transfer.Transfer(m_Target, "m_Target");
    transfer.Transfer(m_Children, "m_Children", MetaFlags::StrongReference);
    transfer.Transfer(m_Named, "m_Named");
}

IMPLEMENT_OBJECT_TRANSFER(ScalarsObject)

template<class TransferFunction>
void ScalarsObject::TransferFields(TransferFunction& transfer)
{
    transfer.Transfer(m_Flag, "m_Flag");
    transfer.Transfer(m_Count, "m_Count");
    transfer.Transfer(m_Weight, "m_Weight");
}

IMPLEMENT_OBJECT_TRANSFER(ScriptObject)

template<class TransferFunction>
void ScriptObject::TransferFields(TransferFunction& transfer)
{
    transfer.SetVersion(3);
    transfer.Transfer(m_Speed, "m_Speed");
    // Read from the object itself, so two instances can present different layouts.
    if (m_HasExtraField)
        transfer.Transfer(m_Extra, "m_Extra");
}
