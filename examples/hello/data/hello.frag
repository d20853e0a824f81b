precision mediump float;
uniform sampler2D colorMap;
varying vec2 texcoord;

void main() {
    gl_FragColor = texture2D(colorMap, texcoord);
}
