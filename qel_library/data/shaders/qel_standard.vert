// The engine's standard vertex shader: world-space position, normal and
// tangent frame for lighting per pixel. Attributes a geometry lacks read as
// zero, and the fragment shaders cope with that.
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

void main() {
    vec4 world = WORLD * POSITION;
    worldPosition = world.xyz;
    worldNormal = (INV_TRANS_WORLD * vec4(NORMAL, 0.0)).xyz;
    worldTangent = (WORLD * vec4(TANGENT, 0.0)).xyz;
    worldBinormal = (WORLD * vec4(BINORMAL, 0.0)).xyz;
    uv = TEXCOORD0;
    vertexColor = COLOR;
    gl_PointSize = pointSize;
    gl_Position = VIEW_PROJECTION * world;
}
