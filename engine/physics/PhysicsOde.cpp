#include "engine/physics/PhysicsOde.h"

namespace kxOde
{
void EnsureInitialised()
{
    // ODE's global state lives for the rest of the process.
    static const bool initialised = [] {
        dInitODE2(0);
        return true;
    }();
    (void)initialised;
}
} // namespace kxOde
