#pragma once

// Runs the bundle builder or the player as the scene tests do: one shell command line, whose standard output
// and standard error are collected together; and reads back the frames the player writes.

#include "VornaTestPaths.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

// The programs the scene tests run; the test program is built after both.
inline const std::string kPlayerProgram = VORNA_BINARY_DIR "/player";
inline const std::string kBuilderProgram = VORNA_BINARY_DIR "/databuilder";

struct SceneRun
{
    int exitCode = -1;   // -1 when the command could not be started or did not exit by itself
    std::string output;
};

inline SceneRun RunSceneCommand(const std::string& command)
{
    SceneRun run;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr)
        return run;
    std::array<char, 4096> buffer;
    size_t read = 0;
    while ((read = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        run.output.append(buffer.data(), read);
    const int status = pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// Writes the description into the folder as "scene.json" and builds it into the bundle.
inline SceneRun BuildSceneBundle(const TemporaryFolder& folder, const std::string& description, const std::string& bundle)
{
    folder.WriteFile("scene.json", description);
    return RunSceneCommand(kBuilderProgram + " " + folder.PathTo("scene.json") + " " + bundle);
}

// Plays the bundle in the headless player on the device profile (the player's default one when empty), the
// folder its container, with the further options given (frames, input, screenshots).
inline SceneRun PlayHeadless(const std::string& bundle, const TemporaryFolder& container, const std::string& device,
                             const std::string& options)
{
    return RunSceneCommand(kPlayerProgram + " --bundle " + bundle + " --container " + container.Path() +
                           (device.empty() ? "" : " --device " + device) + " --headless " + options);
}

// Success when the program exited with 0; else a failure that carries its exit code and output.
inline testing::AssertionResult ExitedCleanly(const SceneRun& run)
{
    if (run.exitCode == 0)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "exit code " << run.exitCode << "\n" << run.output;
}

// A frame the player wrote, in RGBA bytes, top row first; 0 x 0 when its file could not be read.
struct SceneShot
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;

    // The RGB of the pixel at (x, y), each taken down to its whole pixel.
    std::array<int, 3> At(double x, double y) const
    {
        const uint8_t* p = &rgba[4 * (size_t(y) * size_t(width) + size_t(x))];
        return {p[0], p[1], p[2]};
    }
    // The RGBA of the pixel at (x, y).
    std::array<int, 4> Pixel(int x, int y) const
    {
        const uint8_t* p = &rgba[4 * (size_t(y) * size_t(width) + size_t(x))];
        return {p[0], p[1], p[2], p[3]};
    }
};

inline SceneShot ReadSceneShot(const std::string& path)
{
    SceneShot shot;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return shot;
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr))
        return shot;
    shot.width = int(image.width);
    shot.height = int(image.height);
    shot.rgba = std::move(rgba);
    return shot;
}

// A headless run and the last frame it wrote.
struct PlayedShot
{
    SceneRun run;
    SceneShot shot;
};

// Plays the bundle headless on the device for the frames, the last one written into the folder as
// <name>.png (the further options after the screenshot's), and reads that frame back.
inline PlayedShot PlayForShot(const std::string& bundle, const TemporaryFolder& folder, const std::string& device, int frames,
                              const std::string& name, const std::string& options = "")
{
    const std::string screenshot = folder.PathTo(name + ".png");
    PlayedShot played{PlayHeadless(bundle, folder, device, "--frames " + std::to_string(frames) + " --screenshot " + screenshot + options),
                      {}};
    played.shot = ReadSceneShot(screenshot);
    return played;
}

// Builds the description into the folder's bundle of the name and plays it as PlayForShot does; when the
// build fails, the builder's run with no frame.
inline PlayedShot BuildAndPlayForShot(const TemporaryFolder& folder, const std::string& description, const std::string& device,
                                      int frames, const std::string& name = "bundle")
{
    const std::string bundle = folder.PathTo(name);
    const SceneRun built = BuildSceneBundle(folder, description, bundle);
    if (built.exitCode != 0)
        return {built, {}};
    return PlayForShot(bundle, folder, device, frames, name);
}

// Success when the run exited with 0 and its frame could be read; else a failure with the run's output.
inline testing::AssertionResult PlayedAFrame(const SceneRun& run, const SceneShot& shot)
{
    if (run.exitCode != 0)
        return ExitedCleanly(run);
    if (shot.rgba.empty())
        return testing::AssertionFailure() << "no frame was written\n" << run.output;
    return testing::AssertionSuccess();
}

// The RGB of the frame at point (x, y) of an orthographic view whose frame is 2 x halfHeight units high,
// (0, 0) at its centre; empty when the file could not be read.
inline std::vector<int> ScenePixel(const std::string& path, double x, double y, double halfHeight)
{
    const SceneShot shot = ReadSceneShot(path);
    if (shot.rgba.empty())
        return {};
    const double scale = shot.height / (2.0 * halfHeight);
    const std::array<int, 3> rgb = shot.At(std::floor(shot.width / 2.0 + x * scale), std::floor(shot.height / 2.0 - y * scale));
    return {rgb[0], rgb[1], rgb[2]};
}
