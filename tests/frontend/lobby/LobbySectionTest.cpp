// The lobby section of the select screen headless: every text and picture it asks for is in the
// sample data, and a participant's select screen takes the host's profile (what the contacts
// offer and what the section's profile shows) from the host's session record.
#include "frontend/lobby/NewCarMPSection.h"

#include "engine/files/FileSource.h"
#include "engine/files/Language.h"
#include "engine/files/ResourceFactory.h"
#include "frontend/select/NewSelectMenu.h"
#include "render/Texture.h"
#include "tests/frontend/FrontEndTestSupport.h"
#include "tests/frontend/lobby/LobbySessionSupport.h"
#include "tests/support/NullDevices.h"
#include "tools/datamaker/SampleData.h"
#include "world/game/GameScreen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

namespace
{
// The fixture aims the shared front-end devices and the B15 text style at its own null devices, so
// a section renders without a display and `overlay` keeps the texts it drew. The tests then
// compare those texts as strings.
class LobbySectionTest : public FrontEndTest
{
protected:
    LobbySectionTest()
    {
        kxFrontEndDevices& devices = GetFrontEndDevices();
        devices.input = &input;
        devices.overlay = &overlay;
        devices.font = &font;
        // TextStyleB15 outlives the fixture, so its old value is kept and put back by the
        // destructor; otherwise it would go on pointing at the destroyed `font` member.
        m_fontBefore = TextStyleB15;
        TextStyleB15 = &font;
        InstallLobbySection();
        RegisterLobbyNetMessages();
    }
    ~LobbySectionTest() override { TextStyleB15 = m_fontBefore; }

    // A select screen of a network game with its lobby section, host's or participant's.
    static std::unique_ptr<kxNewSelectMenu> LobbyScreen(bool host)
    {
        // The player mode and the host role are set before CreateSection, so the section is
        // created on a screen that already knows which kind it is.
        auto screen = std::make_unique<kxNewSelectMenu>(true);
        screen->SetSinglePlayer(false);
        screen->SetHost(host);
        screen->CreateSection();
        return screen;
    }
    static kxNewCarMPSection& Section(kxNewSelectMenu& screen)
    {
        // Precondition: the screen's section is a kxNewCarMPSection, as on the screens LobbyScreen
        // makes; for another type the cast gives null, which must not be dereferenced.
        return *dynamic_cast<kxNewCarMPSection*>(screen.GetSection());
    }
    // The texts the section drew on its last render.
    std::vector<std::string> Drawn() const
    {
        // The overlay's list is emptied by the callers, not here: a test clears `overlay.texts`
        // before the renders it wants to look at. UTF-8 lets the lines be compared with plain
        // literals.
        std::vector<std::string> lines;
        for (const kxNullOverlay::Text& text : overlay.texts)
            lines.push_back(kxString(text.text.c_str()).ToUtf8());
        return lines;
    }

    kxNullInput input;
    kxNullOverlay overlay;
    kxNullFont font{8.0f, 12};

private:
    kxFont* m_fontBefore = nullptr;
};

// Writes the generated sample files into the test's folder, loads the language table from there
// and renders both pages in either role. A missing text shows up as "Undefined key" on the overlay
// or as a line in the log, a missing picture as a null or nameless texture.
TEST_F(LobbySectionTest, EveryTextAndPictureItAsksForIsInTheSampleData)
{
    datamaker::SampleDataSet set;
    datamaker::AddLanguageSamples(set);
    datamaker::AddSelectScreenSamples(set);
    for (const auto& [path, bytes] : set.looseFiles)
        folder.Write(path, bytes);
    // Packed files are written out as loose ones too, so a lookup finds them in the folder without
    // an archive.
    for (const auto& [path, bytes] : set.packedFiles)
        folder.Write(path, bytes);
    // Texts already in the table are dropped first; one left over could hide a key that the sample
    // language file lacks.
    texts.clear();
    ReadLanguageTable(kxString("Misc\\English.KXL"), &texts);
    ResourceFactory& textures = GetTextureFactory();
    // The texture factory is shared, so its search folders are saved here and restored at the end
    // of the test.
    const std::vector<kxString> foldersBefore = textures.searchFolders;
    textures.searchFolders = {u"Menu"};

    kxLogCapture log;
    for (bool host : {true, false})
    {
        SCOPED_TRACE(host ? "host" : "participant");
        std::unique_ptr<kxNewSelectMenu> screen = LobbyScreen(host);
        kxNewCarMPSection& section = Section(*screen);
        section.ApplyClientLayout();
        // Both pages drawn, the setup page with the profile.
        kxGuiFocusStack focus{screen.get()};
        overlay.texts.clear();
        // Two switches bring up both pages whichever one was shown first. The texts are cleared
        // once, before the loop, so Drawn() covers the two renders together.
        for (int page = 0; page < 2; ++page)
        {
            section.SwitchPage();
            section.Render({&focus, 0.02f});
        }
        for (const std::string& line : Drawn())
            EXPECT_EQ(line.find("Undefined key"), std::string::npos) << line;
        EXPECT_FALSE(Drawn().empty());

        for (const kxGuiImage& frame : section.frames)
        {
            ASSERT_NE(frame.look.GetTexture(), nullptr);
            // A texture that is merely not null is not enough; the name is what shows that it came
            // from a picture file.
            EXPECT_FALSE(frame.look.GetTexture()->GetName().IsEmpty()) << "a picture of the sample data";
            EXPECT_GT(frame.GetWidth(), 0.0f);
        }
        for (const kxGuiVisual* bar : {&section.chatList.track.normal, &section.chatList.thumb.normal})
        {
            ASSERT_NE(bar->GetTexture(), nullptr);
            EXPECT_FALSE(bar->GetTexture()->GetName().IsEmpty());
        }
    }
    // The log covers both roles, and also catches a key that was looked up but never drawn.
    for (const kxString& line : log.lines)
        EXPECT_EQ(line.ToUtf8().find("is not in language"), std::string::npos) << line.ToUtf8();
    textures.searchFolders = foldersBefore;
}

// The host's values travel in its session record, filled by TestSession::FillHostRecord, and must
// come out in the participant's profile, in its contact choice and on its setup page.
TEST_F(LobbySectionTest, AParticipantShowsTheHostsProfileAndChoice)
{
    texts[50051] = "Money: $%d";
    texts[50052] = "Respect:";
    // Only the rank text at offset 3 gets this wording, so the line expected below also proves
    // that a respect of 950 picks that rank: "Respect:" and "Street runner (950)" joined by a
    // blank.
    texts[kxSelectSection::kRankText + 3] = "Street runner (%d)";
    lobbytest::SessionGroup group;
    // These are set before the participant joins, and 4321 differs from the session's default of
    // 500, so seeing it on the other side means that this host's record has arrived.
    group.host.money = 4321;
    group.host.respect = 950;
    group.host.homies = 3;
    group.host.missionsWon = 2;
    group.host.contact = 2;
    group.host.mission = 0;

    std::unique_ptr<kxNewSelectMenu> screen = LobbyScreen(false);
    kxNewCarMPSection& section = Section(*screen);
    section.Attach(JoinLobbyHost(u"127.0.0.1", group.port), false);
    section.ApplyClientLayout();
    // PumpUntil steps only the group's own sessions. The section's session is not one of them, so
    // the condition updates it on each pass before looking at the profile.
    ASSERT_TRUE(group.PumpUntil([&] {
        section.GetSession().Update(0.001f);
        return screen->GetProfile().money == 4321;
    }));

    const kxContactProfile& profile = screen->GetProfile();
    EXPECT_EQ(profile.respect, 950);
    EXPECT_EQ(profile.homies, 3);
    EXPECT_EQ(profile.missionsWon, 2);
    EXPECT_EQ(screen->GetContacts().GetCurrentContact(), 2) << "the host's contact, open by the host's homies";
    // The screen's own frames keep the host's values on a participant.
    kxGuiFocusStack focus{screen.get()};
    // One frame of the screen's own work must not replace the received profile with one worked out
    // locally.
    screen->Animate({&focus, 0.02f});
    EXPECT_EQ(screen->GetProfile().money, 4321);

    // The setup page shows them.
    if (!section.IsSetupPageShown())
        section.SwitchPage();
    overlay.texts.clear();
    section.Render({&focus, 0.02f});
    const std::vector<std::string> drawn = Drawn();
    EXPECT_NE(std::find(drawn.begin(), drawn.end(), "Money: $4321"), drawn.end());
    EXPECT_NE(std::find(drawn.begin(), drawn.end(), "Respect: Street runner (950)"), drawn.end());
    section.Leave();
}

// A player floods the session with chat lines or renames: the host relays a few of them and
// drops the flooder, and a participant's lobby still shows the others' chat.
TEST_F(LobbySectionTest, AFloodingPlayerGetsAFewLinesThroughAndTheChatStaysReadable)
{
    texts[kxLobbySession::kJoinTextKey] = "%s joined";
    // A rename reaches the chat through this text, for example "spam 4 is now spam 5", so the
    // search for "spam" below counts relayed renames as well as relayed chat lines.
    texts[kxLobbySession::kRenameTextKey] = "%s is now %s";
    const struct
    {
        const char* what;
        bool renames;
        int count;
    } floods[] = {{"chat lines", false, 10000}, {"renames", true, 2000}};
    // Each kind of flood gets a group and a screen of its own, so the dropped player and the
    // used-up relay allowance of the first do not affect the second.
    for (const auto& flood : floods)
    {
        SCOPED_TRACE(flood.what);
        lobbytest::SessionGroup group;
        std::unique_ptr<kxNewSelectMenu> screen = LobbyScreen(false);
        kxNewCarMPSection& section = Section(*screen);
        section.Attach(JoinLobbyHost(u"127.0.0.1", group.port), false);
        section.ApplyClientLayout();
        lobbytest::TestSession& flooder = group.Join(u"Flo");
        // Wraps the group's pump because the section's session lies outside the group and would
        // otherwise receive nothing.
        const auto pumpUntil = [&](const std::function<bool()>& done) {
            return group.PumpUntil([&] {
                section.GetSession().Update(0.001f);
                return done();
            });
        };
        // The three are the host Hana, the section's own player and Flo. Both sides must list them
        // before the flood, so that a roster of two afterwards can only mean that someone was
        // dropped.
        ASSERT_TRUE(pumpUntil([&] { return group.host.Names().size() == 3 && section.GetSession().Roster().size() == 3; }));

        // Nothing is stepped between the lines, so the host meets the flood as one backlog instead
        // of a trickle.
        for (int i = 0; i < flood.count; ++i)
        {
            const kxString text(("spam " + std::to_string(i)).c_str());
            if (flood.renames)
                flooder.SetOwnPlayer(text, 22, 1, false);
            else
                flooder.SendChat(text);
        }
        EXPECT_TRUE(pumpUntil([&] { return group.host.Roster().size() == 2 && section.GetSession().Roster().size() == 2; }))
            << "the flooder is dropped";
        ASSERT_TRUE(group.host.SendChat(u"still readable"));
        // The host's line has to be the last one in the section, which shows that chat still gets
        // through after the flood.
        ASSERT_TRUE(pumpUntil([&] {
            const std::vector<kxString> lines = section.GetChatLines();
            return !lines.empty() && lines.back() == kxString("Hana: still readable");
        }));

        int floodLines = 0;
        for (const kxString& line : section.GetChatLines())
            floodLines += line.ToUtf8().find("spam") != std::string::npos ? 1 : 0;
        // The lower bound shows that the first lines are relayed and not simply swallowed; the
        // upper one that no more than the burst allowance passes out of 10000 lines or 2000
        // renames.
        EXPECT_GT(floodLines, 0);
        EXPECT_LE(floodLines, static_cast<int>(kxLobbySession::kRelayBurst)) << "relayed of " << flood.count;
        // What the player sees: the host's line in the chat list.
        kxGuiFocusStack focus{screen.get()};
        if (section.IsSetupPageShown())
            section.SwitchPage(); // the players page, with the chat
        // 30 frames of 0.1 s make 3 s of animation, enough for the panel to arrive before its
        // texts are read.
        for (int frame = 0; frame < 30; ++frame)
            section.Animate({&focus, 0.1f}); // the panel slides in
        overlay.texts.clear();
        section.Render({&focus, 0.02f});
        const std::vector<std::string> drawn = Drawn();
        EXPECT_NE(std::find(drawn.begin(), drawn.end(), "Hana: still readable"), drawn.end())
            << testing::PrintToString(drawn);
        section.Leave();
    }
}

} // namespace
