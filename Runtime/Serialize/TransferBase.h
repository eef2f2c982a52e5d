#pragma once

#include "Runtime/Serialize/TransferFlags.h"

#include <cstdint>
#include <utility>

enum TransferPassKind
{
    kTransferPassWrite,
    kTransferPassRead,
    kTransferPassRemap,
    kTransferPassTypeTree
};

// What every transfer pass has in common: the transfer-flags word it starts with, the questions field
// functions ask of it, and the pair, which each pass transfers as its two members in order.
template<class Derived, TransferPassKind Kind>
class TransferBase
{
public:
    static constexpr bool IsWriting() { return Kind == kTransferPassWrite; }
    static constexpr bool IsReading() { return Kind == kTransferPassRead; }
    static constexpr bool IsRemapping() { return Kind == kTransferPassRemap; }
    static constexpr bool IsTypeTree() { return Kind == kTransferPassTypeTree; }

    uint32_t GetFlags() const { return m_Flags; }
    bool NeedsFileReferences() const { return (m_Flags & TransferFlags::FileReferences) != 0; }
    bool IsCloning() const { return (m_Flags & TransferFlags::Cloning) != 0; }

    template<class A, class B>
    void TransferPair(std::pair<A, B>& data)
    {
        Derived& pass = static_cast<Derived&>(*this);
        pass.Transfer(data.first, "first");
        pass.Transfer(data.second, "second");
    }

protected:
    explicit TransferBase(uint32_t flags) : m_Flags(flags) {}

    uint32_t m_Flags;
};
