/*
 * Supplies the defaults that end a message-map chain, and routes destruction through the scene
 * when there is one.
 */
#include "engine/scene/Entity.h"

#include "engine/scene/Scene.h"

kxEntity::~kxEntity()
{
    if (m_scene)
        m_scene->DetachDestroyed(this);
}

bool kxEntity::Accepts(int32_t) const
{
    return false;
}

int32_t kxEntity::HandleMessage(int32_t, void*, int32_t, int32_t)
{
    return 0;
}

void kxEntity::Destroy()
{
    if (m_scene)
        m_scene->DeleteEntity(this);
    else
        delete this;
}
