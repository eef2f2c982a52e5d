#pragma once

// Runs the bundle builder or the player as the scene tests do: one shell command line, whose standard output
// and standard error are collected together; and reads back the frames the player writes.

#include "VornaTestPaths.h"

#include <png.h>
#include <sys/wait.h>

#include <array>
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
