#pragma once

// The four transfer operations of an engine class, all running one field function.
//
// In the class:      DECLARE_OBJECT_TRANSFER()   (leaves the access specifier public)
// In its .cpp:       IMPLEMENT_OBJECT_TRANSFER(MyClass)
//                    template<class TransferFunction>
//                    void MyClass::TransferFields(TransferFunction& transfer)
//                    {
//                        Base::TransferFields(transfer);   // when the base class has fields
//                        transfer.SetVersion(2);           // when the class has a version
//                        transfer.Transfer(m_Layer, "m_Layer");
//                        ...
//                    }
// The field function transfers the same fields in the same order in every pass; where it tests the
// transfer flags (IsCloning(), NeedsFileReferences()) it makes the same choice in every pass.

#include "Runtime/Serialize/BinaryReadTransfer.h"
#include "Runtime/Serialize/BinaryWriteTransfer.h"
#include "Runtime/Serialize/ReferenceRemapTransfer.h"
#include "Runtime/Serialize/TypeTreeTransfer.h"

#define DECLARE_OBJECT_TRANSFER()                                              \
public:                                                                        \
    void TransferWrite(BinaryWriteTransfer& transfer) override;                \
    void TransferRead(BinaryReadTransfer& transfer) override;                  \
    void TransferRemapReferences(ReferenceRemapTransfer& transfer) override;   \
    void TransferTypeTree(TypeTreeTransfer& transfer) override;                \
    template<class TransferFunction>                                           \
    void TransferFields(TransferFunction& transfer);

// The type-tree operation wraps the fields in the root node "Base" of the class's name.
#define IMPLEMENT_OBJECT_TRANSFER(ClassName)                                                               \
    void ClassName::TransferWrite(BinaryWriteTransfer& transfer) { TransferFields(transfer); }             \
    void ClassName::TransferRead(BinaryReadTransfer& transfer) { TransferFields(transfer); }               \
    void ClassName::TransferRemapReferences(ReferenceRemapTransfer& transfer) { TransferFields(transfer); } \
    void ClassName::TransferTypeTree(TypeTreeTransfer& transfer)                                           \
    {                                                                                                      \
        transfer.BeginField("Base", ClassName::GetClassStringStatic(), this, 0);                           \
        TransferFields(transfer);                                                                          \
        transfer.EndField();                                                                               \
    }
