/*
 * Detaches a destroyed listener from its scene and answers broadcasts with 0 by default.
 */
#include "engine/scene/SceneListener.h"

#include "engine/scene/Scene.h"

kxSceneListener::~kxSceneListener()
{
    if (m_scene)
        m_scene->RemoveListener(this);
}

int32_t kxSceneListener::Broadcast(int32_t, void*, int32_t, int32_t)
{
    return 0;
}
