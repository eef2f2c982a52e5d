#pragma once

// The farm game's content, made from the game's table of literals: the interface atlas (window, panel,
// popup, button, input, slot and bar frames for nine-slice drawing, the coin, avatar and hub icons, the
// kinds' pictures and the flat cells), the field's atlas (every kind's growth stages and the two slot
// beds), the avatar, icon and placeholder textures, the start-up picture, sine-tone WAV clips, the
// configuration text and an XML sample. The pictures are drawn from shapes, outlines and gradients.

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
// The fixed edge of a framed sprite of the interface atlas, in atlas pixels; 0 for other sprites.
int FrameBorder(const char* sprite);
// The farm field's atlas: the growth pictures and the two slot beds.
Picture MakeFieldAtlas();
// The avatar the picture chooser offers under the number (1 to kAvatarCount; 1 is the default one).
inline constexpr int kAvatarCount = 4;
Picture MakeAvatar(int number = 1);
std::string AvatarFile(int number);
Picture MakeIcon();
Picture MakePlaceholder();
// An item's picture: the kind (1-7) ripe, 64 pixels square.
Picture MakeItemPicture(int kind);
Picture MakeStartupPicture();
// 16-bit mono PCM at 44100 Hz, a sine of the frequency with 10 ms fades at both ends, as a WAV file.
std::vector<uint8_t> MakeToneWav(float hertz, float seconds);
std::string MakeConfigText(const std::string& host, int port);
std::string MakeXmlSample();

// False with the reason when the file cannot be written.
bool WritePng(const Picture& picture, const std::string& path, std::string& error);
bool WriteBytes(const std::string& path, const void* data, size_t size, std::string& error);
}  // namespace gamecontent
