// The UI kit text sample in the headless player on both OpenGL ES devices: labels in the sample's block
// font (every glyph a solid 6 x 8 block at offset (1, 1), advance 8, size 10) aligned left, centre and
// right, a colour code turning a glyph red and an alpha code fading one, shadow and outline copies at their
// offsets, a label shrunk to fit its width, and a font whose glyphs lie in a sprite of an atlas. Every expected pixel is computed from the sample's
// description and the screenshot's size.

#include "VornaTestPaths.h"
#include "tests/support/TemporaryFolder.h"

#include "tests/tools/databuilder/SceneRunSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace kittextscene
{
const std::string kTextBundle = VORNA_BINARY_DIR "/bundles/kittext";
const std::string kTextDescription = VORNA_SOURCE_DIR "/tools/databuilder/samples/kittext.json";

using Rgb = std::array<double, 3>;

// A filled rectangle (left, bottom, right, top in world units) painted over what lies below it.
struct Paint
{
    std::array<double, 4> rect;
    Rgb colour;
    double alpha;
};

class TextDescription
{
public:
    TextDescription()
    {
        std::ifstream file(kTextDescription);
        const nlohmann::json scene = nlohmann::json::parse(file)["scenes"][0];
        for (const nlohmann::json& object : scene["objects"])
        {
            if (object["name"] == "Main Camera")
                for (const nlohmann::json& c : object["components"])
                    if (c["class"] == "Camera")
                        m_Camera = c["fields"];
            if (object["name"] == "Block Font")
                m_Font = object["components"][1]["fields"]["mFont"];
            for (const nlohmann::json& c : object["components"])
                if (c["class"] == "ScriptBehaviour" && c["fields"]["m_Script"] == "UILabel")
                    m_Labels[object["name"]] = {object["components"][0]["fields"]["m_LocalPosition"], c["fields"]};
        }
    }

    double OrthographicSize() const { return m_Camera["orthographic size"].get<double>(); }
    Rgb Background() const
    {
        const nlohmann::json& c = m_Camera["m_BackGroundColor"];
        return {c["r"].get<double>(), c["g"].get<double>(), c["b"].get<double>()};
    }
    const nlohmann::json& Label(const std::string& name) const { return m_Labels.at(name)[1]; }
    std::array<double, 2> Position(const std::string& name) const
    {
        const nlohmann::json& p = m_Labels.at(name)[0];
        return {p["x"].get<double>(), p["y"].get<double>()};
    }

    // The world rectangles of a top-row label's glyph blocks, n glyphs at a font scale. Pivots 0, 1 and 2
    // align left, centre and right; the label moves its text by its pivot, rounded half to even.
    std::vector<std::array<double, 4>> Glyphs(const std::string& name, int count, double scale = 1.0) const
    {
        const nlohmann::json& label = Label(name);
        const int pivot = label["mPivot"].get<int>();
        const double width = label["mWidth"].get<double>();
        const nlohmann::json& glyph = m_Font["glyphs"][0];
        const double advance = glyph["advance"].get<double>() * scale;
        const double printed = advance * count;
        const double pivotX = pivot == 0 ? 0.0 : pivot == 1 ? 0.5 : 1.0;
        const double shift = pivot == 0 ? 0.0 : pivot == 1 ? (width - printed) / 2 : width - printed;
        const double origin = Position(name)[0] + std::nearbyint(-width * pivotX) + shift;
        const double top = Position(name)[1];
        std::vector<std::array<double, 4>> out;
        for (int k = 0; k < count; ++k)
        {
            const double left = origin + k * advance + glyph["offsetX"].get<double>() * scale;
            const double up = top - glyph["offsetY"].get<double>() * scale;
            out.push_back({left, up - glyph["height"].get<double>() * scale, left + glyph["width"].get<double>() * scale, up});
        }
        return out;
    }
    // Left, bottom, right, top of a top-left-pivot label.
    std::array<double, 4> Rect(const std::string& name) const
    {
        const auto p = Position(name);
        const nlohmann::json& label = Label(name);
        return {p[0], p[1] - label["mHeight"].get<double>(), p[0] + label["mWidth"].get<double>(), p[1]};
    }
    Rgb EffectColour(const std::string& name) const
    {
        const nlohmann::json& c = Label(name)["mEffectColor"];
        return {c["r"].get<double>(), c["g"].get<double>(), c["b"].get<double>()};
    }
    std::array<double, 2> EffectOffset(const std::string& name) const
    {
        const nlohmann::json& o = Label(name)["mEffectOffset"];
        return {o["x"].get<double>(), o["y"].get<double>()};
    }

private:
    nlohmann::json m_Camera;
    nlohmann::json m_Font;
    std::map<std::string, std::array<nlohmann::json, 2>> m_Labels;
};

std::array<double, 4> Moved(const std::array<double, 4>& r, double dx, double dy)
{
    return {r[0] + dx, r[1] + dy, r[2] + dx, r[3] + dy};
}

std::array<double, 2> Middle(const std::array<double, 4>& r)
{
    return {(r[0] + r[2]) / 2, (r[1] + r[3]) / 2};
}

Rgb Composite(const Rgb& background, const std::vector<Paint>& paints, double x, double y)
{
    Rgb seen = background;
    for (const Paint& p : paints)
        if (x >= p.rect[0] && x <= p.rect[2] && y >= p.rect[1] && y <= p.rect[3])
            for (size_t i = 0; i < 3; ++i)
                seen[i] += (p.colour[i] - seen[i]) * p.alpha;
    return seen;
}

struct TextProbe
{
    std::string what;
    double x, y;
};

TEST(KitTextScene, BlockFontLabelsAlignColourFadeShadowOutlineAndShrinkOnBothDevices)
{
    const TextDescription d;
    const Rgb white{1, 1, 1}, red{1, 0, 0};

    // Every glyph block of the sample in drawing order: effect copies first, then the glyphs.
    std::vector<Paint> paints;
    std::vector<TextProbe> probes;
    auto addGlyphs = [&](const std::string& label, const std::vector<std::array<double, 4>>& glyphs) {
        for (size_t k = 0; k < glyphs.size(); ++k)
        {
            const auto m = Middle(glyphs[k]);
            probes.push_back({label + " glyph " + std::to_string(k), m[0], m[1]});
            // The 2-unit gap after each glyph shows the background.
            probes.push_back({label + " gap " + std::to_string(k), glyphs[k][2] + 1, m[1]});
        }
    };
    for (const char* label : {"Left", "Centre", "Right"})
    {
        const auto glyphs = d.Glyphs(label, 3);
        for (const auto& g : glyphs)
            paints.push_back({g, white, 1});
        addGlyphs(label, glyphs);
    }

    // "A[ff0000]B[-]C" and "A[80]B": the colour code reddens B only, the alpha code fades B.
    const auto coloured = d.Glyphs("Coloured", 3);
    paints.push_back({coloured[0], white, 1});
    paints.push_back({coloured[1], red, 1});
    paints.push_back({coloured[2], white, 1});
    addGlyphs("Coloured", coloured);
    const auto faded = d.Glyphs("Faded", 2);
    paints.push_back({faded[0], white, 1});
    paints.push_back({faded[1], white, 0x80 / 255.0});
    addGlyphs("Faded", faded);

    // A shadow is one copy at (+x, -y); an outline four, at (+x, -y), (-x, +y), (+x, +y), (-x, -y).
    const auto shadow = d.Glyphs("Shadow", 1)[0];
    const auto so = d.EffectOffset("Shadow");
    paints.push_back({Moved(shadow, so[0], -so[1]), d.EffectColour("Shadow"), 1});
    paints.push_back({shadow, white, 1});
    probes.push_back({"shadow glyph", Middle(shadow)[0], Middle(shadow)[1]});
    probes.push_back({"shadow below right", shadow[2] + so[0] / 2, shadow[1] - so[1] / 2 + 0.5});
    probes.push_back({"right of the shadow", shadow[2] + so[0] + 1.5, Middle(shadow)[1]});
    const auto outline = d.Glyphs("Outline", 1)[0];
    const auto oo = d.EffectOffset("Outline");
    for (const std::array<double, 2>& s : std::vector<std::array<double, 2>>{{1, -1}, {-1, 1}, {1, 1}, {-1, -1}})
        paints.push_back({Moved(outline, s[0] * oo[0], s[1] * oo[1]), d.EffectColour("Outline"), 1});
    paints.push_back({outline, white, 1});
    const auto om = Middle(outline);
    probes.push_back({"outline glyph", om[0], om[1]});
    probes.push_back({"outline left", outline[0] - oo[0] / 2, om[1]});
    probes.push_back({"outline right", outline[2] + oo[0] / 2, om[1]});
    probes.push_back({"outline above", om[0], outline[3] + oo[1] / 2});
    probes.push_back({"outline below", om[0], outline[1] - oo[1] / 2});
    probes.push_back({"beyond the outline", outline[2] + oo[0] + 1.5, om[1]});

    // The atlas font's glyph table lies in the white half of its atlas texture (the other half is red):
    // its blocks come out white only when the glyphs are placed inside the font's sprite.
    const auto atlasGlyphs = d.Glyphs("Atlas Label", 2);
    for (const auto& g : atlasGlyphs)
        paints.push_back({g, white, 1});
    addGlyphs("Atlas Label", atlasGlyphs);

    // "ABCD" prints 32 units in a 20-unit label: sizes 10, 8, 6 are tried and 6 is the first that fits.
    const auto shrunk = d.Glyphs("Shrunk", 4, 0.6);
    for (const auto& g : shrunk)
        paints.push_back({g, white, 1});
    probes.push_back({"shrunk first glyph", Middle(shrunk[0])[0], Middle(shrunk[0])[1]});
    probes.push_back({"shrunk last glyph", Middle(shrunk[3])[0], Middle(shrunk[3])[1]});
    probes.push_back({"below the shrunk glyphs", Middle(shrunk[0])[0], shrunk[0][1] - 2});
    probes.push_back({"right of the shrunk text", shrunk[3][2] + 2.5, Middle(shrunk[3])[1]});

    const Rgb bg = d.Background();
    for (const char* device : {"iphone4", "iphone6"})
    {
        SCOPED_TRACE(device);
        TemporaryFolder folder;
        const auto [run, image] = PlayForShot(kTextBundle, folder, device, 3, device);
        ASSERT_TRUE(PlayedAFrame(run, image));
        EXPECT_EQ(run.output.find("Exception"), std::string::npos) << run.output;
        const double scale = image.height / (2.0 * d.OrthographicSize());
        for (const TextProbe& probe : probes)
        {
            const int px = static_cast<int>(std::floor(image.width / 2.0 + probe.x * scale));
            const int py = static_cast<int>(std::floor(image.height / 2.0 - probe.y * scale));
            const double cx = (px + 0.5 - image.width / 2.0) / scale, cy = (image.height / 2.0 - py - 0.5) / scale;
            const Rgb e = Composite(bg, paints, cx, cy);
            const uint8_t* p = &image.rgba[4 * (static_cast<size_t>(py) * static_cast<size_t>(image.width) + static_cast<size_t>(px))];
            for (size_t i = 0; i < 3; ++i)
                EXPECT_NEAR(p[i], e[i] * 255.0, 4.0) << probe.what << " component " << i << " at pixel " << px << "," << py;
        }
    }
}

// Two labels on one DejaVu Sans font: the font's texture is built for both texts in the first frames,
// and each label draws its glyphs, in its colour, inside its own rectangle and nothing around it.
TEST(KitTextScene, DynamicFontLabelsDrawInsideTheirRectanglesOnBothDevices)
{
    const TextDescription d;
    const Rgb bg = d.Background();
    for (const char* device : {"iphone4", "iphone6"})
    {
        SCOPED_TRACE(device);
        TemporaryFolder folder;
        const PlayedShot played = PlayForShot(kTextBundle, folder, device, 3, device);
        const SceneRun& run = played.run;
        const SceneShot& image = played.shot;  // a name the lambdas below can take
        ASSERT_TRUE(PlayedAFrame(run, image));
        const double scale = image.height / (2.0 * d.OrthographicSize());
        auto differs = [&](int px, int py) {
            const uint8_t* p = &image.rgba[4 * (static_cast<size_t>(py) * static_cast<size_t>(image.width) + static_cast<size_t>(px))];
            double most = 0;
            for (size_t i = 0; i < 3; ++i)
                most = std::max(most, std::fabs(p[i] - bg[i] * 255.0));
            return most;
        };
        for (const char* label : {"Dynamic Hello", "Dynamic World"})
        {
            SCOPED_TRACE(label);
            const auto r = d.Rect(label);
            // Pixels whose middle lies in the rectangle, and a 3-unit band around it.
            const int left = static_cast<int>(std::floor(image.width / 2.0 + (r[0] - 3) * scale));
            const int right = static_cast<int>(std::ceil(image.width / 2.0 + (r[2] + 3) * scale));
            const int top = static_cast<int>(std::floor(image.height / 2.0 - (r[3] + 3) * scale));
            const int bottom = static_cast<int>(std::ceil(image.height / 2.0 - (r[1] - 3) * scale));
            int inked = 0, inside = 0, strays = 0;
            // The palest inked pixel: where a glyph covers it whole, it has the label's colour.
            Rgb palest{0, 0, 0};
            for (int py = top; py < bottom; ++py)
                for (int px = left; px < right; ++px)
                {
                    const double x = (px + 0.5 - image.width / 2.0) / scale, y = (image.height / 2.0 - py - 0.5) / scale;
                    const bool in = x >= r[0] && x <= r[2] && y >= r[1] && y <= r[3];
                    const double diff = differs(px, py);
                    if (in)
                    {
                        ++inside;
                        inked += diff > 60 ? 1 : 0;
                        const uint8_t* p = &image.rgba[4 * (static_cast<size_t>(py) * static_cast<size_t>(image.width) + static_cast<size_t>(px))];
                        if (diff > 60 && p[0] + p[1] + p[2] > palest[0] + palest[1] + palest[2])
                            palest = {double(p[0]), double(p[1]), double(p[2])};
                    }
                    else if (diff > 4)
                    {
                        ++strays;
                    }
                }
            EXPECT_EQ(strays, 0) << "glyph pixels outside the label";
            EXPECT_GT(inked, inside / 20) << "the label's glyphs";
            const nlohmann::json& colour = d.Label(label)["mColor"];
            const Rgb wanted{colour["r"].get<double>(), colour["g"].get<double>(), colour["b"].get<double>()};
            for (size_t i = 0; i < 3; ++i)
                EXPECT_NEAR(palest[i], wanted[i] * 255.0, 24.0) << "the glyphs take the label's colour, component " << i;
        }
    }
}
}  // namespace kittextscene
