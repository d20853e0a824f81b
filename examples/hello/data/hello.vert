// Attributes are named after the semantic that feeds them.
attribute vec4 POSITION;
attribute vec2 TEXCOORD0;
uniform mat4 worldViewProjection;
varying vec2 texcoord;

void main() {
    gl_Position = worldViewProjection * POSITION;
    texcoord = TEXCOORD0;
}
