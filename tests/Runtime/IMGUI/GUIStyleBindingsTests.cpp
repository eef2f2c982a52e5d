// The managed calls of style states and rectangle offsets by name: records made and freed, fields read
// and written, Remove, and "GetRef" for a missing object or record, also after a release.

#include "Runtime/IMGUI/GUIContentBindings.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/GUIStyleBindings.h"
#include "Runtime/IMGUI/GUIStyleValueTypes.h"
#include "Runtime/Serialize/BinaryReadTransfer.h"
#include "Runtime/Serialize/BinaryWriteTransfer.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/ScriptFields/ScriptFieldBridge.h"

#include "Platform/Dorvan/DorvanApi.h"
#include "Platform/Dorvan/Runtime.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/ManagedRaise.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace imguistyletest
{
// A managed object holding a native record in its first field.
class ManagedRecordHolder : public dorvan::Object
{
    DORVAN_CLASS(ManagedRecordHolder)
public:
    // Null until Init stores the native record here, and null again after Cleanup. The bindings
    // reach the record through this field, so the tests read it directly to see whether one
    // exists.
    void* m_Ptr = nullptr;
};
DORVAN_DEFINE_CLASS(ManagedRecordHolder, "Test", "ManagedRecordHolder", "Test.Engine", dorvan::Object) {}

namespace
{
// Exception type name first, message second. Comparing a raised exception with this whole pair
// checks both, while the checks that use .first pin just the type.
const std::pair<std::string, std::string> kGetRef{"NullReferenceException", "GetRef"};

class GUIStyleBindingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The runtime outlives a single test, so it is started just when this thread has no
        // runtime thread yet. A second test in the same process finds one and skips the start.
        if (dorvan_thread_current() == nullptr)
            dorvan_start_runtime("DORVAN Root Domain");
        // The table has to be registered before Call can resolve a name from it.
        RegisterInternalCalls(kGUIStyleInternalCalls);
    }
    // Looks an internal call up by its managed name and casts it to the signature the caller
    // spells out. The compiler cannot check that signature against the binding, so a changed
    // parameter or return type there must be repeated in the template argument here.
    template<class Function>
    Function* Call(const char* name)
    {
        const void* function = dorvan_codegen_resolve_internal_call(name);
        // EXPECT rather than ASSERT, because gtest's fatal assertions need a function returning
        // void. The streamed name tells which binding was not registered.
        EXPECT_NE(function, nullptr) << name;
        return reinterpret_cast<Function*>(const_cast<void*>(function));
    }
};

TEST_F(GUIStyleBindingsTest, RectOffsetRecords)
{
    auto* offset = dorvan::New<ManagedRecordHolder>();
    Call<void(ScriptingObjectPtr)>("VornaEngine.RectOffset::Init")(offset);
    ASSERT_NE(offset->m_Ptr, nullptr);
    const char* sides[4] = {"left", "right", "top", "bottom"};
    // The sides get 2, 3, 4 and 5. Four different values make a getter or setter wired to the
    // wrong side show up.
    for (int i = 0; i < 4; ++i)
        Call<void(ScriptingObjectPtr, int32_t)>((std::string("VornaEngine.RectOffset::set_") + sides[i]).c_str())(
            offset, i + 2);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Call<int32_t(ScriptingObjectPtr)>((std::string("VornaEngine.RectOffset::get_") + sides[i]).c_str())(offset),
                  i + 2);
    // Horizontal is left plus right, 2 + 3 = 5, and vertical is top plus bottom, 4 + 5 = 9.
    EXPECT_EQ(Call<int32_t(ScriptingObjectPtr)>("VornaEngine.RectOffset::get_horizontal")(offset), 5);
    EXPECT_EQ(Call<int32_t(ScriptingObjectPtr)>("VornaEngine.RectOffset::get_vertical")(offset), 9);
    const Rectf rect(0, 0, 100, 50);
    // Remove shrinks the rectangle inwards: the corner moves by left and top to (2, 4), the width
    // loses 5 and the height 9, which gives 95 by 41.
    const Rectf removed = Call<Rectf(ScriptingObjectPtr, const Rectf*)>("VornaEngine.RectOffset::INTERNAL_CALL_Remove")(
        offset, &rect);
    EXPECT_EQ(removed.x, 2.0f);
    EXPECT_EQ(removed.y, 4.0f);
    EXPECT_EQ(removed.width, 95.0f);
    EXPECT_EQ(removed.height, 41.0f);

    auto cleanup = Call<void(ScriptingObjectPtr)>("VornaEngine.RectOffset::Cleanup");
    cleanup(offset);
    EXPECT_EQ(offset->m_Ptr, nullptr) << "the field is cleared";
    // Releasing again finds a null field, and the next call has no object at all. Both have to
    // return quietly, since neither is wrapped in an expected exception.
    cleanup(offset);
    cleanup(nullptr);
    auto getLeft = Call<int32_t(ScriptingObjectPtr)>("VornaEngine.RectOffset::get_left");
    EXPECT_EQ(RaisedManagedException([&] { getLeft(offset); }), kGetRef) << "after the release";
    EXPECT_EQ(RaisedManagedException([&] { getLeft(nullptr); }), kGetRef);
    // The third way to lack a record: the object exists but Init never filled its field. It must
    // raise the same exception as a released record and a null object.
    auto* never = dorvan::New<ManagedRecordHolder>();
    cleanup(never);
    EXPECT_EQ(RaisedManagedException([&] { getLeft(never); }), kGetRef) << "Init never ran";
}

TEST_F(GUIStyleBindingsTest, StyleStateRecords)
{
    auto* state = dorvan::New<ManagedRecordHolder>();
    Call<void(ScriptingObjectPtr)>("VornaEngine.GUIStyleState::Init")(state);
    // Points at the same native record the bindings change, so the effect of a managed call can be
    // read without going through a getter. It dangles once Cleanup has run, which is why the
    // checks after that look at state->m_Ptr instead.
    auto* record = static_cast<GUIStyleState*>(state->m_Ptr);
    ASSERT_NE(record, nullptr);
    // A fresh state starts with opaque text.
    EXPECT_EQ(record->m_TextColor.a, 1.0f);
    const ColorRGBAf color(0.25f, 0.5f, 0.75f, 1.0f);
    Call<void(ScriptingObjectPtr, const ColorRGBAf*)>("VornaEngine.GUIStyleState::INTERNAL_set_textColor")(state, &color);
    EXPECT_EQ(record->m_TextColor.g, 0.5f);
    // A null texture is stored as instance ID 0 and must come back as a null object, not as a
    // wrapper around nothing.
    Call<void(ScriptingObjectPtr, ScriptingObjectPtr)>("VornaEngine.GUIStyleState::SetBackgroundInternal")(state, nullptr);
    EXPECT_EQ(record->m_Background.GetInstanceID(), 0);
    EXPECT_EQ(Call<ScriptingObjectPtr(ScriptingObjectPtr)>("VornaEngine.GUIStyleState::GetBackgroundInternal")(state),
              nullptr);
    Call<void(ScriptingObjectPtr)>("VornaEngine.GUIStyleState::Cleanup")(state);
    EXPECT_EQ(state->m_Ptr, nullptr);
    EXPECT_EQ(RaisedManagedException([&] {
                  Call<void(ScriptingObjectPtr, const ColorRGBAf*)>("VornaEngine.GUIStyleState::INTERNAL_set_textColor")(
                      state, &color);
              }),
              kGetRef);
}
TEST_F(GUIStyleBindingsTest, StyleRecords)
{
    auto* style = dorvan::New<ManagedRecordHolder>();
    Call<void(ScriptingObjectPtr)>("VornaEngine.GUIStyle::Init")(style);
    auto* record = static_cast<GUIStyle*>(style->m_Ptr);
    ASSERT_NE(record, nullptr);
    // The umlauts lie outside ASCII, so the test fails if either direction of the string
    // conversion handles plain ASCII alone.
    Call<void(ScriptingObjectPtr, ScriptingStringPtr)>("VornaEngine.GUIStyle::set_name")(style, ScriptingStringNew("büttön"));
    EXPECT_EQ(record->m_Name, "büttön");
    EXPECT_EQ(ScriptingStringToCpp(Call<ScriptingStringPtr(ScriptingObjectPtr)>("VornaEngine.GUIStyle::get_name")(style)),
              "büttön");

    // Both calls hand out addresses inside the style's own record, not copies, hence the
    // comparison with member addresses. The pointers are good for as long as the style's record
    // lives.
    auto statePtr = Call<void*(ScriptingObjectPtr, int32_t)>("VornaEngine.GUIStyle::GetStyleStatePtr");
    auto offsetPtr = Call<void*(ScriptingObjectPtr, int32_t)>("VornaEngine.GUIStyle::GetRectOffsetPtr");
    EXPECT_EQ(statePtr(style, 0), &record->m_Normal);
    EXPECT_EQ(statePtr(style, 3), &record->m_Focused);
    EXPECT_EQ(statePtr(style, 7), &record->m_OnFocused);
    EXPECT_EQ(offsetPtr(style, 2), &record->m_Padding);
    // The nearest invalid indices on both sides: states run from 0 to 7, and the offsets below
    // from 0 to 3. Just the exception type is compared, so the message may change freely.
    for (int index : {-1, 8})
        EXPECT_EQ(RaisedManagedException([&] { statePtr(style, index); }).first, "IndexOutOfRangeException") << index;
    for (int index : {-1, 4})
        EXPECT_EQ(RaisedManagedException([&] { offsetPtr(style, index); }).first, "IndexOutOfRangeException") << index;

    Call<void(ScriptingObjectPtr, bool)>("VornaEngine.GUIStyle::set_stretchHeight")(style, true);
    EXPECT_TRUE(Call<bool(ScriptingObjectPtr)>("VornaEngine.GUIStyle::get_stretchHeight")(style));
    Call<void(ScriptingObjectPtr, int32_t)>("VornaEngine.GUIStyle::set_alignment")(style, 4);
    EXPECT_EQ(record->m_Alignment, 4);
    const Vector2f offset(3, -2);
    Call<void(ScriptingObjectPtr, const Vector2f*)>("VornaEngine.GUIStyle::INTERNAL_set_contentOffset")(style, &offset);
    EXPECT_EQ(record->m_ContentOffset, offset);
    EXPECT_EQ(Call<ScriptingObjectPtr(ScriptingObjectPtr)>("VornaEngine.GUIStyle::GetFontInternal")(style), nullptr);
    // This call takes the native pointer itself instead of the managed object, so the null passed
    // here stands for a missing style record.
    EXPECT_EQ(RaisedManagedException([&] { Call<float(void*)>("VornaEngine.GUIStyle::Internal_GetLineHeight")(nullptr); }).first,
              "NullReferenceException");

    Call<void(ScriptingObjectPtr)>("VornaEngine.GUIStyle::Cleanup")(style);
    EXPECT_EQ(style->m_Ptr, nullptr);
    // Index 0 is valid, so the exception can come from nothing but the released record.
    EXPECT_EQ(RaisedManagedException([&] { statePtr(style, 0); }), kGetRef);
}
// A control handed null content draws nothing of it, with the warning that names the replacement.
TEST_F(GUIStyleBindingsTest, NullContentWarnsAndIsEmpty)
{
    // Has to exist before the first call with null content, or its warning would not be counted.
    ConsoleCapture reports;
    const GUIContent content = GetTempGUIContent(nullptr);
    EXPECT_TRUE(content.text.empty());
    EXPECT_TRUE(content.tooltip.empty());
    EXPECT_EQ(content.image, 0);
    ASSERT_EQ(reports.Reports().size(), 1u);
    EXPECT_EQ(reports.Reports()[0].message, "GUIContent is null. Use GUIContent.none.");
    EXPECT_EQ(reports.Reports()[0].mode, 512u);

    // The measuring calls measure null content as empty content, with the same warning.
    GUIStyle style;
    // Starts at a size no measurement gives, so an output the call left unwritten would not match
    // the expected one. The minimum and maximum below start at -1 for the same reason.
    Vector2f size(-1, -1);
    GUIStyle_CUSTOM_Internal_CalcSize(&style, nullptr, &size);
    EXPECT_EQ(size, style.CalcSize(GUIContent()));
    EXPECT_EQ(GUIStyle_CUSTOM_Internal_CalcHeight(&style, nullptr, 50), style.CalcHeight(GUIContent(), 50));
    float minimum = -1, maximum = -1;
    GUIStyle_CUSTOM_Internal_CalcMinMaxWidth(&style, nullptr, &minimum, &maximum);
    EXPECT_GE(minimum, 0.0f);
    // One warning from GetTempGUIContent above and one from each of the three measuring calls.
    EXPECT_EQ(reports.CountReports("GUIContent is null. Use GUIContent.none."), 4);
}
// The script-field values of style fields: records copied in and out of managed objects (a record made
// for an object without one), the stored form through the value's own transfers.
TEST_F(GUIStyleBindingsTest, StyleFieldValues)
{
    // Fills two global slots that outlive this test. They are set back to null at the end.
    InstallGUIStyleValueTypes();
    ASSERT_EQ(gGUIStyleValueType.Get(), &GetGUIStyleValueType());
    ASSERT_EQ(gRectOffsetValueType.Get(), &GetRectOffsetValueType());
    const ScriptEngineValueType& value = GetGUIStyleValueType();
    EXPECT_STREQ(value.GetTypeName(), "GUIStyle");
    EXPECT_TRUE(value.InvokesAfterDeserialize());
    // A style points at its font and its background textures. A rectangle offset is four integers
    // and has nothing to keep track of.
    EXPECT_TRUE(value.HoldsReferences());
    EXPECT_FALSE(GetRectOffsetValueType().HoldsReferences());

    auto* style = dorvan::New<ManagedRecordHolder>();
    // NewNative hands back an untyped record that the test owns. It must go back through
    // DeleteNative of the same value type, as the loop near the end does.
    void* native = value.NewNative();
    static_cast<GUIStyle*>(native)->m_Name = "window";
    static_cast<GUIStyle*>(native)->m_Margin = RectOffset{4, 6, 1, 2};
    // The managed object has no record yet, so the copy must make one and store it in m_Ptr. That
    // record belongs to the object, separate from native, and is released by the Cleanup call
    // below.
    value.CopyToManaged(native, style);
    ASSERT_NE(style->m_Ptr, nullptr) << "a record is made for the object";
    EXPECT_EQ(static_cast<GUIStyle*>(style->m_Ptr)->m_Margin.right, 6);

    DynamicArray<uint8_t> bytes;
    {
        // The inner scope ends the writer and its cacher before the bytes are measured and read
        // back.
        MemoryCacheWriter cacher(bytes);
        BinaryWriteTransfer writer;
        writer.Init(0).InitWrite(cacher);
        value.TransferWrite(native, writer);
        ASSERT_TRUE(writer.GetCachedWriter().CompleteWriting());
    }
    // A style with an empty name takes 312 bytes. "window" adds six, padded to the next multiple
    // of four, so 312 + 8 = 320.
    EXPECT_EQ(bytes.Size(), 312u + 8u) << "six name bytes, aligned";
    void* read = value.NewNative();
    MemoryCacheReader cacher(bytes);
    BinaryReadTransfer reader;
    reader.GetCachedReader().InitRead(cacher, 0, bytes.Size());
    value.TransferRead(read, reader);
    reader.GetCachedReader().End();
    EXPECT_EQ(static_cast<GUIStyle*>(read)->m_Name, "window");
    EXPECT_EQ(static_cast<GUIStyle*>(read)->m_Margin.left, 4);

    void* back = value.NewNative();
    value.CopyFromManaged(style, back);
    EXPECT_EQ(static_cast<GUIStyle*>(back)->m_Name, "window");
    auto* empty = dorvan::New<ManagedRecordHolder>();
    // back still holds "window" from the copy before, so an empty name proves that the copy resets
    // the record instead of leaving it as it was.
    value.CopyFromManaged(empty, back);
    EXPECT_EQ(static_cast<GUIStyle*>(back)->m_Name, "") << "no record reads as a default style";
    for (void* record : {native, read, back})
        value.DeleteNative(record);
    Call<void(ScriptingObjectPtr)>("VornaEngine.GUIStyle::Cleanup")(style);
    // Empties the global slots so that tests running later in this process do not find the value
    // types installed.
    gGUIStyleValueType.Install(nullptr);
    gRectOffsetValueType.Install(nullptr);
}
}  // namespace
}  // namespace imguistyletest
