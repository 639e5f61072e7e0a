// Writers of a player body's files: the body file "Players\<name>.KXC" (joint records of the
// ragdoll and the list of melee-move files) and the melee-move files (XML whose attributes name
// the move's key, animations, sounds and damage).
//
// The one thing to know: the writers write what they are given, so tests can describe files
// of any version, with repeated or foreign bone pairs, or damage the bytes afterwards.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace figuremaker
{

struct BodyJointLimits
{
    int32_t enabled = 0;           // written from version 1
    float low = 0.0f, high = 0.0f; // degrees
    float further1 = 0.0f, further2 = 0.0f;
};

struct BodyJointEntry
{
    std::string parent, child;
    float mass = 10.0f;
    int32_t second = 2;
    BodyJointLimits limits1, limits2;
};

struct BodyFile
{
    int32_t version = 2; // 0, 1 or 2
    std::vector<BodyJointEntry> joints;
    std::vector<std::string> moveFiles; // written from version 2
};

std::vector<uint8_t> MakeBodyFile(const BodyFile& file);

// One element per group of attributes: {{{"Key", "AK_HIPUNCH"}, {"Damage", "20"}}, {{"Begin",
// "..."}}} gives <Move Key="AK_HIPUNCH" Damage="20"/> and a second element with Begin, inside a
// <Moves> element. Values are written with XML's escapes.
using MoveAttributes = std::vector<std::pair<std::string, std::string>>;
std::string MakeMoveFile(const std::vector<MoveAttributes>& elements);

} // namespace figuremaker
