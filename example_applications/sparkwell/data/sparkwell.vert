// Scene vertices: world-space position, normal and tangent for per-pixel
// lighting in the fragment shader.
attribute vec3 POSITION;
attribute vec3 NORMAL;
attribute vec3 TANGENT;
attribute vec2 TEXCOORD0;

uniform mat4 WORLD;
uniform mat4 INV_TRANS_WORLD;
uniform mat4 VIEW_PROJECTION;

varying vec3 worldPosition;
varying vec3 worldNormal;
varying vec3 worldTangent;
varying vec2 texcoord;

void main() {
    vec4 world = WORLD * vec4(POSITION, 1.0);
    worldPosition = world.xyz;
    worldNormal = (INV_TRANS_WORLD * vec4(NORMAL, 0.0)).xyz;
    worldTangent = (WORLD * vec4(TANGENT, 0.0)).xyz;
    texcoord = TEXCOORD0;
    gl_Position = VIEW_PROJECTION * world;
}
