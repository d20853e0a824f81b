// The engine's standard vertex shader: world-space position, normal and
// tangent frame for lighting per pixel. Attributes a geometry lacks read as
// zero, and the fragment shaders cope with that. Built twice: as it is, and
// with SKINNED defined (qel_skinned.vert) for geometry that joints move.
attribute vec4 POSITION;
attribute vec3 NORMAL;
attribute vec3 TANGENT;
attribute vec3 BINORMAL;
attribute vec2 TEXCOORD0;
attribute vec4 COLOR;

uniform mat4 WORLD;
uniform mat4 INV_TRANS_WORLD;
uniform mat4 VIEW_PROJECTION;
uniform float pointSize;

varying vec3 worldPosition;
varying vec3 worldNormal;
varying vec3 worldTangent;
varying vec3 worldBinormal;
varying vec2 uv;
varying vec4 vertexColor;

#ifdef SKINNED
// 32 joints of 3 vectors each, the first three rows of each joint's matrix
// (its last row is 0 0 0 1): 96 of the 128 vertex uniform vectors every
// OpenGL ES 2.0 driver has.
const int MAX_JOINTS = 32;
attribute vec4 BLENDINDICES;
attribute vec4 BLENDWEIGHTS;
uniform vec4 JOINTS[3 * MAX_JOINTS];

void addJoint(float joint, float weight, inout vec4 row0, inout vec4 row1, inout vec4 row2) {
    int i = int(joint) * 3;
    row0 += weight * JOINTS[i];
    row1 += weight * JOINTS[i + 1];
    row2 += weight * JOINTS[i + 2];
}
#endif

void main() {
    vec4 position = POSITION;
    vec3 normal = NORMAL, tangent = TANGENT, binormal = BINORMAL;
#ifdef SKINNED
    // What the weights leave of 1 stays where the geometry has it.
    float rest = 1.0 - dot(BLENDWEIGHTS, vec4(1.0));
    vec4 row0 = vec4(rest, 0.0, 0.0, 0.0), row1 = vec4(0.0, rest, 0.0, 0.0), row2 = vec4(0.0, 0.0, rest, 0.0);
    addJoint(BLENDINDICES.x, BLENDWEIGHTS.x, row0, row1, row2);
    addJoint(BLENDINDICES.y, BLENDWEIGHTS.y, row0, row1, row2);
    addJoint(BLENDINDICES.z, BLENDWEIGHTS.z, row0, row1, row2);
    addJoint(BLENDINDICES.w, BLENDWEIGHTS.w, row0, row1, row2);
    position = vec4(dot(row0, POSITION), dot(row1, POSITION), dot(row2, POSITION), POSITION.w);
    // Joints turn and move; a scale that differs by axis bends normals a
    // little, which lighting forgives.
    normal = vec3(dot(row0.xyz, NORMAL), dot(row1.xyz, NORMAL), dot(row2.xyz, NORMAL));
    tangent = vec3(dot(row0.xyz, TANGENT), dot(row1.xyz, TANGENT), dot(row2.xyz, TANGENT));
    binormal = vec3(dot(row0.xyz, BINORMAL), dot(row1.xyz, BINORMAL), dot(row2.xyz, BINORMAL));
#endif
    vec4 world = WORLD * position;
    worldPosition = world.xyz;
    worldNormal = (INV_TRANS_WORLD * vec4(normal, 0.0)).xyz;
    worldTangent = (WORLD * vec4(tangent, 0.0)).xyz;
    worldBinormal = (WORLD * vec4(binormal, 0.0)).xyz;
    uv = TEXCOORD0;
    vertexColor = COLOR;
    gl_PointSize = pointSize;
    gl_Position = VIEW_PROJECTION * world;
}
