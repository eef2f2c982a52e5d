#include "TextureTestSupport.h"

#include "Runtime/Core/Files/File.h"
#include "Runtime/Core/Objects/InstanceIDMap.h"
#include "Runtime/Graphics/GraphicsHooks.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/Writer/SerializedFileWriter.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

namespace
{
// Textures read from a file of the engine's own writer through the persistent manager.
class TextureReloadTest : public TextureTest
{
protected:
    void SetUp() override
    {
        TextureTest::SetUp();
        SetCurrentDirectory(folder.PathTo(""));
        CreatePersistentManager();
    }
    void TearDown() override
    {
        DestroyPersistentManager();
        ClearCurrentDirectory();
        TextureTest::TearDown();
    }

    // A non-readable 4x4 RGBA32 texture with recognisable pixels, stored as path ID 1 of "textures.assets"
    // and loaded from there.
    Texture2D* LoadNonReadableTexture()
    {
        Texture2D stored(kMemTexture);
        EXPECT_TRUE(stored.InitTexture(4, 4, kTexFormatRGBA32, 0, 1));
        for (int i = 0; i < stored.GetImageSize(); ++i)
            stored.GetImageData()[i] = uint8_t(i);
        stored.SetIsReadable(false);
        SerializedFileWriter writer("textures.assets");
        writer.AddObject(1, stored);
        EXPECT_TRUE(writer.WriteToFile(folder.PathTo("textures.assets")));
        const int id = GetPersistentManager()->PathAndLocalIDToInstanceID("textures.assets", 1);
        return static_cast<Texture2D*>(LoadObjectByInstanceID(id));
    }

    TemporaryFolder folder;
};
} // namespace

// A non-readable texture keeps no pixels after its upload; uploading it again reads them from its file,
// and the settings it was given since are kept.
TEST_F(TextureReloadTest, NonReadableTextureIsReadAgainFromItsFile)
{
    Texture2D* texture = LoadNonReadableTexture();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetImageData(), nullptr) << "the upload dropped the pixels";
    EXPECT_EQ(CallsNamed("UploadTexture2D").size(), 1u);
    texture->SetFilterMode(0);
    texture->SetWrapMode(1);

    device.ClearCalls();
    texture->UnloadFromDevice(false);
    texture->UploadToDevice();
    const std::string id = std::to_string(texture->GetTextureID());
    ASSERT_EQ(CallsNamed("UploadTexture2D").size(), 1u);
    EXPECT_EQ(CallsNamed("UploadTexture2D")[0].rfind(id + ", 2, 64, 4, 4, 4, 1,", 0), 0u) << CallsNamed("UploadTexture2D")[0];
    EXPECT_EQ(texture->GetImageData(), nullptr);
    EXPECT_EQ(texture->GetSettings().m_FilterMode, 0);
    EXPECT_EQ(texture->GetSettings().m_WrapMode, 1);
    const std::vector<std::string> params = CallsNamed("SetTextureParams");
    ASSERT_FALSE(params.empty());
    EXPECT_EQ(params.back().rfind(id + ", 2, 0, 1,", 0), 0u) << params.back();

    // The same through the quality settings' path: a new master texture limit reloads every texture.
    InstallGraphicsHooks();
    device.ClearCalls();
    gQualityLevelTarget.Get()->SetGlobalMasterTextureLimit(1);
    EXPECT_EQ(Texture::GetMasterTextureLimit(), 1);
    EXPECT_EQ(CallsNamed("UploadTexture2D").size(), 1u);
}

// A texture that no file holds has nothing to read again: it stays without pixels, quietly.
TEST_F(TextureReloadTest, NonReadableTextureWithoutAFileStaysEmpty)
{
    Texture2D* texture = Produce<Texture2D>();
    ASSERT_TRUE(texture->InitTexture(4, 4, kTexFormatRGBA32, 0, 1));
    texture->SetIsReadable(false);
    texture->UploadTexture(false);
    ASSERT_EQ(texture->GetImageData(), nullptr);
    device.ClearCalls();
    ConsoleCapture console;
    texture->UploadToDevice();
    EXPECT_TRUE(CallsNamed("UploadTexture2D").empty());
    EXPECT_TRUE(console.Reports().empty());
}

