#ifndef SPARKWELL_SCENE_SCENE_MEASURES_H
#define SPARKWELL_SCENE_SCENE_MEASURES_H

// The measures the scene's meshes, images and animation share.
namespace SparkwellScene {

const float PI = 3.14159265f;
const float CYLINDER_RADIUS = 5.4772258f; // the square root of 30
const float CYLINDER_HEIGHT = 26.0f;      // the scene shader knows it too
const float FLOOR_HALF_SIZE = 200.0f;
const float LOOP_SECONDS = 10.0f;

} // namespace SparkwellScene

#endif
