#include "tools/gamecontent/GameContent.h"

#include "Scripts/Game/GameLiterals.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <numbers>

namespace gamecontent
{
namespace Literals = FarmGame::Literals;

namespace
{
void Colour(const Literals::AtlasColour& entry, uint8_t out[4])
{
    out[0] = entry.r;
    out[1] = entry.g;
    out[2] = entry.b;
    out[3] = entry.a;
}

bool IsFramed(const char* sprite)
{
    for (const char* framed : Literals::kFramedSprites)
        if (std::strcmp(framed, sprite) == 0)
            return true;
    return false;
}

// The growth stage of "<kind>-<n>", or 0 for other sprites.
int GrowthStage(const char* sprite)
{
    const char* dash = std::strrchr(sprite, '-');
    return dash != nullptr && dash[1] >= '1' && dash[1] <= '9' && dash[2] == 0 ? dash[1] - '0' : 0;
}

void AppendLittleEndian(std::vector<uint8_t>& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}
}  // namespace

void Picture::Fill(int x, int y, int w, int h, const uint8_t colour[4])
{
    for (int row = y; row < y + h; ++row)
        for (int column = x; column < x + w; ++column)
            std::memcpy(&rgba[(size_t(row) * size_t(width) + size_t(column)) * 4], colour, 4);
}

Picture MakeAtlas()
{
    Picture atlas;
    atlas.width = atlas.height = Literals::kAtlasSize;
    atlas.rgba.assign(size_t(atlas.width) * size_t(atlas.height) * 4, 0);
    const int cell = Literals::kAtlasCell;
    int index = 0;
    for (const Literals::AtlasColour& entry : Literals::kAtlasColours)
    {
        const int x = (index % Literals::kAtlasColumns) * cell;
        const int y = (index / Literals::kAtlasColumns) * cell;
        ++index;
        uint8_t colour[4];
        Colour(entry, colour);
        atlas.Fill(x, y, cell, cell, colour);
        if (IsFramed(entry.sprite))
        {
            uint8_t border[4];
            Colour(Literals::kBorderColour, border);
            atlas.Fill(x, y, cell, 1, border);
            atlas.Fill(x, y + cell - 1, cell, 1, border);
            atlas.Fill(x, y, 1, cell, border);
            atlas.Fill(x + cell - 1, y, 1, cell, border);
        }
        // One 3 x 3 dot per growth stage along the top edge, in a darker shade of the cell.
        const int stage = GrowthStage(entry.sprite);
        const uint8_t mark[4] = {uint8_t(entry.r * 6 / 10), uint8_t(entry.g * 6 / 10), uint8_t(entry.b * 6 / 10), entry.a};
        for (int dot = 0; dot < stage; ++dot)
            atlas.Fill(x + 2 + dot * 5, y + 2, 3, 3, mark);
    }
    return atlas;
}

Picture MakeFieldAtlas()
{
    Picture atlas;
    atlas.width = atlas.height = Literals::kFieldAtlasSize;
    atlas.rgba.assign(size_t(atlas.width) * size_t(atlas.height) * 4, 0);
    const int cell = Literals::kFieldAtlasCell;
    for (int index = 0; index < Literals::kFieldSpriteCount; ++index)
    {
        const Literals::FieldColour colour = Literals::FieldSpriteColour(index);
        const uint8_t rgba[4] = {colour.r, colour.g, colour.b, 255};
        atlas.Fill((index % Literals::kFieldAtlasColumns) * cell, (index / Literals::kFieldAtlasColumns) * cell, cell, cell,
                   rgba);
    }
    return atlas;
}

Picture MakeAvatar()
{
    Picture avatar;
    avatar.width = avatar.height = 64;
    avatar.rgba.assign(64 * 64 * 4, 0);
    const uint8_t background[4] = {120, 170, 220, 255};
    const uint8_t face[4] = {240, 200, 160, 255};
    avatar.Fill(0, 0, 64, 64, background);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            if ((x - 32) * (x - 32) + (y - 28) * (y - 28) <= 18 * 18)
                avatar.Fill(x, y, 1, 1, face);
    return avatar;
}

Picture MakeIcon()
{
    Picture icon;
    icon.width = icon.height = 32;
    icon.rgba.assign(32 * 32 * 4, 0);
    uint8_t colour[4];
    Colour(Literals::kAtlasColours[2], colour);
    icon.Fill(4, 4, 24, 24, colour);
    return icon;
}

Picture MakePlaceholder()
{
    Picture placeholder;
    placeholder.width = placeholder.height = 64;
    placeholder.rgba.assign(64 * 64 * 4, 0);
    const uint8_t light[4] = {200, 200, 200, 255};
    const uint8_t dark[4] = {150, 150, 150, 255};
    for (int y = 0; y < 64; y += 8)
        for (int x = 0; x < 64; x += 8)
            placeholder.Fill(x, y, 8, 8, ((x + y) / 8) % 2 == 0 ? light : dark);
    return placeholder;
}

std::vector<uint8_t> MakeToneWav(float hertz, float seconds)
{
    constexpr uint32_t kRate = 44100;
    const uint32_t frames = static_cast<uint32_t>(seconds * kRate);
    const uint32_t fadeFrames = kRate / 100;
    std::vector<uint8_t> wav;
    const uint32_t dataBytes = frames * 2;
    wav.insert(wav.end(), {'R', 'I', 'F', 'F'});
    AppendLittleEndian(wav, 36 + dataBytes, 4);
    wav.insert(wav.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    AppendLittleEndian(wav, 16, 4);
    AppendLittleEndian(wav, 1, 2);  // PCM
    AppendLittleEndian(wav, 1, 2);  // mono
    AppendLittleEndian(wav, kRate, 4);
    AppendLittleEndian(wav, kRate * 2, 4);
    AppendLittleEndian(wav, 2, 2);
    AppendLittleEndian(wav, 16, 2);
    wav.insert(wav.end(), {'d', 'a', 't', 'a'});
    AppendLittleEndian(wav, dataBytes, 4);
    for (uint32_t i = 0; i < frames; ++i)
    {
        const float fade = std::min({1.0f, float(i) / float(fadeFrames), float(frames - i) / float(fadeFrames)});
        const double phase = 2.0 * std::numbers::pi * double(hertz) * double(i) / double(kRate);
        const auto sample = static_cast<int16_t>(std::lround(0.5 * fade * std::sin(phase) * 32767.0));
        AppendLittleEndian(wav, static_cast<uint16_t>(sample), 2);
    }
    return wav;
}

std::string MakeConfigText(const std::string& host, int port)
{
    const std::string base = "http://" + host + ":8642/";
    const std::string values[5] = {host, std::to_string(port), base + "photos/", base + "upload", "farm"};
    std::string text;
    for (int line = 0; line < 5; ++line)
        text += std::string(Literals::kConfigLabels[line]) + " " + values[line] + "\n";
    return text;
}

std::string MakeXmlSample()
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<records>\n";
    int id = 1;
    for (const Literals::AtlasColour& entry : Literals::kAtlasColours)
    {
        const char* dash = std::strrchr(entry.sprite, '-');
        if (dash == nullptr || dash[1] != '1')
            continue;
        xml += "  <record id=\"" + std::to_string(id++) + "\" kind=\"" + std::string(entry.sprite, dash) +
               "\" stages=\"3\" />\n";
    }
    xml += "</records>\n";
    return xml;
}

bool WritePng(const Picture& picture, const std::string& path, std::string& error)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(picture.width);
    image.height = static_cast<png_uint_32>(picture.height);
    image.format = PNG_FORMAT_RGBA;
    if (!png_image_write_to_file(&image, path.c_str(), 0, picture.rgba.data(), 0, nullptr))
    {
        error = "cannot write " + path + ": " + image.message;
        return false;
    }
    return true;
}

bool WriteBytes(const std::string& path, const void* data, size_t size, std::string& error)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), std::streamsize(size));
    if (!out)
    {
        error = "cannot write " + path;
        return false;
    }
    return true;
}
}  // namespace gamecontent
