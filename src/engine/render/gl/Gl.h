#pragma once
// OpenGL 3.3 core without a loader: Mesa's libGL exports every entry point we use.

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
