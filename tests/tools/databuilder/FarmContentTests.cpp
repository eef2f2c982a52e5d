// The farm game's generated pictures (build/content/farm, written by tools/gamecontent): what the game's
// screens and their tests rely on. Every sprite's middle shows its key colour, frames are opaque with a
// flat middle for nine-slice stretching, the growth stages and kinds look different from each other,
// pictures keep their cell's gutter clear, and the start-up picture is a picture.

#include "Scripts/Game/GameLiterals.h"
#include "VornaTestPaths.h"
#include "tests/tools/databuilder/SceneRunSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <set>
#include <string>

namespace farmcontent
{
namespace Literals = FarmGame::Literals;

const std::string kContent = VORNA_BINARY_DIR "/content/farm/";

struct Image
{
    SceneShot shot;

    std::array<int, 4> At(int x, int y) const
    {
        const uint8_t* p = &shot.rgba[4 * (size_t(y) * size_t(shot.width) + size_t(x))];
        return {p[0], p[1], p[2], p[3]};
    }
};

Image Read(const std::string& file)
{
    return {ReadSceneShot(kContent + file)};
}

std::string Shown(const std::array<int, 4>& c)
{
    return "(" + std::to_string(c[0]) + ", " + std::to_string(c[1]) + ", " + std::to_string(c[2]) + ", " + std::to_string(c[3]) + ")";
}

bool Is(const std::array<int, 4>& c, int r, int g, int b, int a = 255)
{
    return std::abs(c[0] - r) <= 1 && std::abs(c[1] - g) <= 1 && std::abs(c[2] - b) <= 1 && std::abs(c[3] - a) <= 1;
}

// The 3 x 3 pixels around a cell's middle all have the colour.
void ExpectMiddle(const Image& image, int cellX, int cellY, int cell, int r, int g, int b, int a, const std::string& what)
{
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
        {
            const std::array<int, 4> shown = image.At(cellX + cell / 2 + dx, cellY + cell / 2 + dy);
            EXPECT_TRUE(Is(shown, r, g, b, a)) << what << " at its middle " << dx << "," << dy << ": " << Shown(shown);
        }
}

bool IsIcon(const std::string& name)
{
    return name.rfind("icon-", 0) == 0 || name == Literals::kAvatarSprite;
}

int Border(const char* sprite)
{
    for (const Literals::FramedSprite& framed : Literals::kFramedSprites)
        if (std::strcmp(framed.sprite, sprite) == 0)
            return framed.border;
    return 0;
}

TEST(FarmContent, TheInterfaceAtlasShowsEachSpritesKeyColourWithOpaqueFramesAndIconsOnClearGround)
{
    const Image atlas = Read("atlas.png");
    ASSERT_EQ(atlas.shot.width, Literals::kAtlasSize);
    ASSERT_EQ(atlas.shot.height, Literals::kAtlasSize);
    ASSERT_LE(std::size(Literals::kAtlasColours), size_t(Literals::kAtlasColumns * Literals::kAtlasColumns));
    const int cell = Literals::kAtlasCell;
    int index = 0;
    for (const Literals::AtlasColour& entry : Literals::kAtlasColours)
    {
        const int x = (index % Literals::kAtlasColumns) * cell, y = (index / Literals::kAtlasColumns) * cell;
        ++index;
        const std::string name = entry.sprite;
        if (!IsIcon(name))
            ExpectMiddle(atlas, x, y, cell, entry.r, entry.g, entry.b, entry.a, name);
        if (const int border = Border(entry.sprite); border > 0)
        {
            // Within the sprite's rectangle (the cell less its gutter): opaque but for the rounded corners,
            // and the key colour alone inside the fixed edge, so that stretching shows no seams.
            for (int v = 1; v < cell - 1; ++v)
                for (int u = 1; u < cell - 1; ++u)
                {
                    const std::array<int, 4> shown = atlas.At(x + u, y + v);
                    const bool corner = (u < 1 + border || u >= cell - 1 - border) && (v < 1 + border || v >= cell - 1 - border);
                    if (!corner)
                    {
                        ASSERT_EQ(shown[3], 255) << name << " at " << u << "," << v;
                    }
                    if (u >= 1 + border && u < cell - 1 - border && v >= 1 + border && v < cell - 1 - border)
                    {
                        ASSERT_TRUE(Is(shown, entry.r, entry.g, entry.b)) << name << " at " << u << "," << v << ": " << Shown(shown);
                    }
                }
            // A visible edge: the outline differs from the middle.
            const std::array<int, 4> edge = atlas.At(x + cell / 2, y + 1);
            EXPECT_FALSE(Is(edge, entry.r, entry.g, entry.b)) << name << "'s edge " << Shown(edge);
        }
        if (name == Literals::kEntrySprite)
        {
            // The gate: the ground shows between its upper rails and beyond its posts' tops' corners.
            EXPECT_EQ(atlas.At(x + cell * 3 / 10, y + cell * 35 / 100)[3], 0) << name << " between its rails";
            EXPECT_EQ(atlas.At(x + cell * 3 / 10, y + cell * 65 / 100)[3], 255) << name << " on its brace";
        }
        if (IsIcon(name) || name == Literals::kCoinSprite)
        {
            // Drawn on a clear ground (the corners), mostly in the key colour, with an outline.
            EXPECT_EQ(atlas.At(x + 2, y + 2)[3], 0) << name;
            EXPECT_EQ(atlas.At(x + cell - 3, y + 2)[3], 0) << name;
            int keyed = 0, opaque = 0;
            for (int v = 0; v < cell; ++v)
                for (int u = 0; u < cell; ++u)
                {
                    const std::array<int, 4> shown = atlas.At(x + u, y + v);
                    keyed += Is(shown, entry.r, entry.g, entry.b) ? 1 : 0;
                    opaque += shown[3] == 255 ? 1 : 0;
                }
            EXPECT_GT(keyed, cell * cell / 8) << name;
            EXPECT_GT(opaque, keyed + cell) << name << ": no outline";
        }
    }
    // The hub's icons and the kind pictures are all different pictures.
    std::set<std::vector<uint8_t>> pictures;
    index = 0;
    for (const Literals::AtlasColour& entry : Literals::kAtlasColours)
    {
        const int x = (index % Literals::kAtlasColumns) * cell, y = (index / Literals::kAtlasColumns) * cell;
        ++index;
        if (!IsIcon(entry.sprite) && std::strncmp(entry.sprite, "kind", 4) != 0)
            continue;
        std::vector<uint8_t> pixels;
        for (int v = 0; v < cell; ++v)
            for (int u = 0; u < cell; ++u)
                for (int c : atlas.At(x + u, y + v))
                    pixels.push_back(uint8_t(c));
        EXPECT_TRUE(pictures.insert(pixels).second) << entry.sprite << " repeats another picture";
    }
    for (const char* sprite : Literals::kKindSprites)
        EXPECT_TRUE(std::any_of(std::begin(Literals::kAtlasColours), std::end(Literals::kAtlasColours),
                                [sprite](const Literals::AtlasColour& entry) { return std::strcmp(entry.sprite, sprite) == 0; }))
            << sprite << " is not on the atlas";
}

TEST(FarmContent, EveryGrowthStageOfEveryKindIsItsOwnPictureWithItsStageColourAtItsMiddle)
{
    const Image atlas = Read("field-atlas.png");
    ASSERT_EQ(atlas.shot.width, Literals::kFieldAtlasSize);
    const int cell = Literals::kFieldAtlasCell;
    auto cellX = [&](int index) { return (index % Literals::kFieldAtlasColumns) * cell; };
    auto cellY = [&](int index) { return (index / Literals::kFieldAtlasColumns) * cell; };
    // How many pixels of two cells differ clearly.
    auto difference = [&](int a, int b) {
        int count = 0;
        for (int v = 0; v < cell; ++v)
            for (int u = 0; u < cell; ++u)
            {
                const std::array<int, 4> p = atlas.At(cellX(a) + u, cellY(a) + v), q = atlas.At(cellX(b) + u, cellY(b) + v);
                count += std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) + std::abs(p[3] - q[3]) > 60 ? 1 : 0;
            }
        return count;
    };
    for (int index = 0; index < Literals::kFieldSpriteCount; ++index)
    {
        const std::string name = Literals::FieldSpriteName(index);
        const Literals::FieldColour colour = Literals::FieldSpriteColour(index);
        ExpectMiddle(atlas, cellX(index), cellY(index), cell, colour.r, colour.g, colour.b, 255, name);
        // The gutter stays clear: filtering at the sprite's edge takes nothing of a neighbour.
        for (int t = 0; t < cell; ++t)
            for (const auto& [u, v] : {std::pair{t, 0}, std::pair{t, cell - 1}, std::pair{0, t}, std::pair{cell - 1, t}})
                ASSERT_EQ(atlas.At(cellX(index) + u, cellY(index) + v)[3], 0) << name << " at " << u << "," << v;
    }
    // Each stage differs from the kind's others, and each kind from the others at the same stage, by
    // more than a shade: a tenth of the cell at least.
    const int clearly = cell * cell / 10;
    for (int kind = 0; kind < Literals::kKindCount; ++kind)
        for (int stage = 0; stage < Literals::kStageCount; ++stage)
        {
            const int index = kind * Literals::kStageCount + stage;
            for (int other = stage + 1; other < Literals::kStageCount; ++other)
                EXPECT_GT(difference(index, kind * Literals::kStageCount + other), clearly)
                    << Literals::FieldSpriteName(index) << " and stage " << other;
            if (stage == 0)  // the seeds of stage 0 differ in colour only
                continue;
            for (int otherKind = kind + 1; otherKind < Literals::kKindCount; ++otherKind)
            {
                EXPECT_GT(difference(index, otherKind * Literals::kStageCount + stage), clearly)
                    << Literals::FieldSpriteName(index) << " and kind " << otherKind + 1;
            }
        }
}

TEST(FarmContent, TheStartupPictureIsAnOpaqueFarmSceneAndNotTheCamerasGrey)
{
    const Image picture = Read(Literals::kStartupPictureFile);
    ASSERT_EQ(picture.shot.width, Literals::kStartupPictureSize);
    ASSERT_EQ(picture.shot.height, Literals::kStartupPictureSize);
    std::set<int> colours;
    for (int y = 0; y < picture.shot.height; y += 7)
        for (int x = 0; x < picture.shot.width; x += 7)
        {
            const std::array<int, 4> shown = picture.At(x, y);
            ASSERT_EQ(shown[3], 255) << x << "," << y;
            colours.insert(shown[0] << 16 | shown[1] << 8 | shown[2]);
        }
    EXPECT_GT(colours.size(), 100u) << "a picture of gradients and shapes, not a few flat areas";
    // Sky above, ground below.
    const std::array<int, 4> sky = picture.At(picture.shot.width / 2, picture.shot.height / 10);
    const std::array<int, 4> ground = picture.At(picture.shot.width / 2, picture.shot.height * 9 / 10);
    EXPECT_GT(sky[2], sky[0] + 60) << Shown(sky);
    EXPECT_GT(ground[1], ground[2] + 30) << Shown(ground);
}
}  // namespace farmcontent
