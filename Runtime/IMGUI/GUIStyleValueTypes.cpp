/*
 * Creates one shared value type each for RectOffset and GUIStyle and installs their addresses in
 * the global slots. GUIStyle gets a subclass because its records hold references that must be
 * remapped.
 */
#include "Runtime/IMGUI/GUIStyleValueTypes.h"

#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/Scripting/NativeRecordValueType.h"
#include "Runtime/Serialize/ReferenceRemapTransfer.h"

namespace
{
class GUIStyleValueType : public NativeRecordValueType<GUIStyle>
{
public:
    GUIStyleValueType() : NativeRecordValueType<GUIStyle>("GUIStyle") {}
    bool HoldsReferences() const override { return true; }
    // The pointer must address a GUIStyle. Remapping reuses the serialization walk, so a reference
    // added there is visited here too.
    void TransferRemap(void* native, ReferenceRemapTransfer& transfer) const override
    {
        static_cast<GUIStyle*>(native)->Transfer(transfer);
    }
    bool InvokesAfterDeserialize() const override { return true; }
};
}  // namespace

const ScriptEngineValueType& GetRectOffsetValueType()
{
    // Built on the first call and kept until exit, so the installed address stays valid.
    static const NativeRecordValueType<RectOffset> value("RectOffset");
    return value;
}

const ScriptEngineValueType& GetGUIStyleValueType()
{
    static const GUIStyleValueType value;
    return value;
}

void InstallGUIStyleValueTypes()
{
    gRectOffsetValueType.Install(&GetRectOffsetValueType());
    gGUIStyleValueType.Install(&GetGUIStyleValueType());
}
