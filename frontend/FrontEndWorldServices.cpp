#include "frontend/FrontEndWorldServices.h"

#include "effects/SharedEffects.h"
#include "engine/scene/Entity.h"

kxLightEffects* kxFrontEndWorldServices::GetLightEffects()
{
    kxSharedEffects* effects = kxSharedEffects::Get();
    return effects ? &effects->GetLightEffects() : nullptr;
}
