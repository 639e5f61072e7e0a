/*
 * Plays one looping track at a time and decides each tick how it is heard. Two members carry the
 * state: m_channel says that a sound exists, and playing says that it should go on. OnTrigger sets
 * both, a reset clears playing, and OnUpdate then fades the channel that remains until it can be
 * released. While playing, the node that sent the trigger is asked for its subjects to find the
 * place of the sound.
 */
#include "script/presentation/PlayMusic.h"

#include "engine/Engine.h"
#include "engine/scene/Scene.h"
#include "engine/files/Stream.h"
#include "engine/scene/FrameMessages.h"
#include "engine/sound/SoundChannel.h"
#include "engine/sound/SoundDevice.h"
#include "script/MissionHost.h"
#include "script/SerializeLoad.h"
#include "script/SerializeSave.h"
#include "vehicles/Player.h"
#include "world/EntityQueries.h"
#include "world/game/GameScreen.h"
#include "world/game/ScriptGame.h"

namespace
{
// The entity the local player is in at the moment: the car while in it, else the character.
int32_t LocalPlayerBody()
{
    kxGameScreen* screen = kxGameScreen::Get();
    kxScriptGame* game = screen ? screen->GetCurrentGame() : nullptr;
    auto* player = game ? dynamic_cast<kxPlayer*>(game->GetPlayer()) : nullptr;
    // The result is 0 when there is no screen, game or player of the expected type.
    if (!player)
        return 0;
    return player->IsInCar() ? player->GetCarId() : player->GetCharacterId();
}
} // namespace

kxPlayMusic::~kxPlayMusic()
{
    ReleaseChannel();
}

void kxPlayMusic::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    map.On<&ThisClass::OnUpdate>(kxUpdate_Type());
    map.On<&ThisClass::OnTriggerReset>(kxTriggerReset_Type());
    map.On<&ThisClass::OnTrigger>(kxTriggerMessage_Type());
    map.On(kxSerializeLoad_Type(),
           [](ThisClass& self, void* reader) { self.Load(*static_cast<kxSerializeLoad*>(reader)); });
    map.On(kxSerializeSave_Type(),
           [](ThisClass& self, void* writer) { self.Save(*static_cast<kxSerializeSave*>(writer)); });
}

void kxPlayMusic::ReleaseChannel()
{
    if (!m_channel)
        return;
    kxSoundChannel* channel = m_channel;
    // The member is cleared before the device takes the channel back, so it does not point at a
    // released channel, and a second call does nothing.
    m_channel = nullptr;
    channel->GetDevice()->ReleaseChannel(channel);
}

void kxPlayMusic::OnTrigger(const int32_t& senderId)
{
    if (!IsEnabledFlag())
        return;
    ReplicateTrigger(GetId(), senderId);
    kxGameScreen* screen = kxGameScreen::Get();
    kxAudio* audio = screen ? screen->GetEngine().GetAudio() : nullptr;
    // If no channel can be made, playing stays 0 and a later trigger tries again. A trigger while
    // the track plays leaves followNode as it was.
    if (!playing && audio)
    {
        ReleaseChannel(); // the track still fading out
        m_channel = audio->CreateSound(trackName, false, true, false);
        if (m_channel)
        {
            if (kxVolumeGroup* music = GetMissionHost().GetMusicGroup())
                music->AddChild(m_channel);
            followNode = senderId;
            m_channel->Play(true);
            playing = 1;
        }
    }
    FireOwnLinks(0);
}

bool kxPlayMusic::FindFollowedPlace(kxVector3& place)
{
    std::vector<int32_t> subjects;
    GetTriggerTargets(GetScene(), followNode, subjects, 0);
    // The last subject in the list is the one followed. When that is the player's own body, the
    // music would sit on the listener, so it is played flat instead.
    if (subjects.empty() || subjects.back() == LocalPlayerBody())
        return false;
    kxOrientation pose;
    if (!SendOrientation(GetScene(), subjects.back(), pose))
        return false;
    place = pose.position;
    return true;
}

void kxPlayMusic::OnUpdate(const float& tick)
{
    if (!m_channel)
        return;
    if (playing)
    {
        // The choice is made anew each tick, so the track changes over when the local player gets
        // into or out of the followed car.
        kxVector3 place;
        if (FindFollowedPlace(place))
        {
            m_channel->Make3D();
            m_channel->SetVolume(volume * kFollowVolume);
            m_channel->SetRange(kInnerRange, kOuterRange);
            m_channel->SetPosition(place);
        }
        else
        {
            m_channel->Make2D();
            m_channel->SetVolume(volume);
        }
        return;
    }
    // The step is a share of the set volume, not of what is left, so the fade is linear. With
    // volume 0.8 and a tick of 0.1 s, each update takes off 0.08. A volume of 0 releases the
    // channel at the first update.
    const float faded = m_channel->GetVolume() - volume * tick;
    if (faded <= 0.0f)
        ReleaseChannel();
    else
        m_channel->SetVolume(faded);
}

void kxPlayMusic::OnTriggerReset()
{
    // The channel is kept here so that OnUpdate has something to fade.
    playing = 0;
    if (immediateStop)
        ReleaseChannel();
}

void kxPlayMusic::OnTriggerDestroy()
{
    // This clears the flag; the destructor is where the channel is given back.
    playing = 0;
    kxTrigger::OnTriggerDestroy();
}

void kxPlayMusic::Save(kxSerializeSave& writer)
{
    // The playing state and the followed node are not stored. Load must read the name and the
    // volume in this order before the base class's data.
    writer.WriteString(trackName);
    writer.GetStream().WriteFloat(volume);
    kxTrigger::Save(writer);
}

void kxPlayMusic::Load(kxSerializeLoad& reader)
{
    reader.ReadString(trackName);
    volume = reader.GetStream().ReadFloat();
    kxTrigger::Load(reader);
}
