#include "Runtime/Scripting/NativeRecordValueType.h"

#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/Math/Gradient.h"
#include "Runtime/Serialize/CurveTransfer.h"

// A managed curve's record is a float curve, stored in the curve's one stored form; the field's node is
// of version 2.
template<>
struct NativeRecordTransfer<AnimationCurve>
{
    template<class TransferFunction>
    static void Transfer(AnimationCurve& curve, TransferFunction& transfer)
    {
        SerializedFloatCurve stored{curve};
        stored.Transfer(transfer);
    }
};

const ScriptEngineValueType& GetAnimationCurveValueType()
{
    static const NativeRecordValueType<AnimationCurve> value("AnimationCurve");
    return value;
}

const ScriptEngineValueType& GetGradientValueType()
{
    static const NativeRecordValueType<Gradient> value(Gradient::GetTypeString());
    return value;
}
