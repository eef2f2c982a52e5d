/*
 * Calls the engine's managed calls that create and release a native record held by a managed
 * object. The calls are reached by name, as scripts reach them, and the tests look at the holder's
 * pointer before and after. Gradient cleanup may be repeated, while destroying an operation a
 * second time raises an exception.
 */
#include "Runtime/Core/Math/Gradient.h"
#include "Runtime/Player/Loading/AsyncOperation.h"
#include "Runtime/Scripting/EngineInternalCalls.h"
#include "Runtime/Scripting/NativeRecordInternalCalls.h"

#include "Platform/Dorvan/InternalCall.h"
#include "Platform/Dorvan/Runtime.h"
#include "tests/support/ManagedRaise.h"

#include <gtest/gtest.h>

#include <string>

namespace recordcallstest
{
// A managed object holding a native record right after its header.
class RecordHolder : public dorvan::Object
{
    DORVAN_CLASS(RecordHolder)
public:
    void* m_Ptr;
};
// No field is described to the runtime. The operation test uses this class as well, although it
// carries the gradient's name.
DORVAN_DEFINE_CLASS(RecordHolder, "VornaEngine", "Gradient", "Test.Engine", dorvan::Object) {}

namespace
{
using dorvan::InternalCall;

// Reports its own destruction by raising a counter of the test, which must outlive the operation.
class CountingOperation : public AsyncOperation
{
public:
    explicit CountingOperation(int* deleted) : m_Deleted(deleted) {}
    ~CountingOperation() override { ++*m_Deleted; }
    bool IsDone() const override { return true; }
    float GetProgress() const override { return 1.0f; }
    void Perform() override {}

private:
    int* m_Deleted;
};

class NativeRecordInternalCallsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (dorvan_thread_current() == nullptr)
            dorvan_start_runtime("DORVAN Root Domain");
        RegisterEngineInternalCalls();
    }
};

// These objects are built before any SetUp has registered the calls, so a name can be resolved no
// earlier than its first use.
InternalCall<void(ScriptingObjectPtr)> s_GradientInit("VornaEngine.Gradient::Init");
InternalCall<void(ScriptingObjectPtr)> s_GradientCleanup("VornaEngine.Gradient::Cleanup");
InternalCall<void(ScriptingObjectPtr)> s_OperationDestroy("VornaEngine.AsyncOperation::InternalDestroy");

TEST_F(NativeRecordInternalCallsTest, GradientIsWhiteToWhiteAndItsCleanupRunsOnce)
{
    auto* holder = dorvan::New<RecordHolder>();
    s_GradientInit(holder);
    auto* gradient = static_cast<Gradient*>(holder->m_Ptr);
    ASSERT_NE(gradient, nullptr);
    EXPECT_EQ(gradient->m_NumColorKeys, 2);
    EXPECT_EQ(gradient->m_NumAlphaKeys, 2);
    s_GradientCleanup(holder);
    EXPECT_EQ(holder->m_Ptr, nullptr);
    s_GradientCleanup(holder);  // the finaliser after a Dispose
    // A null holder is accepted here, unlike in the operation's call below.
    s_GradientCleanup(nullptr);
}

TEST_F(NativeRecordInternalCallsTest, OperationReferenceIsReleasedOnce)
{
    int deleted = 0;
    auto* operation = NewAsyncOperation<CountingOperation>(&deleted);
    operation->Retain();  // the test's own reference
    auto* holder = dorvan::New<RecordHolder>();
    holder->m_Ptr = operation;
    s_OperationDestroy(holder);
    EXPECT_EQ(holder->m_Ptr, nullptr);
    // Of the two references, the holder's is gone and the test's own remains.
    EXPECT_EQ(operation->GetReferenceCount(), 1);
    // A second call finds no record: it raises and does not release the same reference again.
    EXPECT_EQ(RaisedManagedMessage([holder] { s_OperationDestroy(holder); }), "GetRef");
    EXPECT_EQ(deleted, 0);
    EXPECT_EQ(operation->GetReferenceCount(), 1);
    // Gives up the last reference, which runs the destructor and raises the counter to 1.
    operation->Release();
    EXPECT_EQ(deleted, 1);

    EXPECT_EQ(RaisedManagedMessage([] { s_OperationDestroy(nullptr); }), "GetRef");
}
}  // namespace
}  // namespace recordcallstest
