// The mission select screen's pictures and the texts of its back button and single-player
// section: the screen's background ("MS_background.dct") and the section's four frames
// ("MS_Main1.dct" to "MS_Main4.dct"), written in the texture format (the game reads a ".dct"
// picture as a ".KXT" texture), painted by code, the same bytes every time. The network
// lobby's section asks for its four frames as "MS_Main1.kxt" to "MS_Main4.kxt" and for the
// chat list's scroll bar ("chatbar_basic.kxt", "chatslider_basic.kxt").
#include "tools/datamaker/SampleData.h"

#include "tools/datamaker/Canvas.h"
#include "tools/datamaker/LanguageWriter.h"

#include "tools/texturemaker/TextureWriter.h"

#include <algorithm>

namespace datamaker
{
namespace
{

void Put(TextureWriterImage& image, int32_t x, int32_t y, uint32_t argb)
{
    uint8_t* pixel = &image.bgra[static_cast<size_t>((y * image.width + x) * 4)];
    pixel[0] = static_cast<uint8_t>(argb);
    pixel[1] = static_cast<uint8_t>(argb >> 8);
    pixel[2] = static_cast<uint8_t>(argb >> 16);
    pixel[3] = static_cast<uint8_t>(argb >> 24);
}

// Night blue at the top to a warm street glow at the bottom, with faint diagonal stripes.
TextureWriterImage Background()
{
    TextureWriterImage image = SolidImage(800, 600, 0xFF000000u);
    for (int32_t y = 0; y < image.height; ++y)
    {
        const float t = float(y) / float(image.height - 1);
        for (int32_t x = 0; x < image.width; ++x)
        {
            const bool stripe = ((x + y) / 24) % 2 == 0;
            const int32_t r = int32_t(18 + 70 * t) + (stripe ? 6 : 0);
            const int32_t g = int32_t(22 + 30 * t) + (stripe ? 6 : 0);
            const int32_t b = int32_t(60 - 30 * t) + (stripe ? 6 : 0);
            Put(image, x, y, 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b));
        }
    }
    return image;
}

// A see-through dark panel with a border of the colour.
TextureWriterImage Frame(int32_t width, int32_t height, uint32_t border, uint32_t fill)
{
    TextureWriterImage image = SolidImage(width, height, fill);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            if (x < 2 || y < 2 || x >= width - 2 || y >= height - 2)
                Put(image, x, y, border);
    return image;
}

// The lobby's frames: the select screen's shapes with a street-light blue border, so the
// network lobby does not pass for the single-player garage.
constexpr uint32_t kLobbyBorder = 0xFF3AA8D8u;
constexpr int32_t kLobbySectionWidth = 500;
constexpr uint32_t kLobbyFill = 0x60101828u;

TextureWriterImage LobbyFrame(int32_t width, int32_t height)
{
    Canvas canvas(width, height, width <= 2 || height <= 2 ? kLobbyBorder : kLobbyFill);
    canvas.Frame(0, 0, width, height, std::min({2, width, height}), kLobbyBorder);
    return canvas.image;
}

// The lower frames stand at the car name's row: their pictures start with a clear band, so the
// border runs below the name's letters rather than along them.
constexpr int32_t kLowerGap = 6;

TextureWriterImage BelowGap(const TextureWriterImage& frame)
{
    TextureWriterImage image = SolidImage(frame.width, frame.height + kLowerGap, 0x00000000u);
    std::copy(frame.bgra.begin(), frame.bgra.end(),
              image.bgra.begin() + static_cast<ptrdiff_t>(kLowerGap) * frame.width * 4);
    return image;
}

// The chat list's scroll bar: a dark groove, and a rounded light slider on it.
TextureWriterImage ChatBar()
{
    Canvas canvas(16, 64, 0xA0101820u);
    canvas.VerticalGradient(5, 0, 11, 64, 0xFF202C38u, 0xFF2A3A4Au);
    canvas.Frame(0, 0, 16, 64, 1, 0xFF3AA8D8u);
    return canvas.image;
}

TextureWriterImage ChatSlider()
{
    Canvas canvas(16, 32, 0x00000000u);
    canvas.VerticalGradient(2, 1, 14, 31, 0xFFBFE6F8u, 0xFF3AA8D8u);
    canvas.Fill(3, 0, 13, 1, 0xFFBFE6F8u);
    canvas.Fill(3, 31, 13, 32, 0xFF3AA8D8u);
    return canvas.image;
}

} // namespace

void AddSelectScreenSamples(SampleDataSet& set)
{
    const TextureWriterOptions plain;
    set.packedFiles["Menu/MS_background.dct"] = MakeTextureFile(Background(), plain);
    // The upper frame holds the profile and the garage, the lower ones the ratings, the toggle
    // and the start button.
    set.packedFiles["Menu/MS_Main3.dct"] = MakeTextureFile(Frame(460, 400, 0xFFE89A2Cu, 0x60101828u), plain);
    set.packedFiles["Menu/MS_Main1.dct"] =
        MakeTextureFile(BelowGap(Frame(170, 110, 0xFFE89A2Cu, 0x60101828u)), plain);
    set.packedFiles["Menu/MS_Main2.dct"] = MakeTextureFile(BelowGap(Frame(460, 2, 0xFFE89A2Cu, 0xFFE89A2Cu)), plain);
    set.packedFiles["Menu/MS_Main4.dct"] = MakeTextureFile(BelowGap(Frame(2, 110, 0xFFE89A2Cu, 0xFFE89A2Cu)), plain);

    // The lobby's upper frame and the line under it run the section's whole width, to the
    // screen's right edge: the page switch ("<<", 50 wide at the section's right end) stands
    // inside the frame rather than beside it.
    set.packedFiles["Menu/MS_Main3.kxt"] = MakeTextureFile(LobbyFrame(kLobbySectionWidth, 400), plain);
    set.packedFiles["Menu/MS_Main1.kxt"] = MakeTextureFile(BelowGap(LobbyFrame(170, 110)), plain);
    set.packedFiles["Menu/MS_Main2.kxt"] = MakeTextureFile(BelowGap(LobbyFrame(kLobbySectionWidth, 2)), plain);
    set.packedFiles["Menu/MS_Main4.kxt"] = MakeTextureFile(BelowGap(LobbyFrame(2, 110)), plain);
    set.packedFiles["Menu/chatbar_basic.kxt"] = MakeTextureFile(ChatBar(), plain);
    set.packedFiles["Menu/chatslider_basic.kxt"] = MakeTextureFile(ChatSlider(), plain);
}

void AddSelectScreenTexts(std::vector<LanguageEntry>& entries)
{
    static const std::pair<int32_t, const char*> kTexts[] = {
        {50002, "<"},
        {50003, ">"},
        {50006, "Start"},
        {50013, "Automatic"},
        {50014, "Manual"},
        {50015, "gearbox"},
        {50050, "Profile"},
        {50051, "Money: $%d"},
        {50052, "Rep:"},
        {50053, "Won: %d"},
        {50054, "Lost: %d"},
        // The ratings stay inside their 170-pixel frame.
        {50060, "0-100: %.1f s"},
        {50061, "0-160: %.1f s"},
        {50062, "Top: %.0f km/h"},
        {50063, "%d kg"},
        {50064, "Class %d"},
        // "Rep: <rank> (<respect>)" fits before the won and lost counts beside it.
        {50210, "Nobody (%d)"},
        {50211, "Crawler (%d)"},
        {50212, "Corner kid (%d)"},
        {50213, "Runner (%d)"},
        {50214, "Rider (%d)"},
        {50215, "Known face (%d)"},
        {50216, "Road boss (%d)"},
        {50217, "Legend (%d)"},
        {50218, "Kerb king (%d)"},
        {50219, "Royalty (%d)"},
        {50300, "Name"},
    };
    for (const auto& [key, text] : kTexts)
        entries.push_back({key, kxString(text)});
}

} // namespace datamaker
