/*
 * Writes a rendered output to a cache file, reads it back and checks that damaged files are
 * refused. A file is a 16-byte record holding the shape, a 4-byte pixel count and then the bytes
 * of the mip chain, so tests patch bytes at fixed offsets to break one rule at a time. The fixture
 * supplies a texture, an 8 x 4 output with patterned pixels and a folder for the files. Successful
 * reads land in the outputs map, whose pixel blocks TearDown frees.
 */
#include "Runtime/Graphics/Image/ImageSize.h"
#include "Runtime/Procedural/OutputCache.h"
#include "Runtime/Procedural/ProceduralMaterial.h"
#include "Runtime/Procedural/ProceduralTexture.h"
#include "tests/Runtime/Graphics/Textures/TextureTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace
{
// Rounds the size up to a multiple of the alignment, as std::aligned_alloc expects: 20 bytes at
// alignment 16 become (20 + 15) / 16 * 16 = 32. The block is released with std::free.
void* CacheTestAllocate(size_t size, size_t alignment)
{
    return std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
}

// A file that cannot be opened gives an empty string, not an error.
std::string ReadFileBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Replaces whatever the file held. The temporary stream closes at the end of the statement, so the
// bytes can be read back straight after the call.
void WriteFileBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
}

class OutputCacheTest : public TextureTest
{
protected:
    void SetUp() override
    {
        TextureTest::SetUp();
        if (GetClassInfo(ProceduralTexture::kClassID) == nullptr)
            ProceduralTexture::RegisterClass();
        InitializeEngineClasses();
        // The test's name is part of the folder's name, which keeps the files of different tests
        // apart.
        folder = std::filesystem::temp_directory_path() /
                 ("vorna-output-cache-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
        texture = Produce<ProceduralTexture>();
        texture->SetFormat(0);
        texture->UpdateFormat();
        // An 8 x 4 output with its full chain: 8x4, 4x2, 2x1, 1x1.
        const size_t size = CalculateMipChainSize(8, 4, texture->GetTextureFormat(), 4);
        // The pattern 3, 10, 17 and so on repeats only after 256 bytes, so pixels read from a
        // wrong offset do not compare equal.
        for (size_t i = 0; i < size; ++i)
            pixels.push_back(uint8_t(i * 7 + 3));
        // The pointer is taken once the vector is complete, since growing it could move the
        // pixels.
        output = {pixels.data(), 8, 4, kSubstanceFormatRGBA8, 0, 0, 0};
    }

    void TearDown() override
    {
        // These blocks came from CacheTestAllocate during successful reads.
        for (auto& [owner, read] : outputs)
            std::free(read.pixels);
        std::filesystem::remove_all(folder);
        TextureTest::TearDown();
    }

    std::string PathFor(uint32_t uid) const { return (folder / (std::to_string(uid) + ".cache")).string(); }

    std::filesystem::path folder;
    ProceduralTexture* texture = nullptr;
    std::vector<uint8_t> pixels;
    SubstanceOutputData output = {};
    std::map<ProceduralTexture*, SubstanceOutputData> outputs;
};
} // namespace

TEST(OutputCacheKey, TwoHexDigitsAByteKeepDistinctHashesApart)
{
    // Printed as decimals without a separator, 1, 12 and 11, 2 would give the same name.
    Hash128 first, second;
    first.bytes[0] = 1;
    first.bytes[1] = 12;
    second.bytes[0] = 11;
    second.bytes[1] = 2;
    // Each byte takes two digits, so 1 and 12 print as 01 and 0c and no boundary between bytes can
    // shift.
    EXPECT_EQ(MakeOutputCacheKey(first), "010c0000000000000000000000000000");
    EXPECT_EQ(MakeOutputCacheKey(second), "0b020000000000000000000000000000");
    Hash128 high;
    for (int i = 0; i < 16; ++i)
        high.bytes[i] = uint8_t(0xF0 + i);
    EXPECT_EQ(MakeOutputCacheKey(high), "f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff");
}

TEST_F(OutputCacheTest, WrittenOutputReadsBackWithEveryMipLevel)
{
    const std::string path = PathFor(42);
    ASSERT_TRUE(WriteCachedOutput(path, *texture, output));
    const std::string bytes = ReadFileBytes(path);
    // 16 bytes of record and 4 of count come before the pixels.
    ASSERT_EQ(bytes.size(), 20 + pixels.size());

    ASSERT_TRUE(ReadCachedOutput(path, outputs, *texture, CacheTestAllocate));
    ASSERT_EQ(outputs.count(texture), 1u);
    const SubstanceOutputData& read = outputs[texture];
    EXPECT_EQ(read.width, 8);
    EXPECT_EQ(read.height, 4);
    EXPECT_EQ(read.pixelFormat, kSubstanceFormatRGBA8);
    EXPECT_EQ(read.mipCount, 4); // a count of 0 is stored as the full chain
    // The reader has to pass its alignment on to the allocator it is given.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(read.pixels) % 16, 0u);
    EXPECT_EQ(std::vector<uint8_t>(static_cast<uint8_t*>(read.pixels), static_cast<uint8_t*>(read.pixels) + pixels.size()),
              pixels);
    EXPECT_TRUE(std::filesystem::exists(path));
}

TEST_F(OutputCacheTest, DamagedFilesAreDeletedAndNotRead)
{
    ASSERT_TRUE(WriteCachedOutput(PathFor(1), *texture, output));
    const std::string good = ReadFileBytes(PathFor(1));
    // Overwrites the count at offset 16 and leaves the record and pixels as they were.
    auto withCount = [&](uint32_t count) {
        std::string bytes = good;
        std::memcpy(bytes.data() + 16, &count, 4);
        return bytes;
    };
    // Overwrites width at offset 8, height at 10 and the mip count at 14. The stored count stays,
    // so shape and count can be made to disagree.
    auto withShape = [&](uint16_t width, uint16_t height, uint8_t mips) {
        std::string bytes = good;
        std::memcpy(bytes.data() + 8, &width, 2);
        std::memcpy(bytes.data() + 10, &height, 2);
        bytes[14] = char(mips);
        return bytes;
    };
    // A file is accepted when its shape is valid, its count equals the chain size of that shape
    // and its length is exactly 20 plus the count. The huge count also tests the sum: 20 +
    // 0xFFFFFFFF would wrap to 19 in 32 bits.
    const struct
    {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", std::string()},
        {"record only", good.substr(0, 16)},
        {"truncated pixels", good.substr(0, good.size() - 1)},
        {"trailing bytes", good + "x"},
        {"count larger than the chain", withCount(uint32_t(pixels.size() + 1))},
        {"count smaller than the chain", withCount(uint32_t(pixels.size() - 4))},
        {"huge count", withCount(0xFFFFFFFFu)},
        {"zero width", withShape(0, 4, 4)},
        {"more mips than the shape has", withShape(8, 4, 5)},
        {"a shape the count does not cover", withShape(64, 64, 1)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string path = PathFor(2);
        WriteFileBytes(path, c.bytes);
        EXPECT_FALSE(ReadCachedOutput(path, outputs, *texture, CacheTestAllocate));
        EXPECT_FALSE(std::filesystem::exists(path));
        // A refused file must leave no entry behind, as TearDown frees the pixels of each entry in
        // the map.
        EXPECT_EQ(outputs.count(texture), 0u);
    }
    EXPECT_FALSE(ReadCachedOutput(PathFor(3), outputs, *texture, CacheTestAllocate)); // missing
    // A smaller chain that matches its own count is a valid file.
    WriteFileBytes(PathFor(4), withCount(uint32_t(CalculateMipChainSize(8, 4, texture->GetTextureFormat(), 1))).substr(
                                   0, 20 + CalculateMipChainSize(8, 4, texture->GetTextureFormat(), 1)));
    std::string single = ReadFileBytes(PathFor(4));
    // The count already covers a single level, but the record still says four. Offset 14 has to
    // say 1 before the two agree.
    single[14] = 1;
    WriteFileBytes(PathFor(4), single);
    EXPECT_TRUE(ReadCachedOutput(PathFor(4), outputs, *texture, CacheTestAllocate));
    EXPECT_EQ(outputs[texture].mipCount, 1);
}

TEST_F(OutputCacheTest, WritingKeepsAnExistingFileForAShownTextureAndHonoursTheRoom)
{
    const std::string path = PathFor(7);
    WriteFileBytes(path, "old");
    // A texture showing nothing yet rewrites the file.
    ASSERT_TRUE(WriteCachedOutput(path, *texture, output));
    EXPECT_EQ(ReadFileBytes(path).size(), 20 + pixels.size());

    // Once generated pixels are shown, the file present is left as it is.
    texture->UploadOutput(output);
    ASSERT_EQ(texture->GetState(), ProceduralTexture::kStateGenerated);
    // Puts the short marker back, so that a rewritten file could be told from one left alone.
    WriteFileBytes(path, "old");
    // Leaving the present file as it is counts as success.
    EXPECT_TRUE(WriteCachedOutput(path, *texture, output));
    EXPECT_EQ(ReadFileBytes(path), "old");

    // The cache folder is asked for the file's whole size; refusing gives the file up.
    uint64_t asked = 0;
    // Captures nothing and reports through the user pointer, so the test can see the size it was
    // asked for.
    auto refuse = [](uint64_t bytes, void* user) {
        *static_cast<uint64_t*>(user) = bytes;
        return false;
    };
    // The texture is already generated, but no file exists at this path, so the write goes ahead
    // as far as asking for room.
    EXPECT_FALSE(WriteCachedOutput(PathFor(8), *texture, output, refuse, &asked));
    EXPECT_EQ(asked, 20 + pixels.size());
    EXPECT_FALSE(std::filesystem::exists(PathFor(8)));

    // A record without pixels or shape is not written.
    SubstanceOutputData empty = output;
    empty.pixels = nullptr;
    EXPECT_FALSE(WriteCachedOutput(PathFor(9), *texture, empty));
    empty = output;
    empty.width = 0;
    EXPECT_FALSE(WriteCachedOutput(PathFor(9), *texture, empty));
    // An unwritable place fails without leaving a file.
    EXPECT_FALSE(WriteCachedOutput((folder / "missing" / "1.cache").string(), *texture, output));
}
