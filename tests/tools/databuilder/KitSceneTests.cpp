// The UI kit sample in the headless player on both OpenGL ES devices: panels batch the sample widgets into
// draw calls (A, B, A where they overlap), an anchored widget follows its target, a parent's alpha fades
// its child, and panels clip softly, hardly and nested under a turned panel. Every expected pixel is
// computed from the sample's description and the screenshot's size.

#include "VornaTestPaths.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/tools/databuilder/SceneDescription.h"
#include "tests/tools/databuilder/SceneRunSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace kitscene
{
const std::string kKitBundle = VORNA_BINARY_DIR "/bundles/kit";
const std::string kKitDescription = VORNA_SOURCE_DIR "/tools/databuilder/samples/kit.json";
const std::string kKitRootBundle = VORNA_BINARY_DIR "/bundles/kitroot";
const std::string kKitRootDescription = VORNA_SOURCE_DIR "/tools/databuilder/samples/kitroot.json";

using Rgb = std::array<double, 3>;

// The sample's objects: positions through the parent chain, widget rectangles, colours and clip regions.
class KitDescription
{
public:
    explicit KitDescription(const std::string& path = kKitDescription)
    {
        std::ifstream file(path);
        const nlohmann::json scene = nlohmann::json::parse(file)["scenes"][0];
        m_Objects = scene["objects"];
    }

    const nlohmann::json& Fields(const std::string& object, const std::string& className) const
    {
        return ObjectFields(m_Objects, object, className, "the kit sample");
    }
    const nlohmann::json& Script(const std::string& object) const { return Fields(object, "ScriptBehaviour"); }
    // The script component of an object whose script is the given one.
    const nlohmann::json& ScriptNamed(const std::string& object, const std::string& script) const
    {
        for (const nlohmann::json& candidate : m_Objects)
            if (candidate["name"] == object)
                for (const nlohmann::json& component : candidate["components"])
                    if (component["class"] == "ScriptBehaviour" && component["fields"]["m_Script"] == script)
                        return component["fields"];
        throw std::runtime_error("the kit sample has no " + script + " on " + object);
    }

    // World position (no object of the sample above a turned one is turned).
    std::array<double, 2> Position(const std::string& object) const
    {
        const nlohmann::json& t = Fields(object, "Transform");
        std::array<double, 2> p{t["m_LocalPosition"]["x"].get<double>(), t["m_LocalPosition"]["y"].get<double>()};
        if (t.contains("m_Father"))
        {
            std::string father = t["m_Father"];
            father = father.substr(0, father.find(':'));
            const auto up = Position(father);
            p = {p[0] + up[0], p[1] + up[1]};
        }
        return p;
    }
    // Left, bottom, right, top of a centre-pivot widget.
    std::array<double, 4> Rect(const std::string& widget) const
    {
        const auto p = Position(widget);
        const double w = Script(widget)["mWidth"].get<double>(), h = Script(widget)["mHeight"].get<double>();
        return {p[0] - w / 2, p[1] - h / 2, p[0] + w / 2, p[1] + h / 2};
    }
    Rgb Color(const std::string& widget) const
    {
        const nlohmann::json& c = Script(widget)["mColor"];
        return {c["r"].get<double>(), c["g"].get<double>(), c["b"].get<double>()};
    }
    double Alpha(const std::string& widget) const { return Script(widget)["mColor"]["a"].get<double>(); }
    std::array<double, 4> Region(const std::string& panel) const
    {
        const nlohmann::json& r = Script(panel)["mClipRegion"];
        return {r["x"].get<double>(), r["y"].get<double>(), r["z"].get<double>(), r["w"].get<double>()};
    }
    std::array<double, 2> Softness(const std::string& panel) const
    {
        const nlohmann::json& s = Script(panel)["mClipSoftness"];
        return {s["x"].get<double>(), s["y"].get<double>()};
    }
    double OrthographicSize() const { return Fields("Main Camera", "Camera")["orthographic size"].get<double>(); }
    Rgb Background() const
    {
        const nlohmann::json& c = Fields("Main Camera", "Camera")["m_BackGroundColor"];
        return {c["r"].get<double>(), c["g"].get<double>(), c["b"].get<double>()};
    }
    double TurnDegrees(const std::string& object) const
    {
        const nlohmann::json& q = Fields(object, "Transform")["m_LocalRotation"];
        return 2.0 * std::atan2(q["z"].get<double>(), q["w"].get<double>()) * 180.0 / M_PI;
    }

private:
    nlohmann::json m_Objects;
};

Rgb Mix(const Rgb& under, const Rgb& over, double alpha)
{
    return {under[0] + (over[0] - under[0]) * alpha, under[1] + (over[1] - under[1]) * alpha,
            under[2] + (over[2] - under[2]) * alpha};
}

bool Inside(const std::array<double, 4>& r, double x, double y)
{
    return x >= r[0] && x <= r[2] && y >= r[1] && y <= r[3];
}

// The soft-clip factor of a region (centre x, y, width, height) with its softness at a panel-space point:
// 1 inside, a linear ramp over the softness at the edges, 0 outside; softness 0 cuts hard.
double ClipFactor(const std::array<double, 4>& region, const std::array<double, 2>& softness, double x, double y)
{
    const double hx = region[2] / 2, hy = region[3] / 2;
    const double ex = hx - std::fabs(x - region[0]), ey = hy - std::fabs(y - region[1]);
    const double fx = softness[0] > 0 ? ex / softness[0] : (ex >= 0 ? 1 : 0);
    const double fy = softness[1] > 0 ? ey / softness[1] : (ey >= 0 ? 1 : 0);
    return std::clamp(std::min(fx, fy), 0.0, 1.0);
}

struct KitProbe
{
    const char* what;
    double x, y;  // world units, at the middle of the probed pixel after snapping
    std::function<Rgb(double, double)> expected;
};

TEST(KitScene, WidgetsBatchClipAnchorAndFadeOnBothDevices)
{
    const KitDescription d;
    const Rgb bg = d.Background();
    const Rgb white{1, 1, 1};

    // The overlapping row: Under (A), Middle (B), Over (A) by rising depth; the topmost covering widget shows.
    auto row = [&](double x, double y) {
        Rgb seen = bg;
        for (const char* w : {"Red", "Under", "Middle", "Over"})
            if (Inside(d.Rect(w), x, y))
                seen = d.Color(w);
        return seen;
    };
    const auto under = d.Rect("Under"), middle = d.Rect("Middle"), over = d.Rect("Over"), red = d.Rect("Red");
    const double rowY = (under[1] + under[3]) / 2;

    // The follower spans its target's width, 40 to 30 units below the target's bottom.
    const nlohmann::json& follower = d.Script("Follower");
    const std::array<double, 4> followed{red[0] + follower["leftAnchor"]["absolute"].get<double>(),
                                         red[1] + follower["bottomAnchor"]["absolute"].get<double>(),
                                         red[2] + follower["rightAnchor"]["absolute"].get<double>(),
                                         red[1] + follower["topAnchor"]["absolute"].get<double>()};
    auto followerAt = [&](double x, double y) { return Inside(followed, x, y) ? white : bg; };

    // The faded child: its own alpha 1 times its parent's.
    const auto faded = d.Position("Faded");
    auto fadedAt = [&](double, double) { return Mix(bg, d.Color("Faded Child"), d.Alpha("Faded Child") * d.Alpha("Faded")); };

    auto clippedAt = [&](const char* panel) {
        return [&, panel](double x, double y) {
            const auto p = d.Position(panel);
            return Mix(bg, white, ClipFactor(d.Region(panel), d.Softness(panel), x - p[0], y - p[1]));
        };
    };
    const auto soft = d.Position("Soft Window");
    const auto softRegion = d.Region("Soft Window");
    const auto hard = d.Position("Hard Window");
    const auto hardRegion = d.Region("Hard Window");

    // The turned panel's region in its own (turned) space, cut again by the outer frame's region.
    const auto frame = d.Position("Outer Frame");
    auto turnedAt = [&](double x, double y) {
        const double px = x - frame[0], py = y - frame[1];
        const double a = -d.TurnDegrees("Turned") * M_PI / 180.0;
        const double qx = px * std::cos(a) - py * std::sin(a), qy = px * std::sin(a) + py * std::cos(a);
        const double f = ClipFactor(d.Region("Outer Frame"), d.Softness("Outer Frame"), px, py) *
                         ClipFactor(d.Region("Turned"), d.Softness("Turned"), qx, qy);
        return Mix(bg, white, f);
    };

    const std::vector<KitProbe> probes = {
        {"red widget", (red[0] + red[2]) / 2, (red[1] + red[3]) / 2, row},
        {"right of the red widget", red[2] + 3, rowY, row},
        {"under alone (A)", (under[0] + middle[0]) / 2, rowY, row},
        {"middle over under (B over A)", (middle[0] + over[0]) / 2, rowY, row},
        {"over on top of middle (A over B)", (over[0] + middle[2]) / 2, rowY, row},
        {"over alone", (middle[2] + over[2]) / 2, rowY, row},
        {"follower", (followed[0] + followed[2]) / 2, (followed[1] + followed[3]) / 2, followerAt},
        {"follower's own place", d.Position("Follower")[0], d.Position("Follower")[1], followerAt},
        {"faded child", faded[0] + 12, faded[1] + 12, fadedAt},
        {"soft window inside", soft[0], soft[1], clippedAt("Soft Window")},
        {"soft window ramp, half", soft[0] + softRegion[2] / 2 - 10, soft[1], clippedAt("Soft Window")},
        {"soft window ramp, quarter", soft[0] - softRegion[2] / 2 + 5, soft[1], clippedAt("Soft Window")},
        {"soft window ramp, three quarters", soft[0] - softRegion[2] / 2 + 15, soft[1] + 5, clippedAt("Soft Window")},
        {"soft window beside", soft[0] + softRegion[2] / 2 + 4, soft[1], clippedAt("Soft Window")},
        {"soft window hard top", soft[0], soft[1] + softRegion[3] / 2 + 3, clippedAt("Soft Window")},
        {"soft window below the top", soft[0], soft[1] + softRegion[3] / 2 - 3, clippedAt("Soft Window")},
        {"hard window inside", hard[0] + hardRegion[2] / 2 - 3, hard[1], clippedAt("Hard Window")},
        {"hard window beside", hard[0] + hardRegion[2] / 2 + 3, hard[1], clippedAt("Hard Window")},
        {"hard window above", hard[0], hard[1] + hardRegion[3] / 2 + 3, clippedAt("Hard Window")},
        {"turned, centre", frame[0], frame[1], turnedAt},
        {"turned, inside both", frame[0] - 5, frame[1] + 17, turnedAt},
        {"turned, cut by the frame", frame[0], frame[1] + 22, turnedAt},
        {"turned, beside the turned square", frame[0] + 26, frame[1], turnedAt},
        {"turned, lower left", frame[0] - 10, frame[1] + 15, turnedAt},
    };

    for (const char* device : {"iphone4", "iphone6"})
    {
        SCOPED_TRACE(device);
        TemporaryFolder folder;
        const auto [run, image] = PlayForShot(kKitBundle, folder, device, 3, device);
        ASSERT_TRUE(PlayedAFrame(run, image));
        EXPECT_EQ(run.output.find("Exception"), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("clipped shader version"), std::string::npos) << run.output;
        // The orthographic camera shows 2 x its size in height; the middle of the image is the origin.
        const double scale = image.height / (2.0 * d.OrthographicSize());
        for (const KitProbe& probe : probes)
        {
            const int px = static_cast<int>(std::floor(image.width / 2.0 + probe.x * scale));
            const int py = static_cast<int>(std::floor(image.height / 2.0 - probe.y * scale));
            const double cx = (px + 0.5 - image.width / 2.0) / scale, cy = (image.height / 2.0 - py - 0.5) / scale;
            const Rgb e = probe.expected(cx, cy);
            const uint8_t* p = &image.rgba[4 * (static_cast<size_t>(py) * static_cast<size_t>(image.width) + static_cast<size_t>(px))];
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(p[i], e[static_cast<size_t>(i)] * 255.0, 4.0)
                    << probe.what << " component " << i << " at pixel " << px << "," << py;
        }
    }
}
// The design height a root scaler gives its hierarchy on a screen, from the root's settings alone: with a
// design size, the design height, or the height at which the design width fills the screen's width when
// that width is what must fit (whole design on a narrower screen, cover on a wider one, width locked);
// following the screen, the screen height held between the minimum and the maximum.
double RootHeight(const nlohmann::json& root, double screenWidth, double screenHeight)
{
    const double aspect = screenWidth / screenHeight;
    if (root["scalingMode"].get<int>() != 0)
    {
        const double w = root["designWidth"].get<double>(), h = root["designHeight"].get<double>();
        const bool byWidth = root["matchWidth"].get<bool>();
        const bool byHeight = root["matchHeight"].get<bool>();
        const double widthFitted = std::nearbyint(w / aspect);
        if (byHeight && !byWidth)
            return h;
        if (byWidth && byHeight)
            return w / h > aspect ? widthFitted : h;
        if (!byWidth)
            return w / h < aspect ? widthFitted : h;
        return widthFitted;
    }
    return std::clamp(screenHeight, root["minHeight"].get<double>(), root["maxHeight"].get<double>());
}

// Four roots side by side under one orthographic camera of size 1, each scaling its own panel and quad:
// pixel-perfect (the screen height within the limits), held at a manual minimum or maximum height, a
// design size fitted as a whole, and a locked design height. Each quad's edges are probed just inside
// and just outside, at the pixels its root's height gives on each device's screen.
TEST(KitScene, RootScalesItsHierarchyOnBothDevices)
{
    const KitDescription d(kKitRootDescription);
    const Rgb bg = d.Background();
    ASSERT_EQ(1.0, d.OrthographicSize());
    const std::vector<std::pair<std::string, std::string>> roots = {
        {"Follow Root", "Follow Quad"}, {"Clamped Root", "Clamped Quad"}, {"Design Root", "Design Quad"},
        {"Locked Root", "Locked Quad"}};

    for (const char* device : {"iphone4", "iphone6"})
    {
        SCOPED_TRACE(device);
        TemporaryFolder folder;
        const PlayedShot played = PlayForShot(kKitRootBundle, folder, device, 3, device);
        const SceneRun& run = played.run;
        const SceneShot& image = played.shot;  // a name the lambdas below can take
        ASSERT_TRUE(PlayedAFrame(run, image));
        EXPECT_EQ(run.output.find("Exception"), std::string::npos) << run.output;
        auto pixel = [&](int px, int py) {
            const uint8_t* p = &image.rgba[4 * (static_cast<size_t>(py) * static_cast<size_t>(image.width) + static_cast<size_t>(px))];
            return Rgb{p[0] / 255.0, p[1] / 255.0, p[2] / 255.0};
        };
        std::vector<double> pixelsPerUnit;
        for (const auto& [root, quad] : roots)
        {
            SCOPED_TRACE(root);
            // The root scales by 2 / height and the camera shows 2 units over the image's height.
            const double height = RootHeight(d.ScriptNamed(root, "UIRootScaler"), image.width, image.height);
            const double unit = image.height / height;
            pixelsPerUnit.push_back(unit);
            const auto r = d.Rect(quad);
            const double left = image.width / 2.0 + r[0] * unit, right = image.width / 2.0 + r[2] * unit;
            const double top = image.height / 2.0 - r[3] * unit, bottom = image.height / 2.0 - r[1] * unit;
            const double midX = (left + right) / 2, midY = (top + bottom) / 2;
            const Rgb colour = d.Color(quad);
            const struct
            {
                const char* what;
                double x, y;
                Rgb expected;
            } probes[] = {
                {"middle", midX, midY, colour},
                {"inside the left edge", left + 1.5, midY, colour},
                {"outside the left edge", left - 1.5, midY, bg},
                {"inside the right edge", right - 1.5, midY, colour},
                {"outside the right edge", right + 1.5, midY, bg},
                {"inside the top edge", midX, top + 1.5, colour},
                {"outside the top edge", midX, top - 1.5, bg},
                {"inside the bottom edge", midX, bottom - 1.5, colour},
                {"outside the bottom edge", midX, bottom + 1.5, bg},
            };
            for (const auto& probe : probes)
            {
                const Rgb seen = pixel(static_cast<int>(std::floor(probe.x)), static_cast<int>(std::floor(probe.y)));
                for (size_t i = 0; i < 3; ++i)
                    EXPECT_NEAR(seen[i] * 255.0, probe.expected[i] * 255.0, 4.0)
                        << probe.what << " component " << i << " at " << probe.x << "," << probe.y;
            }
        }
        // The sample keeps its point: the modes really give different scales here.
        EXPECT_EQ(1.0, pixelsPerUnit[0]);
        EXPECT_NE(pixelsPerUnit[1], 1.0);
        EXPECT_NE(pixelsPerUnit[2], pixelsPerUnit[3]);
    }
}
}  // namespace kitscene
