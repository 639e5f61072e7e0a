// The OpenGL headers, included only by the .cpp files of render/gl/.
//
// Entry points are linked directly from GLVND's libGL, which dispatches to whatever context
// SDL made current (GLX on a desktop, EGL under SDL's offscreen driver).
#pragma once

#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/gl.h>
#include <GL/glext.h>
