// The menus' pictures: the carousel background with its picture window, one picture per menu
// entry, the option pages' and the credits' backgrounds (the credits written on it), the effect
// strip and the slider bar. Painted by code with a small block font, the same bytes every time.
#include "tools/datamaker/SampleData.h"

#include "tools/texturemaker/TextureWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace datamaker
{
namespace
{

// 5 x 7 block letters, one string of five '#'/'.' per row.
struct Glyph
{
    char character;
    // Text reads exactly seven rows of five characters, so a new glyph needs all of them at full
    // length.
    const char* rows[7];
};

// Capitals only: lower-case letters and the space have no entry, so texts for this font are
// written in upper case.
const Glyph kGlyphs[] = {
    {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'B', {"####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."}},
    {'C', {".####", "#....", "#....", "#....", "#....", "#....", ".####"}},
    {'D', {"####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."}},
    {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    {'F', {"#####", "#....", "#....", "####.", "#....", "#....", "#...."}},
    {'G', {".####", "#....", "#....", "#.###", "#...#", "#...#", ".###."}},
    {'H', {"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'I', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "#####"}},
    {'J', {"..###", "...#.", "...#.", "...#.", "#..#.", "#..#.", ".##.."}},
    {'K', {"#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"}},
    {'L', {"#....", "#....", "#....", "#....", "#....", "#....", "#####"}},
    {'M', {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"}},
    {'N', {"#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#", "#...#"}},
    {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'P', {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."}},
    {'Q', {".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"}},
    {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
    {'S', {".####", "#....", "#....", ".###.", "....#", "....#", "####."}},
    {'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
    {'U', {"#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'V', {"#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."}},
    {'W', {"#...#", "#...#", "#...#", "#.#.#", "#.#.#", "##.##", "#...#"}},
    {'X', {"#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"}},
    {'Y', {"#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."}},
    {'Z', {"#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"}},
    {'0', {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."}},
    {'1', {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'2', {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"}},
    {'3', {"####.", "....#", "....#", ".###.", "....#", "....#", "####."}},
    {'4', {"#...#", "#...#", "#...#", "#####", "....#", "....#", "....#"}},
    {'5', {"#####", "#....", "#....", "####.", "....#", "....#", "####."}},
    {'6', {".###.", "#....", "#....", "####.", "#...#", "#...#", ".###."}},
    {'7', {"#####", "....#", "...#.", "..#..", "..#..", "..#..", "..#.."}},
    {'8', {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."}},
    {'9', {".###.", "#...#", "#...#", ".####", "....#", "....#", ".###."}},
    {'-', {".....", ".....", ".....", "#####", ".....", ".....", "....."}},
    {'.', {".....", ".....", ".....", ".....", ".....", ".##..", ".##.."}},
    {':', {".....", ".##..", ".##..", ".....", ".##..", ".##..", "....."}},
    {'&', {".##..", "#..#.", ".##..", ".#...", "#.#.#", "#..#.", ".##.#"}},
};

// Null means the character has no picture, which Text turns into a gap.
const Glyph* FindGlyph(char character)
{
    for (const Glyph& glyph : kGlyphs)
        if (glyph.character == character)
            return &glyph;
    return nullptr;
}

// Every drawing method ends in Put, directly or through Fill, so clipping is done in one place.
// Pixels are replaced, not blended: the alpha of the last call is what the image keeps, and the
// order of the calls decides what is seen.
struct Canvas
{
    TextureWriterImage image;

    Canvas(int32_t width, int32_t height, uint32_t argb) : image(SolidImage(width, height, argb)) {}

    void Put(int32_t x, int32_t y, uint32_t argb)
    {
        // Shapes may reach over the edge; the part outside is dropped here, before the index is
        // formed.
        if (x < 0 || y < 0 || x >= image.width || y >= image.height)
            return;
        // Rows follow each other without padding, four bytes a pixel: x = 3, y = 2 in an 800 wide
        // image is byte (2 * 800 + 3) * 4 = 6412.
        uint8_t* pixel = &image.bgra[(static_cast<size_t>(y) * image.width + x) * 4];
        // Blue comes first, so 0xFFF2B630 is stored as 30 B6 F2 FF.
        pixel[0] = static_cast<uint8_t>(argb);
        pixel[1] = static_cast<uint8_t>(argb >> 8);
        pixel[2] = static_cast<uint8_t>(argb >> 16);
        pixel[3] = static_cast<uint8_t>(argb >> 24);
    }

    // The right and bottom edges are exclusive: y0 = 130 and y1 = 132 paint rows 130 and 131.
    // Equal or reversed edges paint nothing.
    void Fill(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t argb)
    {
        for (int32_t y = y0; y < y1; ++y)
            for (int32_t x = x0; x < x1; ++x)
                Put(x, y, argb);
    }

    // Rows blend from the top colour to the bottom one.
    void VerticalGradient(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t top, uint32_t bottom)
    {
        for (int32_t y = y0; y < y1; ++y)
        {
            // Dividing by the height less one makes the last row exactly the bottom colour. A
            // single row would divide by zero, so it takes the top colour.
            const float t = y1 - y0 > 1 ? static_cast<float>(y - y0) / static_cast<float>(y1 - y0 - 1) : 0.0f;
            uint32_t argb = 0;
            // Each byte, alpha included, is blended by itself: 0x14 to 0x3A at t = 0.5 gives 39.
            // As t stays within 0 to 1, no channel spills into its neighbour.
            for (int32_t shift = 0; shift < 32; shift += 8)
            {
                const float a = static_cast<float>((top >> shift) & 0xFF);
                const float b = static_cast<float>((bottom >> shift) & 0xFF);
                argb |= static_cast<uint32_t>(std::lround(a + (b - a) * t)) << shift;
            }
            for (int32_t x = x0; x < x1; ++x)
                Put(x, y, argb);
        }
    }

    // Block letters of scale x scale pixels from the top-left corner; returns the width.
    int32_t Text(const std::string& text, int32_t x, int32_t y, int32_t scale, uint32_t argb)
    {
        const int32_t start = x;
        for (char character : text)
        {
            // An unlisted character draws nothing but still advances x below, so words stay apart.
            if (const Glyph* glyph = FindGlyph(character))
                for (int32_t row = 0; row < 7; ++row)
                    for (int32_t column = 0; column < 5; ++column)
                        if (glyph->rows[row][column] == '#')
                            Fill(x + column * scale, y + row * scale, x + (column + 1) * scale,
                                 y + (row + 1) * scale, argb);
            // Five columns and one empty one.
            x += 6 * scale;
        }
        // This width counts the gap after the last letter: "RALLY" at scale 4 returns 120, while
        // TextWidth gives 116.
        return x - start;
    }

    static int32_t TextWidth(const std::string& text, int32_t scale)
    {
        // The last letter's gap is taken off so that centring goes by the visible letters.
        return static_cast<int32_t>(text.size()) * 6 * scale - scale;
    }

    void CentredText(const std::string& text, int32_t y, int32_t scale, uint32_t argb)
    {
        // "RALLY" at scale 4 on a 256 wide canvas starts at (256 - 116) / 2 = 70. An empty text
        // draws nothing, so its negative width has no effect.
        Text(text, (image.width - TextWidth(text, scale)) / 2, y, scale, argb);
    }

    // The border grows inwards from the given edges, and the middle is left as it was.
    void Frame(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t width, uint32_t argb)
    {
        Fill(x0, y0, x1, y0 + width, argb);
        Fill(x0, y1 - width, x1, y1, argb);
        Fill(x0, y0, x0 + width, y1, argb);
        Fill(x1 - width, y0, x1, y1, argb);
    }
};

// The carousel menus draw their pictures at (486, 175) under the background, which leaves this
// window clear.
constexpr int32_t kPictureX = 486;
constexpr int32_t kPictureY = 175;
// Shared by the window in the background and the canvas of each entry picture, so the two keep the
// same size.
constexpr int32_t kPictureSize = 256;

const uint32_t kTitleColour = 0xFFF2B630u;
const uint32_t kTextColour = 0xFFE8E8F0u;

void AddTitle(Canvas& canvas)
{
    // The dark copy, 4 pixels right and down, has to come first or it would cover the coloured
    // letters.
    canvas.Text("KERBSIDE RALLY", 42, 40, 6, 0xFF101018u);
    canvas.Text("KERBSIDE RALLY", 38, 36, 6, kTitleColour);
}

// The order matters: the stripes run across the full width, and the frame and the window are then
// painted over them.
Canvas MenuBackground()
{
    Canvas canvas(800, 600, 0xFF000000u);
    canvas.VerticalGradient(0, 0, 800, 600, 0xFF141B3Au, 0xFF3A1430u);
    // Streets running off to the horizon behind the captions.
    for (int32_t i = 0; i < 12; ++i)
        canvas.Fill(0, 130 + i * 40, 800, 132 + i * 40, 0xFF24305Au);
    AddTitle(canvas);
    // Drawn 8 pixels outside the window with a width of 8, so its inner edge meets the window at x
    // = 486 and no picture pixel is covered.
    canvas.Frame(kPictureX - 8, kPictureY - 8, kPictureX + kPictureSize + 8, kPictureY + kPictureSize + 8, 8,
                 0xFFF2B630u);
    // Writes alpha 0 over the gradient and the stripes, which works because Fill replaces pixels.
    canvas.Fill(kPictureX, kPictureY, kPictureX + kPictureSize, kPictureY + kPictureSize, 0x00000000u);
    canvas.Text("BUILD 457", 690, 580, 2, 0xFF8088A0u);
    return canvas;
}

// One picture per entry: a sky-to-street gradient of its own colours, a skyline, and its word.
Canvas EntryPicture(int32_t menu, int32_t entry, const std::string& word)
{
    static const uint32_t kSkies[][2] = {
        {0xFF2050A0u, 0xFFF09040u}, {0xFF103060u, 0xFF40A0E0u}, {0xFF401060u, 0xFFE04080u},
        {0xFF105040u, 0xFF60E0A0u}, {0xFF303030u, 0xFFC0C0C0u}, {0xFF500808u, 0xFFF06020u},
    };
    // The first menu's six entries take rows 0 to 5, the second menu's four take 3, 4, 5 and 0.
    const uint32_t* sky = kSkies[(menu * 3 + entry) % 6];
    Canvas canvas(kPictureSize, kPictureSize, 0xFF000000u);
    canvas.VerticalGradient(0, 0, kPictureSize, kPictureSize, sky[0], sky[1]);
    for (int32_t b = 0; b < 8; ++b)
    {
        // Varied by arithmetic instead of random numbers, so the picture is repeatable. Heights
        // are 40 to 129: b = 3, entry = 1, menu = 0 gives 40 + 134 % 90 = 84, a roof at y = 132.
        // The tallest roof is at 87, below the word, which ends at 50.
        const int32_t height = 40 + ((b * 37 + entry * 23 + menu * 11) % 90);
        // Each tower is 26 pixels wide in a slot of 32, and all stand on the street's edge at y =
        // 216.
        canvas.Fill(b * 32 + 2, kPictureSize - 40 - height, b * 32 + 28, kPictureSize - 40, 0xFF181820u);
        // Lit windows start 8 below the roof. With the roof at 132 they are at 140, 154, 168, 182
        // and 196; the limit of 208 keeps a window of 6 above the street.
        for (int32_t w = kPictureSize - 40 - height + 8; w < kPictureSize - 48; w += 14)
            canvas.Fill(b * 32 + 8, w, b * 32 + 14, w + 6, 0xFFF0D060u);
    }
    canvas.Fill(0, kPictureSize - 40, kPictureSize, kPictureSize, 0xFF303038u);
    canvas.Fill(0, kPictureSize - 22, kPictureSize, kPictureSize - 18, 0xFFE0E0E0u);
    // The shadow is only 2 pixels lower, since both copies are centred to the same x.
    canvas.CentredText(word, 24, 4, 0xFF101018u);
    canvas.CentredText(word, 22, 4, kTextColour);
    return canvas;
}

Canvas OptionsBackground()
{
    Canvas canvas(800, 600, 0xFF000000u);
    canvas.VerticalGradient(0, 0, 800, 600, 0xFF101830u, 0xFF281028u);
    AddTitle(canvas);
    // The pages' columns start at x = 135 and run from y = 106 (the Controls page's 19 rows).
    canvas.Fill(110, 96, 700, 560, 0xC0080C18u);
    // Same rectangle as the panel, so the border lies on the panel's own edge.
    canvas.Frame(110, 96, 700, 560, 3, 0xFFF2B630u);
    return canvas;
}

Canvas CreditsPicture()
{
    Canvas canvas(800, 600, 0xFF000000u);
    canvas.VerticalGradient(0, 0, 800, 600, 0xFF080810u, 0xFF202040u);
    canvas.CentredText("KERBSIDE RALLY", 60, 6, kTitleColour);
    static const char* const kLines[] = {
        "PROGRAMMING",      "THE KERBSIDE RALLY TEAM", "", "TOWN - CARS - MISSIONS", "GENERATED BY THE SAMPLE TOOLS", "",
        "FONT",             "DEJAVU SANS",             "", "THANKS",                 "EVERYONE WHO PLAYED THE DEMO",
    };
    // Eleven lines at steps of 30 put the last at y = 470, which leaves room for the prompt at
    // 540.
    int32_t y = 170;
    for (const char* line : kLines)
    {
        // Headings are found by their exact text, so renaming one in kLines means changing it here
        // too, or it loses the title colour.
        const bool heading = std::strcmp(line, "PROGRAMMING") == 0 || std::strcmp(line, "FONT") == 0 ||
                             std::strcmp(line, "THANKS") == 0 || std::strcmp(line, "TOWN - CARS - MISSIONS") == 0;
        canvas.CentredText(line, y, 3, heading ? kTitleColour : kTextColour);
        // Empty lines move down as well, which makes the space between the blocks.
        y += 30;
    }
    canvas.CentredText("PRESS ENTER", 540, 2, 0xFF8088A0u);
    return canvas;
}

// A soft vertical band of light that the carousels add over the screen.
Canvas EffectStrip()
{
    Canvas canvas(256, 600, 0x00000000u);
    for (int32_t x = 0; x < 256; ++x)
    {
        // Runs from -1 at the left edge through 0 at x = 128 to just under 1 at the right.
        const float d = (static_cast<float>(x) - 128.0f) / 128.0f;
        const float strength = std::max(0.0f, 1.0f - d * d);
        // A parabola with its peak of 70 in the middle: x = 64 has strength 0.75 and alpha 53, and
        // x = 0 has alpha 0.
        const uint32_t alpha = static_cast<uint32_t>(std::lround(strength * 70.0f));
        // The colour is the same everywhere; only the alpha changes, and only from column to
        // column.
        for (int32_t y = 0; y < 600; ++y)
            canvas.Put(x, y, (alpha << 24) | 0x8090FFu);
    }
    return canvas;
}

Canvas SliderBar()
{
    Canvas canvas(200, 14, 0x00000000u);
    for (int32_t x = 0; x < 200; ++x)
    {
        // Multiplied before dividing, or the integer division would give 0 for every column. Red
        // climbs from 64 at the left to 239 at x = 199.
        const uint32_t red = static_cast<uint32_t>(0x40 + x * 0xB0 / 200);
        // Rows 0, 1, 12 and 13 stay transparent as a margin above and below the bar.
        for (int32_t y = 2; y < 12; ++y)
            canvas.Put(x, y, 0xFF000000u | (red << 16) | 0x9020u);
    }
    return canvas;
}

} // namespace

void AddCarouselSamples(SampleDataSet& set)
{
    const TextureWriterOptions plain;
    set.packedFiles["Menu/Menu.KXT"] = MakeTextureFile(MenuBackground().image, plain);
    set.packedFiles["Menu/Options.KXT"] = MakeTextureFile(OptionsBackground().image, plain);
    set.packedFiles["Menu/Credits.KXT"] = MakeTextureFile(CreditsPicture().image, plain);
    set.packedFiles["Menu/MenuEffect.KXT"] = MakeTextureFile(EffectStrip().image, plain);
    set.packedFiles["Menu/Slider.KXT"] = MakeTextureFile(SliderBar().image, plain);
    // The second menu has four entries; its two empty words only fill the row and are not read.
    static const char* const kWords[2][6] = {
        {"RALLY", "RACE", "TOGETHER", "OPTIONS", "CREDITS", "BYE"},
        {"VIDEO", "AUDIO", "CONTROLS", "BACK", "", ""},
    };
    for (int32_t menu = 0; menu < 2; ++menu)
    {
        // Has to agree with the words above: a new entry needs its word and a higher count here.
        const int32_t entries = menu == 0 ? 6 : 4;
        for (int32_t entry = 0; entry < entries; ++entry)
        {
            // File names count from 1, the loops from 0: menu 1, entry 2 is
            // "Menu/menuimage_2_3.KXT", the CONTROLS picture.
            const std::string name =
                "Menu/menuimage_" + std::to_string(menu + 1) + "_" + std::to_string(entry + 1) + ".KXT";
            set.packedFiles[name] = MakeTextureFile(EntryPicture(menu, entry, kWords[menu][entry]).image, plain);
        }
    }
}

} // namespace datamaker
