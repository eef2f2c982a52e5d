#pragma once

// The farm game's content, made from the game's table of literals: the sprite atlas (flat colours per
// kind and growth stage with stage marks; slot, panel, button, popup and bar frames with borders), the
// avatar, icon and placeholder textures, sine-tone WAV clips, the configuration text and an XML sample.

#include <cstdint>
#include <string>
#include <vector>

namespace gamecontent
{
// RGBA pixels, top row first (as PNG files store them).
struct Picture
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;

    void Fill(int x, int y, int w, int h, const uint8_t colour[4]);
};

Picture MakeAtlas();
// The farm field's atlas: flat cells of the growth sprites and the two slot sprites.
Picture MakeFieldAtlas();
Picture MakeAvatar();
Picture MakeIcon();
Picture MakePlaceholder();
// 16-bit mono PCM at 44100 Hz, a sine of the frequency with 10 ms fades at both ends, as a WAV file.
std::vector<uint8_t> MakeToneWav(float hertz, float seconds);
std::string MakeConfigText(const std::string& host, int port);
std::string MakeXmlSample();

// False with the reason when the file cannot be written.
bool WritePng(const Picture& picture, const std::string& path, std::string& error);
bool WriteBytes(const std::string& path, const void* data, size_t size, std::string& error);
}  // namespace gamecontent
