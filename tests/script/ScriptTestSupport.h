// Fixtures of the script tests: a node that writes what happens to it into a journal, a node
// that answers the delay probe, a stand-in for the screen-image node, a recording mission host,
// and the byte helpers for hand-made script files.
#pragma once

#include "engine/core/Format.h"
#include "engine/core/Log.h"
#include "engine/files/Stream.h"
#include "engine/scene/FrameMessages.h"
#include "engine/scene/Scene.h"
#include "script/MissionHost.h"
#include "script/NodeFactory.h"
#include "script/SerializeLoad.h"
#include "script/SerializeSave.h"
#include "script/Trigger.h"
#include "tests/support/SceneFixtures.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

// Writes "<label>" for each kxTriggerMessage and "<label> deleted" when it goes; answers
// kxGetTriggerTarget with its subjects; saves its label before the base fields.
class RecordingNode : public kxTrigger
{
    KX_ENTITY_CLASS(RecordingNode, kxTrigger)
public:
    RecordingNode() = default;
    RecordingNode(Journal* journal, kxString label) : journal(journal), label(std::move(label)) {}
    ~RecordingNode() override
    {
        if (journal)
            journal->push_back(label.ToNarrow() + " deleted");
    }

    virtual void OnTrigger(const int32_t& senderId)
    {
        senders.push_back(senderId);
        if (journal)
            journal->push_back(label.ToNarrow());
        if (onTrigger)
            onTrigger(*this);
        else
            FireOwnLinks(0);
    }
    virtual void OnGetTargets(void* list)
    {
        auto& ids = *static_cast<std::vector<int32_t>*>(list);
        ids.insert(ids.end(), subjects.begin(), subjects.end());
    }
    void Save(kxSerializeSave& writer) override
    {
        writer.WriteString(label);
        kxTrigger::Save(writer);
    }
    void Load(kxSerializeLoad& reader) override
    {
        reader.ReadString(label);
        kxTrigger::Load(reader);
    }

    Journal* journal = nullptr;
    kxString label;
    std::vector<int32_t> senders;
    std::vector<int32_t> subjects;
    // Runs in place of firing the node's own links.
    std::function<void(RecordingNode&)> onTrigger;

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
    {
        map.On<&ThisClass::OnTrigger>(kxTriggerMessage_Type());
        map.On<&ThisClass::OnGetTargets>(kxGetTriggerTarget_Type());
        map.On(kxSerializeLoad_Type(),
               [](ThisClass& self, void* reader) { self.Load(*static_cast<kxSerializeLoad*>(reader)); });
        map.On(kxSerializeSave_Type(),
               [](ThisClass& self, void* writer) { self.Save(*static_cast<kxSerializeSave*>(writer)); });
    }
};

// Answers the delay probe, so it runs in the second pass.
class DelayingNode : public RecordingNode
{
    KX_ENTITY_CLASS(DelayingNode, RecordingNode)
public:
    using RecordingNode::RecordingNode;

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map) { map.On<&EmptyMethod>(kxTriggerDelay_Type()); }
};

// Says it is a screen image, which is all the mission node asks of one.
class ScreenImageStandIn : public RecordingNode
{
public:
    using RecordingNode::RecordingNode;
    int32_t GetTypeId() const override { return HashTypeName("kxScreenImage"); }
};

class RecordingMissionHost : public kxHeadlessMissionHost
{
public:
    kxServerScene* GetNetServerScene() override { return serverScene; }
    bool HasNetClient() override { return hasClient; }
    kxScene* GetNetClientScene() override { return clientScene; }
    kxScene* GetGameScene() override { return gameScene; }
    void SetPlayOnce(uint8_t value) override { playOnce.push_back(value); }
    void SetPauseAtStart(bool pause) override { pauseAtStart = pause; }
    void AddPauseImage(int32_t id) override { pauseImages.push_back(id); }
    float GetDimValue() override { return dim; }
    void FillScreen(const kxColour& colour) override { fills.push_back(colour); }
    void MarkMissionPlayed(const kxString& path) override { played.push_back(path); }
    kxPhysicsWorld* GetPhysicsWorld() override { return physics; }
    int32_t GetLocalPlayerCarId() override { return localCarId; }
    bool IsHudVisible() override { return hudVisible; }
    bool IsMinimapShown() override { return hudVisible; }
    kxInput* GetInput() override { return input; }
    void PlaySound2D(const kxString& name) override { sounds.push_back(name.ToNarrow()); }
    kxString GetText(int32_t key) override { return FormatWide("text %d", key); }
    void DrawCentredMessage(const kxString& text, float) override
    {
        drawn.push_back(text.ToNarrow());
        centreMessages.push_back(text.ToNarrow());
    }
    void DrawRaceText(const kxString& text, int32_t style, float, float y, int32_t anchor, const kxColour&) override
    {
        drawn.push_back(text.ToNarrow());
        raceTexts.push_back({text.ToNarrow(), style, y, anchor});
    }
    void ShowFinishCamera() override { ++finishCameras; }
    void ShowCredits() override { ++creditsShown; }
    void FollowWithGameCamera(int32_t id) override { followed.push_back(id); }
    bool HasPanelAskedToContinue() override { return panelContinues; }
    void CloseHighScorePanel() override { ++panelsClosed; }
    bool OpenHighScorePanel(const kxString&) override
    {
        ++panelsOpened;
        return true;
    }
    kxString GetMissionName() override { return kxString("Race"); }
    void EnsureRecordTable(const kxString& mission) override { tables.push_back(mission.ToNarrow()); }
    bool HasRecords(const kxString&) override { return !raceTimes.empty() || !lapTimes.empty(); }
    kxRecordPlace AddRecordTime(const kxString&, bool lapList, const kxString& name, const kxString&,
                                float time) override
    {
        ++saves;
        return InsertRecordTime(lapList ? lapTimes : raceTimes, Record{name.ToNarrow(), time}, lapList ? 5u : 10u);
    }

    kxServerScene* serverScene = nullptr;
    bool hasClient = false;
    kxScene* clientScene = nullptr;
    kxScene* gameScene = nullptr;
    std::vector<uint8_t> playOnce;
    bool pauseAtStart = false;
    std::vector<int32_t> pauseImages;
    float dim = 0.0f;
    std::vector<kxColour> fills;
    std::vector<kxString> played;
    kxPhysicsWorld* physics = nullptr;
    int32_t localCarId = 0;
    bool hudVisible = true;
    kxInput* input = nullptr;
    std::vector<std::string> sounds;
    std::vector<std::string> drawn;
    std::vector<std::string> centreMessages;
    // Where a race text went: its top edge and height (the style) from its anchor.
    struct PlacedText
    {
        std::string text;
        int32_t style;
        float y;
        int32_t anchor;
    };
    std::vector<PlacedText> raceTexts;
    int finishCameras = 0;
    int creditsShown = 0;
    std::vector<int32_t> followed;
    bool panelContinues = false;
    int panelsOpened = 0;
    int panelsClosed = 0;
    int saves = 0;
    std::vector<std::string> tables;
    struct Record
    {
        std::string name;
        float time;
    };
    std::vector<Record> raceTimes;
    std::vector<Record> lapTimes;
};

// The recording host is the mission host while it lives.
class ScopedMissionHost : public RecordingMissionHost
{
public:
    ScopedMissionHost() { SetMissionHost(this); }
    ~ScopedMissionHost() override { SetMissionHost(nullptr); }
};

// A scene that deletes whatever it still holds at its end (the nodes a reader made).
class OwningScene : public CountingScene
{
public:
    OwningScene() : CountingScene(1000) {}
    ~OwningScene() override
    {
        while (!GetEntities().empty())
            DeleteEntity(GetEntities().begin()->second);
    }
};

// Deletes the nodes a test read into the scene (those not there before), which no graph owns.
class ReadNodes
{
public:
    explicit ReadNodes(kxScene& scene) : m_scene(scene)
    {
        for (const auto& [id, entity] : scene.GetEntities())
            m_before.push_back(id);
    }
    ~ReadNodes()
    {
        std::vector<kxEntity*> read;
        for (const auto& [id, entity] : m_scene.GetEntities())
            if (dynamic_cast<kxTrigger*>(entity) && std::find(m_before.begin(), m_before.end(), id) == m_before.end())
                read.push_back(entity);
        for (kxEntity* node : read)
            m_scene.DeleteEntity(node);
    }

private:
    kxScene& m_scene;
    std::vector<int32_t> m_before;
};

// Sends the node a kxTriggerMessage from `sender`; answers what its handler returned.
inline int32_t Trigger(kxEntity& node, int32_t sender = 7)
{
    return node.HandleMessage(kxTriggerMessage_TypeId, &sender, int32_t(sizeof sender), 0);
}

// The subjects the node answers kxGetTriggerTarget with.
inline std::vector<int32_t> Subjects(kxEntity& node)
{
    std::vector<int32_t> subjects;
    node.HandleMessage(kxGetTriggerTarget_TypeId, &subjects, int32_t(sizeof subjects), 0);
    return subjects;
}

// One update of `step` game seconds, as the scene sends it.
inline void Update(kxEntity& node, float step)
{
    node.HandleMessage(kxUpdate_Type().id, &step, int32_t(sizeof step), 0);
}

// A reader on the scene that knows the test nodes and the game's node table.
inline void SetUpTestReader(kxSerializeLoad& reader, kxScene& scene)
{
    static const kxNodeFactoryOf<RecordingNode> recording;
    static const kxNodeFactoryOf<DelayingNode> delaying;
    SetUpScriptReader(reader, &scene);
    reader.RegisterFactory(recording);
    reader.RegisterFactory(delaying);
}

// Reads bytes as a script file named "Test.kxScript"; the answer of ReadStream.
inline bool ReadScriptBytes(kxScene& scene, const std::vector<uint8_t>& bytes, std::vector<int32_t>& roots,
                            uint8_t fullGraph = 1)
{
    kxMemoryStream stream(kxString("Test.kxScript"), bytes);
    kxSerializeLoad reader;
    SetUpTestReader(reader, scene);
    return reader.ReadStream(stream, roots, fullGraph);
}

// Little-endian bytes of int32 values.
inline std::vector<uint8_t> Int32Bytes(std::initializer_list<int32_t> values)
{
    std::vector<uint8_t> bytes;
    for (int32_t v : values)
    {
        const uint32_t u = static_cast<uint32_t>(v);
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<uint8_t>(u >> (8 * i)));
    }
    return bytes;
}

inline void Append(std::vector<uint8_t>& to, const std::vector<uint8_t>& bytes)
{
    to.insert(to.end(), bytes.begin(), bytes.end());
}

// The 19-byte file header and root count.
inline std::vector<uint8_t> ScriptHeader(int32_t dataVersion, int32_t rootCount, int32_t format = 5)
{
    std::vector<uint8_t> bytes = {'K', 'X', '2'};
    Append(bytes, Int32Bytes({0, format, dataVersion, rootCount}));
    return bytes;
}
