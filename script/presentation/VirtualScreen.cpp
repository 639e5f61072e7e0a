/*
 * Borrows the engine's overlay for one scope and undoes in the destructor only what the
 * constructor set.
 */
#include "script/presentation/VirtualScreen.h"

#include "engine/Engine.h"
#include "render/Overlay2D.h"
#include "world/game/GameScreen.h"

kxVirtualScreen::kxVirtualScreen(bool fullScreen)
{
    m_screen = kxGameScreen::Get();
    if (!m_screen || !m_screen->GetVideo())
        return;
    m_overlay = dynamic_cast<kxOverlay2D*>(m_screen->GetEngine().GetOverlay());
    // False when a resolution was already set, so a nested object leaves the outer one's setting
    // alone.
    m_own = m_overlay && !fullScreen && !m_overlay->HasVirtualResolution();
    if (m_own)
        m_overlay->SetVirtualResolution(800.0f, 600.0f);
}

kxVirtualScreen::~kxVirtualScreen()
{
    if (m_own)
        m_overlay->ClearVirtualResolution();
}
