// Writers of the game's sound files: canonical PCM WAV files and OGG Vorbis files.
//
// Used by the sample data command and by the tests for their fixtures. Everything is built in
// memory and returned as bytes; WriteFileBytes puts them on disk.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace soundmaker
{
// The canonical 44-byte header ("RIFF", "WAVE", a 16-byte "fmt " chunk, "data") and the PCM.
std::vector<uint8_t> WavFileBytes(int16_t channels, int32_t rate, int16_t bits, const std::vector<uint8_t>& pcm);

// Interleaved 16-bit samples as little-endian bytes.
std::vector<uint8_t> PcmBytes(const std::vector<int16_t>& samples);

// A sine tone: frames = seconds x rate, the same value on every channel, amplitude 0..1.
std::vector<int16_t> SineTone(int channels, int32_t rate, float seconds, float frequency, float amplitude);

// OGG Vorbis (variable bit rate, quality -0.1..1) of interleaved 16-bit samples; empty when
// the encoder refuses the format.
std::vector<uint8_t> OggVorbisBytes(const std::vector<int16_t>& samples, int channels, int32_t rate,
                                    float quality = 0.4f);

// True when the whole file was written.
bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);
// Every file at its path ('/' between folders) under folder, creating the folders on the way;
// true when all were written.
bool WriteFilesInto(const std::string& folder, const std::map<std::string, std::vector<uint8_t>>& files);

// The small test sounds into folder (which must exist): "Tone.WAV" (1 s, 440 Hz, 16-bit stereo,
// 44100 Hz), "Tone22.WAV" (mono, 22050 Hz) and "Music.OGG" (3 s, 330 Hz, stereo OGG Vorbis).
bool WriteTestSounds(const std::string& folder);
// The demo city's ambient recordings, by file name under "Audio/Ambient": one "Traffic" rumble
// (a single recording, so it loops) and two takes each of "Crickets" and "Birds" (played one
// at a time, now and then). Mono 22050 Hz WAV, quiet, the same bytes every time.
std::map<std::string, std::vector<uint8_t>> AmbientSoundFiles();
// The car weapons' sounds, by file name under "Audio": every launcher's activation and launch
// sounds (rockets, missiles, the minigun's start, fire loop and end, the flamer's loop, the mine
// drop, the airstrike call), the projectiles' flight loops, the grenade's and the mine's hit
// sounds, three shell bounces ("Shell1" to "Shell3") and one blast per explosion kind
// ("Explosion1", "Rocket_Explosion1", "Mine_Explosion1", "Missile_Explosion1",
// "Airstrike_Explosion1"): decaying noise and tones, mono 22050 Hz WAV, the same bytes every time.
std::map<std::string, std::vector<uint8_t>> WeaponSoundFiles();
// The cars' crash sounds, by file name under "Audio": two takes for each of the six crash
// levels ("Crash0_1.WAV" .. "Crash5_2.WAV"), a scrape at level 0 growing into a long, deep
// smash at level 5; mono 22050 Hz WAV, the same bytes every time.
std::map<std::string, std::vector<uint8_t>> CrashSoundFiles();
// The pickups' sounds, by file name under "Audio": the fuel, cash, repair and respect bonuses
// and the rock special ("Rock.WAV"): short chimes and one thud, mono 22050 Hz WAV, the same
// bytes every time.
std::map<std::string, std::vector<uint8_t>> PickupSoundFiles();
// The impact sounds of the world's knock-over objects, by file name under "Audio": two takes
// ("Hit_Wood1.WAV", "Hit_Wood2.WAV", ...) of each of the eight sets "Hit_Wood", "Hit_Phone",
// "Hit_Light", "Hit_Park", "Hit_Metal", "Hit_Traffic", "Hit_Leafs" and "Hit_Cone"; knocks of
// noise over a thump, mono 22050 Hz WAV, the same bytes every time.
std::map<std::string, std::vector<uint8_t>> HitSoundFiles();
// The sounds of a figure's folder, by file name: the looping footfalls of running forward,
// back and sideways ("RunF.WAV", "RunB.WAV", "RunLR.WAV", two steps each), "Jump.WAV", two hit
// cries ("Hit1.WAV", "Hit2.WAV"), two falls ("Fall1.WAV", "Fall2.WAV") and the swishes of the
// two attacks ("Attack1.WAV", "Attack2.WAV"); mono 22050 Hz WAV, the same bytes every time.
std::map<std::string, std::vector<uint8_t>> FigureSoundFiles();
// The race's signals "Checkpoint.WAV", "FinalLap.WAV",
// "LapRecord.WAV" and "TrackRecord.WAV", by file name under "Audio": rising tones, mono
// 22050 Hz WAV, the same bytes every time.
std::map<std::string, std::vector<uint8_t>> SignalSoundFiles();
} // namespace soundmaker
