// A camera-facing quad around a world position: the corners are the
// texture coordinates spread in view space.
attribute vec2 TEXCOORD0;

uniform vec3 position;
uniform float size;
uniform mat4 VIEW;
uniform mat4 PROJECTION;

varying vec2 texcoord;

void main() {
    vec4 centre = VIEW * vec4(position, 1.0);
    vec2 corner = (TEXCOORD0 * 2.0 - 1.0) * size;
    texcoord = TEXCOORD0;
    gl_Position = PROJECTION * (centre + vec4(corner, 0.0, 0.0));
}
