// The UI kit's sprite sample in the headless player on both OpenGL ES devices: atlas sprites drawn simple,
// flipped, nine-sliced at two sizes, tiled and radially filled (both ways), a texture widget keeping its
// texture's aspect, and engine sprites over the atlas, one of them trimmed. Every expected pixel is computed from the description: the widget's rectangle and
// settings say which atlas texel lands at a screen point, and the atlas pixels written in the description
// give its colour.

#include "VornaTestPaths.h"
#include "tests/support/TemporaryFolder.h"

#include "tests/tools/databuilder/SceneDescription.h"
#include "tests/tools/databuilder/SceneRunSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace kitsprites
{
const std::string kSpritesBundle = VORNA_BINARY_DIR "/bundles/kitsprites";
const std::string kSpritesDescription = VORNA_SOURCE_DIR "/tools/databuilder/samples/kitsprites.json";

using Rgb = std::array<double, 3>;

// The sample's description and a model of what each widget shows at a world point.
class SpritesDescription
{
public:
    SpritesDescription()
    {
        std::ifstream file(kSpritesDescription);
        const nlohmann::json scene = nlohmann::json::parse(file)["scenes"][0];
        m_Objects = scene["objects"];
        m_Assets = scene["assets"];
    }

    const nlohmann::json& Fields(const std::string& object, const std::string& className) const
    {
        return ObjectFields(m_Objects, object, className, "the sprite sample");
    }
    const nlohmann::json& Script(const std::string& object) const { return Fields(object, "ScriptBehaviour"); }
    const nlohmann::json& Asset(const std::string& name) const
    {
        for (const nlohmann::json& asset : m_Assets)
            if (asset["name"] == name)
                return asset["fields"];
        throw std::runtime_error("the sprite sample has no asset " + name);
    }

    double OrthographicSize() const { return Fields("Main Camera", "Camera")["orthographic size"].get<double>(); }
    Rgb Background() const
    {
        const nlohmann::json& c = Fields("Main Camera", "Camera")["m_BackGroundColor"];
        return {c["r"].get<double>(), c["g"].get<double>(), c["b"].get<double>()};
    }

    // Left, bottom, right, top of a centre-pivot widget directly under the (unmoved) panel.
    std::array<double, 4> Rect(const std::string& widget) const
    {
        const nlohmann::json& p = Fields(widget, "Transform")["m_LocalPosition"];
        const double x = p["x"].get<double>(), y = p["y"].get<double>();
        const double w = Script(widget)["mWidth"].get<double>(), h = Script(widget)["mHeight"].get<double>();
        return {x - w / 2, y - h / 2, x + w / 2, y + h / 2};
    }

    // The colour of texel (column, row counted from the top) of a texture asset.
    Rgb Texel(const std::string& texture, int column, int rowFromTop) const
    {
        const nlohmann::json& t = Asset(texture);
        const int width = t["m_Width"].get<int>(), height = t["m_Height"].get<int>();
        // The pixels are stored bottom row first.
        const size_t index = static_cast<size_t>((height - 1 - rowFromTop) * width + column);
        const uint32_t v = t["image data"]["uint32"][index].get<uint32_t>();
        return {(v & 0xff) / 255.0, ((v >> 8) & 0xff) / 255.0, ((v >> 16) & 0xff) / 255.0};
    }

    // What an atlas sprite widget shows at (x, y); none where it draws nothing.
    std::optional<Rgb> SpriteAt(const std::string& widget, double x, double y) const
    {
        const nlohmann::json& s = Script(widget);
        const nlohmann::json& cell = Cell(s["spriteName"].get<std::string>());
        const auto r = Rect(widget);
        if (x < r[0] || x > r[2] || y < r[1] || y > r[3])
            return std::nullopt;
        const int type = s["mType"].get<int>();
        const double cx = cell["x"].get<double>(), cy = cell["y"].get<double>();
        const double cw = cell["width"].get<double>(), ch = cell["height"].get<double>();
        // Distances from the widget's left and bottom edges, and the texel offsets inside the cell
        // (u from the left, v from the bottom).
        const double dx = x - r[0], dy = y - r[1], w = r[2] - r[0], h = r[3] - r[1];
        double u = 0, v = 0;
        if (type == 0 || type == 3)  // simple, or filled over the simple rectangle
        {
            double fx = dx / w;
            const int flip = s.value("mFlip", 0);
            if (flip == 1 || flip == 3)
                fx = 1 - fx;
            u = fx * cw;
            v = dy / h * ch;
            if (type == 3 && !RadialShows(s, x - (r[0] + r[2]) / 2, y - (r[1] + r[3]) / 2))
                return std::nullopt;
        }
        else if (type == 1)  // sliced: borders at their texel size (pixel size 1), the middle stretched
        {
            u = Slice(dx, w, cw, cell["borderLeft"].get<double>(), cell["borderRight"].get<double>());
            v = Slice(dy, h, ch, cell["borderBottom"].get<double>(), cell["borderTop"].get<double>());
        }
        else if (type == 2)  // tiled from the bottom-left corner, one texel per unit
        {
            u = std::fmod(dx, cw);
            v = std::fmod(dy, ch);
        }
        return Texel("Kit Atlas", static_cast<int>(cx + std::floor(u)), static_cast<int>(cy + ch - 1 - std::floor(v)));
    }

    // What the texture widget with keepAspect shows: the texture letterboxed inside the widget.
    std::optional<Rgb> PhotoAt(const std::string& widget, double x, double y) const
    {
        const nlohmann::json& s = Script(widget);
        const std::string texture = s["texture"];
        const double tw = Asset(texture)["m_Width"].get<double>(), th = Asset(texture)["m_Height"].get<double>();
        auto r = Rect(widget);
        const double w = r[2] - r[0], h = r[3] - r[1];
        if (tw / th > w / h)
        {
            const double drawn = w / (tw / th);
            r[1] += (h - drawn) / 2;
            r[3] -= (h - drawn) / 2;
        }
        else
        {
            const double drawn = h * (tw / th);
            r[0] += (w - drawn) / 2;
            r[2] -= (w - drawn) / 2;
        }
        if (x < r[0] || x > r[2] || y < r[1] || y > r[3])
            return std::nullopt;
        const int column = static_cast<int>((x - r[0]) / (r[2] - r[0]) * tw);
        const int fromBottom = static_cast<int>((y - r[1]) / (r[3] - r[1]) * th);
        return Texel(texture, column, static_cast<int>(th) - 1 - fromBottom);
    }

    // What an engine-sprite widget shows: its sprite's untrimmed rectangle (texture pixels from the
    // bottom-left) stretched over the widget, drawn only where the stored (trimmed) part lies.
    std::optional<Rgb> PlainAt(const std::string& widget, double x, double y) const
    {
        const nlohmann::json& sprite = Asset(Script(widget)["sprite2D"].get<std::string>());
        const nlohmann::json& rect = sprite["m_Rect"];
        const nlohmann::json& stored = sprite["m_RD"]["textureRect"];
        const auto r = Rect(widget);
        if (x < r[0] || x > r[2] || y < r[1] || y > r[3])
            return std::nullopt;
        const double column = rect["x"].get<double>() + (x - r[0]) / (r[2] - r[0]) * rect["width"].get<double>();
        const double row = rect["y"].get<double>() + (y - r[1]) / (r[3] - r[1]) * rect["height"].get<double>();
        const double sx = stored["x"].get<double>(), sy = stored["y"].get<double>();
        if (column < sx || column >= sx + stored["width"].get<double>() || row < sy ||
            row >= sy + stored["height"].get<double>())
            return std::nullopt;
        const std::string texture = sprite["m_RD"]["texture"];
        const int height = Asset(texture)["m_Height"].get<int>();
        return Texel(texture, static_cast<int>(std::floor(column)), height - 1 - static_cast<int>(std::floor(row)));
    }

private:
    const nlohmann::json& Cell(const std::string& name) const
    {
        for (const nlohmann::json& sprite : Script("Atlas")["sprites"])
            if (sprite["name"] == name)
                return sprite;
        throw std::runtime_error("the atlas has no sprite " + name);
    }
    static double Slice(double d, double size, double cell, double low, double high)
    {
        if (d < low)
            return d;
        if (size - d < high)
            return cell - (size - d);
        return low + (d - low) / (size - low - high) * (cell - low - high);
    }
    // A radial 360 fill starts at the top and turns anticlockwise (clockwise when inverted).
    static bool RadialShows(const nlohmann::json& s, double dx, double dy)
    {
        const double turn = s.value("mInvert", false) ? std::atan2(dx, dy) : std::atan2(-dx, dy);
        const double fraction = (turn < 0 ? turn + 2 * M_PI : turn) / (2 * M_PI);
        return fraction < s["mFillAmount"].get<double>();
    }

    nlohmann::json m_Objects;
    nlohmann::json m_Assets;
};

struct SpriteProbe
{
    std::string widget;
    double x, y;  // offsets from the widget's centre, in world units
    enum Kind
    {
        Atlas,
        Texture,
        EngineSprite
    } kind = Atlas;
};

TEST(KitSpriteScene, AtlasSpritesAndATextureWidgetOnBothDevices)
{
    const SpritesDescription d;
    const Rgb bg = d.Background();

    const std::vector<SpriteProbe> probes = {
        // Border cells keep their 4 units at both sizes; the middle stretches.
        {"Sliced Small", -10, 0}, {"Sliced Small", -6, 0}, {"Sliced Small", 0, 10}, {"Sliced Small", 0, 0},
        {"Sliced Small", 10.5, -10.5}, {"Sliced Large", -28, 0}, {"Sliced Large", -24, 0}, {"Sliced Large", 28, 0},
        {"Sliced Large", 24, 0}, {"Sliced Large", 0, -18}, {"Sliced Large", 0, 14}, {"Sliced Large", 0, 0},
        // The two halves of a cell, and mirrored.
        {"Simple", -8, 0}, {"Simple", 8, 0}, {"Flipped", -8, 0}, {"Flipped", 8, 0}, {"Simple", 20, 0},
        // 30-unit tiles over 100 units: the last 10-unit column shows the tile's first third.
        {"Tiled", -45, 0}, {"Tiled", -35, 0}, {"Tiled", -25, 0}, {"Tiled", -15, 0}, {"Tiled", 35, 0}, {"Tiled", 45, 0},
        {"Tiled", 45, 5}, {"Tiled", 53, 0},
        // A quarter of a radial fill: one quadrant, the mirrored one when inverted.
        {"Radial", -10, 10}, {"Radial", 10, 10}, {"Radial", -10, -10}, {"Radial", 10, -10},
        {"Radial Inverted", -10, 10}, {"Radial Inverted", 10, 10}, {"Radial Inverted", -10, -10},
        {"Radial Inverted", 10, -10},
        // A 2:1 texture in a square widget, letterboxed.
        {"Photo", 0, 0, SpriteProbe::Texture}, {"Photo", 15, 5, SpriteProbe::Texture},
        {"Photo", 0, 15, SpriteProbe::Texture}, {"Photo", 0, -15, SpriteProbe::Texture},
        {"Photo", -19, 9, SpriteProbe::Texture},
        // Engine sprites: the trimmed one's stored half lands where it lies in the untrimmed image.
        {"Plain", -8, 0, SpriteProbe::EngineSprite}, {"Plain", 8, 0, SpriteProbe::EngineSprite},
        {"Plain Trimmed", -8, 0, SpriteProbe::EngineSprite}, {"Plain Trimmed", 8, 0, SpriteProbe::EngineSprite},
        {"Plain Trimmed", 14, 14, SpriteProbe::EngineSprite}};

    for (const char* device : {"iphone4", "iphone6"})
    {
        SCOPED_TRACE(device);
        TemporaryFolder folder;
        const auto [run, image] = PlayForShot(kSpritesBundle, folder, device, 3, device);
        ASSERT_TRUE(PlayedAFrame(run, image));
        EXPECT_EQ(run.output.find("Exception"), std::string::npos) << run.output;
        const double scale = image.height / (2.0 * d.OrthographicSize());
        for (const SpriteProbe& probe : probes)
        {
            const auto r = d.Rect(probe.widget);
            const double wx = (r[0] + r[2]) / 2 + probe.x, wy = (r[1] + r[3]) / 2 + probe.y;
            const int px = static_cast<int>(std::floor(image.width / 2.0 + wx * scale));
            const int py = static_cast<int>(std::floor(image.height / 2.0 - wy * scale));
            const double cx = (px + 0.5 - image.width / 2.0) / scale, cy = (image.height / 2.0 - py - 0.5) / scale;
            const std::optional<Rgb> shown = probe.kind == SpriteProbe::Texture        ? d.PhotoAt(probe.widget, cx, cy)
                                             : probe.kind == SpriteProbe::EngineSprite ? d.PlainAt(probe.widget, cx, cy)
                                                                                       : d.SpriteAt(probe.widget, cx, cy);
            const Rgb e = shown.value_or(bg);
            const uint8_t* p = &image.rgba[4 * (static_cast<size_t>(py) * static_cast<size_t>(image.width) + static_cast<size_t>(px))];
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(p[i], e[static_cast<size_t>(i)] * 255.0, 4.0)
                    << probe.widget << " at " << probe.x << "," << probe.y << " component " << i << " (pixel " << px
                    << "," << py << ")";
        }
    }
}
}  // namespace kitsprites
