#include "tools/datamaker/ContactSamples.h"

#include "tools/datamaker/Canvas.h"
#include "tools/datamaker/LanguageWriter.h"
#include "tools/datamaker/SampleData.h"

#include <string>

namespace datamaker
{
namespace
{

// The page is drawn at the list's slide position: the title at the top right, the mission list
// at (10, 80) 230 x 150, the briefing from y = 240 and the needs down to the buttons at 465. The
// contact's portrait sits beside the needs, whose lines are short.
constexpr int32_t kPageWidth = 250;
constexpr int32_t kPageHeight = 500;

struct ContactLook
{
    const char* name;
    uint32_t colour; // the contact's own colour: jacket, frame
    uint32_t hair;
};

const ContactLook kContacts[kContactCount] = {
    {"Big Al", 0xFFC08020u, 0xFF302010u},    {"Rosa", 0xFFC02060u, 0xFF601010u},
    {"The Twins", 0xFF20A0C0u, 0xFFE0C060u}, {"Doc", 0xFF40A040u, 0xFFD0D0D0u},
    {"Mr. Kane", 0xFF6040C0u, 0xFF101010u},
};

void FillCircle(Canvas& canvas, int32_t cx, int32_t cy, int32_t radius, uint32_t argb)
{
    for (int32_t y = -radius; y <= radius; ++y)
        for (int32_t x = -radius; x <= radius; ++x)
            if (x * x + y * y <= radius * radius)
                canvas.Put(cx + x, cy + y, argb);
}

// A head and shoulders in the contact's colours (two heads for the twins).
void Portrait(Canvas& canvas, const ContactLook& look, int32_t x, int32_t y, int32_t size)
{
    canvas.VerticalGradient(x, y, x + size, y + size, 0xFF384060u, 0xFF181C28u);
    const int32_t heads = std::string(look.name) == "The Twins" ? 2 : 1;
    for (int32_t h = 0; h < heads; ++h)
    {
        const int32_t cx = x + size * (2 * h + 1) / (2 * heads);
        const int32_t radius = size / (5 * heads) + 4;
        canvas.Fill(cx - 2 * radius, y + size - radius * 2, cx + 2 * radius, y + size, look.colour);
        FillCircle(canvas, cx, y + size - radius * 3, radius, 0xFFE0B090u);
        canvas.Fill(cx - radius, y + size - radius * 4 - 1, cx + radius + 1, y + size - radius * 3 - radius / 2,
                    look.hair);
    }
    canvas.Frame(x, y, x + size, y + size, 2, look.colour);
}

Canvas ContactPage(int32_t contact)
{
    const ContactLook& look = kContacts[contact];
    Canvas canvas(kPageWidth, kPageHeight, 0x00000000u);
    canvas.VerticalGradient(0, 0, kPageWidth, kPageHeight, 0xD0181C30u, 0xD0301828u);
    canvas.Frame(0, 0, kPageWidth, kPageHeight, 3, look.colour);
    // The mission list's well and the briefing's.
    canvas.Fill(8, 78, 242, 232, 0x80000000u);
    canvas.Frame(8, 78, 242, 232, 1, look.colour);
    canvas.Fill(8, 236, 242, 460, 0x60000000u);
    Portrait(canvas, look, 176, 388, 64);
    // The page number sits between the page's "< Back" and "Next >" buttons, clear of both.
    canvas.CentredText(std::to_string(contact + 1), kPageHeight - 24, 2, look.colour);
    return canvas;
}

// The mission list's highlight: white, brighter in the middle, half see-through.
Canvas SelectionBar()
{
    Canvas canvas(64, 16, 0x00000000u);
    canvas.VerticalGradient(0, 0, 64, 8, 0x40FFFFFFu, 0xA0FFE0A0u);
    canvas.VerticalGradient(0, 8, 64, 16, 0xA0FFE0A0u, 0x40FFFFFFu);
    return canvas;
}

} // namespace

void AddContactTexts(std::vector<LanguageEntry>& entries)
{
    static const std::pair<int32_t, const char*> kPageTexts[] = {
        {50004, "< Back"},
        {50005, "Next >"},
        {50010, "Contact:"},
        {50011, "Open jobs: %d"},
        {50012, "The job"},
        {50040, "You need"},
        {50041, "No money down"},
        {50042, "$%d down"},
        {50044, "You did this job already. You can race it again, but it pays nothing."},
        {50045, "Win one more job first"},
        {50046, "Win %d more jobs first"},
        {50200, "Respect enough"},
        {50201, "A little more respect"},
        {50202, "More respect"},
        {50203, "Much more respect"},
        {50204, "Nobody knows you yet"},
        {kPrologueTitleText, "New in town"},
        {kPrologueWelcomeText, "Big Al's garage is at the end of this street. Ride over there"},
        {kProloguePaidText, "Big Al: Not bad. Here is some cash to start with"},
        {kGameOverText, "You are broke. Game over: you start again from the beginning"},
        {kDeathmatchTitleText, "Demolition night"},
        {kDeathmatchDescriptionText,
         "Everybody on the four junctions, wrecks back in four seconds. Tab shows the score."},
    };
    for (const auto& [key, text] : kPageTexts)
        entries.push_back({key, kxString(text)});
    for (int32_t k = 0; k < kContactCount; ++k)
        entries.push_back({kContactNameText + k, kxString(kContacts[k].name)});
    for (const ContactMissionSample& mission : kContactMissions)
    {
        entries.push_back({MissionTitleKey(mission), kxString(mission.title)});
        entries.push_back({MissionDescriptionKey(mission), kxString(mission.description)});
    }
}

void AddContactSamples(SampleDataSet& set)
{
    const TextureWriterOptions plain;
    for (int32_t k = 0; k < kContactCount; ++k)
        set.packedFiles["Menu/MS_Contact_" + std::to_string(k + 1) + ".dct"] =
            MakeTextureFile(ContactPage(k).image, plain);
    set.packedFiles["Menu/listselected.dct"] = MakeTextureFile(SelectionBar().image, plain);
}

} // namespace datamaker
