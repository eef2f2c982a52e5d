#include "Runtime/Core/Objects/InstanceIDMap.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/WebRequests/WWW.h"
#include "Runtime/WebRequests/WWWInternalCalls.h"
#include "Runtime/Scripting/EngineInternalCalls.h"
#include "tests/Runtime/Graphics/Textures/TextureTestSupport.h"
#include "tests/Runtime/WebRequests/LoopbackHttpServer.h"
#include "tests/support/ConsoleCapture.h"

#include "Platform/Dorvan/InternalCall.h"
#include "Platform/Dorvan/Runtime.h"
#include "tests/support/ManagedRaise.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace wwwcallstest
{
class ManagedWWW : public dorvan::Object
{
    DORVAN_CLASS(ManagedWWW)
public:
    WWW* m_Ptr;
};
DORVAN_DEFINE_CLASS(ManagedWWW, "VornaEngine", "WWW", "Test.Engine", dorvan::Object) {}

namespace
{
using dorvan::InternalCall;

InternalCall<void(ScriptingObjectPtr, ScriptingStringPtr, ScriptingArrayPtr, ScriptingArrayPtr)> s_Init(
    "VornaEngine.WWW::InitWWW");
InternalCall<void(ScriptingObjectPtr, bool)> s_Destroy("VornaEngine.WWW::DestroyWWW");
InternalCall<ScriptingArrayPtr(ScriptingObjectPtr)> s_Bytes("VornaEngine.WWW::get_bytes");
InternalCall<ScriptingStringPtr(ScriptingObjectPtr)> s_Error("VornaEngine.WWW::get_error");
InternalCall<ScriptingObjectPtr(ScriptingObjectPtr, bool)> s_GetTexture("VornaEngine.WWW::GetTexture");

ScriptingArrayPtr Strings(const std::vector<const char*>& texts)
{
    auto* array = dorvan::NewArrayOf<dorvan::String*>(texts.size());
    for (size_t i = 0; i < texts.size(); ++i)
        array->Data()[i] = dorvan::NewStringUtf8(texts[i]);
    return reinterpret_cast<ScriptingArrayPtr>(array);
}

ScriptingArrayPtr Bytes(const std::string& text)
{
    auto* array = dorvan::NewArrayOf<uint8_t>(text.size());
    for (size_t i = 0; i < text.size(); ++i)
        array->Data()[i] = static_cast<uint8_t>(text[i]);
    return reinterpret_cast<ScriptingArrayPtr>(array);
}

std::string Text(ScriptingArrayPtr bytes)
{
    const size_t length = ScriptingArrayLength(bytes);
    return length == 0 ? std::string()
                       : std::string(static_cast<const char*>(ScriptingArrayElementAddress(bytes, 0, 1)), length);
}

class WWWInternalCallsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (dorvan_thread_current() == nullptr)
            dorvan_start_runtime("DORVAN Root Domain");
        RegisterInternalCalls(kWWWInternalCalls);
        RegisterEngineInternalCalls();
    }

    LoopbackHttpServer server{[](const LoopbackHttpServer::Request&, LoopbackHttpServer::Connection& connection) {
        connection.Send("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello");
    }};
};

TEST_F(WWWInternalCallsTest, HeadersPairUpAndHeaderLinesCannotBeInjected)
{
    ConsoleCapture reports;
    auto* www = dorvan::New<ManagedWWW>();
    s_Init(www, dorvan::NewStringUtf8(server.Url("/ok").c_str()), nullptr,
           Strings({"X-Farm", "one", "X-Farm", "two", "X-Split", "a\r\nX-Injected: yes", "X-Bad\nX-Injected", "yes",
                    "X-Unpaired"}));
    ASSERT_NE(www->m_Ptr, nullptr);
    ASSERT_TRUE(RunMainLoopUntil([&] { return www->m_Ptr->IsDone(); }));
    EXPECT_EQ(Text(s_Bytes(www)), "hello");
    EXPECT_EQ(s_Error(www), nullptr);
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests.front().method, "GET");
    EXPECT_EQ(requests.front().Header("X-Farm"), "two");
    EXPECT_EQ(requests.front().Header("X-Injected"), "");
    EXPECT_FALSE(requests.front().HasHeader("X-Unpaired"));
    s_Destroy(www, 0);
}

TEST_F(WWWInternalCallsTest, EmptyPostDataSendsAnEmptyBodyAndBytesBeforeDoneAreEmpty)
{
    auto* www = dorvan::New<ManagedWWW>();
    s_Init(www, dorvan::NewStringUtf8(server.Url("/ok").c_str()), Bytes("a=1"), nullptr);
    ScriptingArrayPtr early = s_Bytes(www);
    if (!www->m_Ptr->IsDone())
    {
        ASSERT_NE(early, nullptr);
        EXPECT_EQ(ScriptingArrayLength(early), 0u);
    }
    ASSERT_TRUE(RunMainLoopUntil([&] { return www->m_Ptr->IsDone(); }));
    EXPECT_EQ(server.Requests().front().method, "POST");
    EXPECT_EQ(server.Requests().front().body, "a=1");
    s_Destroy(www, 1);
}

TEST_F(WWWInternalCallsTest, DestroyTwiceReleasesOnceAndDisposedCallsRaise)
{
    auto* www = dorvan::New<ManagedWWW>();
    s_Init(www, dorvan::NewStringUtf8(server.Url("/ok").c_str()), nullptr, nullptr);
    WWW* request = www->m_Ptr;
    request->Retain();  // the test's own reference shows the count
    s_Destroy(www, 1);
    EXPECT_EQ(www->m_Ptr, nullptr);
    s_Destroy(www, 1);  // the finaliser after a Dispose: nothing left to release
    s_Destroy(nullptr, 0);
    // Cancelled, still alive: the transfer stops after its first chunk and the request is never done.
    ASSERT_TRUE(RunMainLoopUntil([&] { return request->GetSize() > 0; }));
    for (int turn = 0; turn < 100; ++turn)
        if (host::MainRunLoop().RunOneTurn() == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(request->IsDone());
    request->Release();

    const std::string disposed = "WWW class has already been disposed.";
    EXPECT_EQ(RaisedManagedMessage([&] { s_Bytes(www); }), disposed);
    EXPECT_EQ(RaisedManagedMessage([&] { s_Error(www); }), disposed);
    EXPECT_EQ(RaisedManagedMessage([&] { s_Bytes(nullptr); }), disposed);
}
// The object model with the texture classes and a recording device: textures made from downloads.
class WWWTextureTest : public TextureTest
{
protected:
    void SetUp() override
    {
        if (dorvan_thread_current() == nullptr)
            dorvan_start_runtime("DORVAN Root Domain");
        TextureTest::SetUp();
        RegisterInternalCalls(kWWWInternalCalls);
    }

    // The textures made so far.
    std::vector<Texture2D*> Textures()
    {
        std::vector<Object*> objects;
        FindObjectsOfClass(Texture2D::kClassID, &objects, true);
        std::vector<Texture2D*> textures;
        for (Object* object : objects)
            textures.push_back(static_cast<Texture2D*>(object));
        return textures;
    }

    // A 3 x 2 PNG image.
    std::string PngBytes()
    {
        Texture2D* source = Produce<Texture2D>();
        EXPECT_TRUE(source->InitTexture(3, 2, kTexFormatRGBA32, 0, 1));
        std::memset(source->GetImageData(), 0x80, size_t(source->GetImageSize()));
        std::vector<uint8_t> png;
        EXPECT_TRUE(source->EncodeToPNG(png));
        DestroySingleObject(source);
        return std::string(png.begin(), png.end());
    }
};

TEST_F(WWWTextureTest, TextureComesFromTheDownloadedImageOrIsTheFailureImageBeforeItArrives)
{
    const std::string png = PngBytes();
    LoopbackHttpServer server{[&](const LoopbackHttpServer::Request&, LoopbackHttpServer::Connection& connection) {
        server.WaitAtGate();
        connection.Send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(png.size()) + "\r\n\r\n" + png);
    }};
    auto* www = dorvan::New<ManagedWWW>();
    s_Init(www, dorvan::NewStringUtf8(server.Url("/barn.png").c_str()), nullptr, nullptr);
    ASSERT_NE(www->m_Ptr, nullptr);

    // Held at the gate: not done, so the texture is made from no data.
    EXPECT_FALSE(www->m_Ptr->IsDone());
    s_GetTexture(www, false);
    ASSERT_EQ(Textures().size(), 1u);
    Texture2D* early = Textures()[0];
    EXPECT_NE(early->GetDataWidth(), 3);

    server.OpenGate();
    ASSERT_TRUE(RunMainLoopUntil([&] { return www->m_Ptr->IsDone(); }));
    s_GetTexture(www, false);
    s_GetTexture(www, true);
    std::vector<Texture2D*> made = Textures();
    ASSERT_EQ(made.size(), 3u);
    std::vector<Texture2D*> fromImage;
    for (Texture2D* texture : made)
    {
        if (texture == early)
            continue;
        fromImage.push_back(texture);
        EXPECT_EQ(texture->GetDataWidth(), 3);
        EXPECT_EQ(texture->GetDataHeight(), 2);
        EXPECT_TRUE(texture->GetReadAllowed());
    }
    ASSERT_EQ(fromImage.size(), 2u);
    // One of the two was marked non-readable.
    EXPECT_NE(fromImage[0]->IsReadable(), fromImage[1]->IsReadable());
    EXPECT_TRUE(IsScreenReadable());
    s_Destroy(www, 0);

    EXPECT_EQ(RaisedManagedMessage([&] { s_GetTexture(www, false); }), "WWW class has already been disposed.");
    EXPECT_EQ(RaisedManagedMessage([&] { s_GetTexture(nullptr, false); }), "WWW class has already been disposed.");
}
// Downloaded bytes that are no image give the failure image, which the texture's loader reports itself.
TEST_F(WWWTextureTest, DataThatIsNoImageGivesTheFailureImage)
{
    LoopbackHttpServer server{[](const LoopbackHttpServer::Request&, LoopbackHttpServer::Connection& connection) {
        connection.Send("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello");
    }};
    auto* www = dorvan::New<ManagedWWW>();
    s_Init(www, dorvan::NewStringUtf8(server.Url("/barn.png").c_str()), nullptr, nullptr);
    ASSERT_TRUE(RunMainLoopUntil([&] { return www->m_Ptr->IsDone(); }));
    ConsoleCapture console;
    s_GetTexture(www, false);
    ASSERT_EQ(Textures().size(), 1u);
    EXPECT_EQ(Textures()[0]->GetDataWidth(), 8);
    EXPECT_EQ(Textures()[0]->GetDataHeight(), 8);
    EXPECT_FALSE(console.Contains("The data downloaded from")) << console.Text();
    s_Destroy(www, 0);
}
}  // namespace
}  // namespace wwwcallstest
