// The glow tinted with the light's colour; blended additively by its alpha.
precision mediump float;

uniform sampler2D colorTex;
uniform vec3 color;

varying vec2 texcoord;

void main() {
    vec4 glow = texture2D(colorTex, texcoord);
    gl_FragColor = vec4(glow.rgb * color, glow.a);
}
