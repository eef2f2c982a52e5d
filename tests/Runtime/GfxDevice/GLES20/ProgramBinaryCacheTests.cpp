// Linked GLSL programs are kept as driver binaries under the caches folder and loaded from there the
// next time the same texts are built.

#include "Platform/Host/GLContext.h"
#include "Runtime/Core/Files/DataFolders.h"
#include "Runtime/GfxDevice/GLES/GlslProgramGLES.h"
#include "Runtime/GfxDevice/GLES/GraphicsCapsGLES.h"
#include "Runtime/GfxDevice/GLES20/GfxDeviceGLES20.h"
#include "Runtime/Graphics/Device/GraphicsCaps.h"
#include "Runtime/Shaders/GpuProgramFactory.h"
#include "tests/Runtime/GfxDevice/GLES20/ScopedGLESCaps.h"
#include "tests/support/GLTestSupport.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace
{
// Builds one GLSL source several times against a temporary caches folder and tells from the vertex
// shader name whether a build compiled its shaders or linked from a stored binary. The first test
// runs on a headless OpenGL ES 2 device, with a folder provider installed globally so that the
// cache files land in the temporary directory. Its builds depend on one another: the first leaves
// the file that the second loads and that is then damaged for the third. The other test compares
// cache paths only and builds no program.
class CachesIn : public PlatformFolders
{
public:
    explicit CachesIn(std::string path) : m_Path(std::move(path)) {}
    std::string GetBundlePath() const override { return m_Path; }
    std::string GetDocumentsPath() const override { return m_Path; }
    std::string GetCachesPath() const override { return m_Path; }

private:
    std::string m_Path;
};

const char kSource[] = "#ifdef VERTEX\nattribute highp vec4 _glesVertex;\n"
                       "void main() { gl_Position = _glesVertex; }\n#endif\n"
                       "#ifdef FRAGMENT\nvoid main() { gl_FragColor = vec4(1.0); }\n#endif\n";

// Counts the regular files directly inside the folder, not in subfolders. The iterator throws if
// the folder does not exist, so a missing cache folder fails the test instead of counting as zero.
size_t CountFiles(const std::string& folder)
{
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        count += entry.is_regular_file() ? 1 : 0;
    return count;
}

TEST(ProgramBinaryCache, SecondBuildLoadsTheStoredBinary)
{
    // The device fills the capabilities, also when the test skips.
    const ScopedGLESCaps savedCaps;
    TemporaryFolder folder;
    const CachesIn folders(folder.Path());
    // Declared after the provider it points to, so it is destroyed before that provider and before
    // the temporary folder.
    ScopedInstall<const PlatformFolders> install(gPlatformFolders, &folders);
    host::GLContextParams params;
    params.version = host::GLESVersion::kGLES2;
    params.width = params.height = 4;
    const auto context = host::CreateHeadlessGLContext(params, nullptr);
    ASSERT_TRUE(context);
    std::unique_ptr<GfxDevice> device(CreateGfxDeviceGLES20());
    // This can only be asked once the device exists, because creating it fills the flag.
    if (!gGraphicsCapsGLES.useProgramBinaryCache)
        GTEST_SKIP() << "the driver offers no program binaries";
    const std::string cacheFolder = folder.PathTo("VornaShaderCache");

    {
        GpuProgramOutput output;
        GlslGpuProgramGLES first(kSource, output);
        ASSERT_TRUE(first.IsSupported());
        EXPECT_NE(first.GetVertexShader(0), 0u);
    }
    // The first program is already destroyed here, so the file outlives the object that wrote it.
    EXPECT_EQ(CountFiles(cacheFolder), 1u);
    {
        GpuProgramOutput output;
        GlslGpuProgramGLES second(kSource, output);
        ASSERT_TRUE(second.IsSupported());
        EXPECT_EQ(second.GetVertexShader(0), 0u); // linked from the binary, no shaders compiled
        EXPECT_NE(second.GetGLProgram(0), 0u);
    }

    // A damaged file is not trusted: the program is compiled again and the file rewritten.
    for (const auto& entry : std::filesystem::directory_iterator(cacheFolder))
        std::ofstream(entry.path(), std::ios::binary | std::ios::trunc) << "xy";
    {
        GpuProgramOutput output;
        GlslGpuProgramGLES third(kSource, output);
        ASSERT_TRUE(third.IsSupported());
        EXPECT_NE(third.GetVertexShader(0), 0u);
    }
    // The damaged file held two bytes, so a size above four shows that the third build wrote it
    // anew.
    for (const auto& entry : std::filesystem::directory_iterator(cacheFolder))
        EXPECT_GT(entry.file_size(), 4u);
    device.reset();
}

TEST(ProgramBinaryCache, FileNamesAreDigestsOfBothTexts)
{
    const std::string a = GetProgramBinaryCachePath("v", "f");
    EXPECT_EQ(a, GetProgramBinaryCachePath("v", "f"));
    // Both pairs join to the same text "vf", so the name has to depend on where the vertex text
    // ends.
    EXPECT_NE(a, GetProgramBinaryCachePath("vf", ""));
    EXPECT_NE(a, GetProgramBinaryCachePath("v", "g"));
    const std::string name = a.substr(a.find_last_of('/') + 1);
    EXPECT_EQ(name.size(), 32u);
}
} // namespace
