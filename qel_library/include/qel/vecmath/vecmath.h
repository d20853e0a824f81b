#ifndef QEL_VECMATH_VECMATH_H
#define QEL_VECMATH_VECMATH_H

#include "qel/vecmath/mat2.h"
#include "qel/vecmath/mat3.h"
#include "qel/vecmath/mat4.h"
#include "qel/vecmath/vec2.h"
#include "qel/vecmath/vec3.h"
#include "qel/vecmath/vec4.h"

#endif
