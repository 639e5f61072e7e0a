/*
 * Builds the ordered table of type names, computing each id from the name with HashTypeName. The
 * two helpers differ only in the message flag and both set hasName, which is why kxTLData is
 * written out field by field. The order of the entries is the order callers see.
 */
#include "world/TypeNames.h"

namespace
{
WorldTypeName Class(const char* name)
{
    return {name, HashTypeName(name), false, true};
}
WorldTypeName Message(const char* name)
{
    return {name, HashTypeName(name), true, true};
}
} // namespace

const std::vector<WorldTypeName>& WorldTypeNames()
{
    // Filled on the first call and shared by later ones, so the returned reference stays valid
    // until the program shuts down.
    static const std::vector<WorldTypeName> names = {
        Class("kxAmbientSound"),
        Message("kxDamageMessage"),
        Message("kxExtDamageMessage"),
        Message("kxRespawnMessage"),
        Message("kxTargetMessage"),
        Class("kxDecoObject"),
        {"kxTLData", HashTypeName("kxTLData"), true, false},
        Class("kxTLGroup"),
        Class("kxWorldGeometry"),
        Class("kxLightCallback"),
        Class("kxDropPointRay"),
        Class("kxWorldObject"),
        Class("kxDynamicObject"),
        Class("kxWorldRender"),
        Class("kxPlayer"),
        Class("kxTank"),
        Class("kxDriver"),
        Class("kxHumanDriver"),
        Class("kxAIDriver"),
        Class("kxRaceDriver"),
        Class("kxRemoteDriver"),
        Class("kxTrafficDriver"),
        Class("kxGame"),
        Class("kxScriptGame"),
        Class("kxCharacter"),
        Class("kxCar"),
        Class("kxCar::DamageObject"),
        Class("kxDamageSpark"),
        Class("kxCarLight"),
        Message("kxCarInit"),
        Message("kxCarInput"),
        Message("kxCarData"),
        Message("kxCarSetWeapon"),
    };
    return names;
}
