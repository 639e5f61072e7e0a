/*
 * A trigger becomes either a one-shot sound or a looping channel owned by the node, as keepChannel
 * decides. For a looping one MayKeepOneMore has to agree first, and the started channel goes to
 * the end of m_kept. OnUpdate moves the newest channel, OnGetTriggerSound gives it away, and
 * OnTriggerDestroy drops those left. SoundPosition serves both the start and the following, so the
 * two use the same placing rule.
 */
#include "script/create/CreateSound.h"

#include "engine/core/Format.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/files/FileSource.h"
#include "engine/files/Stream.h"
#include "engine/scene/Scene.h"
#include "engine/sound/VolumeGroup.h"
#include "script/SerializeLoad.h"
#include "script/SerializeSave.h"
#include "world/EntityQueries.h"
#include "world/WorldScene.h"
#include "world/WorldServices.h"
#include "world/game/GameScreen.h"
#include "world/game/GameServices.h"

namespace
{
// The data version after which the fixed-volume byte is in the file.
constexpr int32_t kFixedVolumeGate = 20;
} // namespace

kxCreateSound::~kxCreateSound() = default;

void kxCreateSound::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    map.On<&ThisClass::OnTriggerDestroy>(kxTriggerDestroy_Type());
    map.On<&ThisClass::OnUpdate>(kxUpdate_Type());
    map.On<&ThisClass::OnTrigger>(kxTriggerMessage_Type());
    // The slot holds an owner, not a plain record: it never leaves the process.
    map.On(kxGetTriggerSound_Type(),
           [](ThisClass& self, void* slot) { self.OnGetTriggerSound(*static_cast<kxSoundChannelPtr*>(slot)); });
    map.On(kxSerializeLoad_Type(),
           [](ThisClass& self, void* reader) { self.Load(*static_cast<kxSerializeLoad*>(reader)); });
    map.On(kxSerializeSave_Type(),
           [](ThisClass& self, void* writer) { self.Save(*static_cast<kxSerializeSave*>(writer)); });
}

void kxCreateSound::OnTriggerDestroy()
{
    // Clearing the list gives up the channels now, before Destroy, and does not wait for the node
    // object itself to be deleted.
    m_kept.clear();
    Destroy();
}

// With a subject, position is an offset that turns with it: a subject at (10, 0, 0) without
// rotation and a position of (0, 2, 0) give (10, 2, 0). Without a subject, or when it gives no
// orientation, position is used as it stands.
kxVector3 kxCreateSound::SoundPosition() const
{
    std::vector<int32_t> subjects;
    if (!GetTriggerTargets(GetScene(), attachNode, subjects, 0) || subjects.empty())
        return position;
    kxOrientation pose;
    if (SendOrientation(GetScene(), subjects.back(), pose) == 0)
        return position;
    kxMatrix3 turn;
    MatrixFromQuaternion(turn, pose.rotation);
    return pose.position + position.Rotated(turn);
}

void kxCreateSound::OnUpdate(const float&)
{
    if (m_kept.empty() || !attachNode)
        return;
    // The subject is queried here although SoundPosition does so again, because that method falls
    // back to the bare position. Without this check a channel whose subject has gone would jump
    // there; with it, the channel stays where it last was.
    std::vector<int32_t> subjects;
    kxOrientation pose;
    if (GetTriggerTargets(GetScene(), attachNode, subjects, 0) && !subjects.empty() &&
        SendOrientation(GetScene(), subjects.back(), pose) != 0)
        m_kept.back()->SetPosition(SoundPosition());
}

void kxCreateSound::OnTrigger(const int32_t& senderId)
{
    if (!IsEnabledFlag())
        return;
    ReplicateTrigger(GetId(), senderId);

    kxGameScreen* screen = kxGameScreen::Get();
    kxAudio* audio = screen ? screen->GetWorld().GetServices().GetAudio() : nullptr;
    std::vector<kxString> files;
    if (audio && FindFiles(files, FormatWide("Audio\\%s", soundName), true, true) && !files.empty())
    {
        // The condition above rules out an empty list, so the remainder never divides by zero.
        // With 3 files a draw of 7 picks index 1.
        const kxString& file = files[static_cast<size_t>(kxRand()) % files.size()];
        const kxVector3 where = SoundPosition();
        kxVolumeGroup* effects = screen->GetWorld().GetServices().GetInGameVolumeGroup();
        if (keepChannel)
        {
            // Past the node's share nothing more starts (the refusal is logged).
            kxSoundChannelPtr channel(MayKeepOneMore() ? audio->CreateSound(file, is3D != 0, false, false) : nullptr,
                                      kxSoundChannelRelease{audio});
            // The channel is empty when the limits refuse it or the device gives none; both cases
            // go on to pass the trigger.
            if (channel)
            {
                // Place, range and volume group are set before Play, so the loop does not start
                // with other settings.
                if (is3D)
                {
                    channel->SetPosition(where);
                    channel->SetRange(nearRange, farRange);
                }
                if (effects)
                    effects->AddChild(channel.get());
                channel->Play(true);
                m_kept.push_back(std::move(channel));
            }
        }
        else
        {
            // A one-shot is not added to the group, so its volume is read here once, at the start.
            // Without a group it is 1.0.
            const float volume = fixedVolume ? screen->GetServices().GetSoundVolume()
                                             : (effects ? effects->GetVolume() : 1.0f);
            if (is3D)
                audio->PlaySound3D(file, where, nearRange, farRange, volume, nullptr);
            else
                audio->PlaySound2D(file, volume, nullptr);
        }
    }
    PassOnLinks(senderId, 0);
}

bool kxCreateSound::MayKeepOneMore()
{
    // With 16 channels held the next is refused, and FiringMayCreate is not asked. Only the first
    // such refusal is logged until both checks pass again and the flag is reset.
    if (int32_t(m_kept.size()) >= kMaxKeptSounds)
    {
        if (!m_refusalReported)
            kxLog::Warning("kxCreateSound: node %d starts no looping sound: it keeps %d playing", GetId(),
                           int32_t(m_kept.size()));
        m_refusalReported = true;
        return false;
    }
    if (!FiringMayCreate(GetId(), "kxCreateSound"))
        return false;
    m_refusalReported = false;
    return true;
}

void kxCreateSound::OnGetTriggerSound(kxSoundChannelPtr& slot)
{
    if (m_kept.empty())
        return;
    // The moved-from entry must be popped, or OnUpdate would use an empty pointer. The channel
    // before it then counts as the newest. With nothing kept, the slot is left as it was.
    slot = std::move(m_kept.back());
    m_kept.pop_back();
}

void kxCreateSound::Save(kxSerializeSave& writer)
{
    kxWriteStream& stream = writer.GetStream();
    writer.WriteRef(attachNode);
    writer.WriteString(soundName);
    stream.WriteByte(is3D);
    WriteVector(stream, position);
    stream.WriteFloat(nearRange);
    stream.WriteFloat(farRange);
    stream.WriteByte(keepChannel);
    stream.WriteByte(fixedVolume);
    kxTrigger::Save(writer);
}

void kxCreateSound::Load(kxSerializeLoad& reader)
{
    kxStream& stream = reader.GetStream();
    reader.ReadRef(attachNode);
    reader.ReadString(soundName);
    is3D = stream.ReadByte();
    position = ReadVector(stream);
    nearRange = stream.ReadFloat();
    farRange = stream.ReadFloat();
    keepChannel = stream.ReadByte();
    // Version 20 and older leave the field at its default; 21 is the first with the byte. Save
    // writes it every time, in this position before the kxTrigger part.
    if (reader.GetDataVersion() > kFixedVolumeGate)
        fixedVolume = stream.ReadByte();
    kxTrigger::Load(reader);
}
