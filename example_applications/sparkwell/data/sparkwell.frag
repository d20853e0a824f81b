// Per-pixel lighting from two omni lights with diffuse, normal and gloss
// maps, and the shadows that two vertical cylinders throw from light 0.
#ifdef GL_FRAGMENT_PRECISION_HIGH
precision highp float;
#else
precision mediump float;
#endif

uniform sampler2D diffuseMap;
uniform sampler2D normalMap;
uniform sampler2D glossMap;
uniform vec3 light0position;
uniform vec3 light0color;
uniform vec3 light1position;
uniform vec3 light1color;
uniform vec3 cameraPosition;
// Per cylinder, seen from light 0 in the floor plane: the direction of its
// centre in turns, the distance to its centre, and 0.5 minus its angular
// half-width in turns.
uniform vec3 shadow_info[2];

varying vec3 worldPosition;
varying vec3 worldNormal;
varying vec3 worldTangent;
varying vec2 texcoord;

const float CYLINDER_HEIGHT = 26.0;
const float TURNS_PER_RADIAN = 0.15915494;
const float AMBIENT = 0.06;
// Light 0 is the key light that throws the shadows; light 1 fills.
const float FILL = 0.35;
const float FALLOFF = 110.0;
const float POWER = 2.3;
const float SHADOW_DEPTH = 0.9;
// The floor fades into the dark well before its edge.
const float FADE_START = 120.0;
const float FADE_END = 190.0;

// 1 where light 0 reaches p past the cylinder, down to 1 - SHADOW_DEPTH in
// its shadow.
float cylinderShadow(vec3 info, vec3 p) {
    vec2 toPoint = p.xy - light0position.xy;
    float dist = max(length(toPoint), 0.001);
    float turn = atan(toPoint.y, toPoint.x) * TURNS_PER_RADIAN;
    // 0.5 straight behind the cylinder's centre, 0 straight away from it.
    float across = abs(fract(turn - info.x) - 0.5);
    float halfWidth = 0.5 - info.z;
    // The penumbra widens with the distance behind the cylinder.
    float soft = halfWidth * (0.04 + 0.5 * max(dist - info.y, 0.0) / dist);
    float inside = smoothstep(info.z - soft, info.z + soft, across);
    float behind = smoothstep(info.y - 1.0, info.y + 1.0, dist);
    // Height of the ray from the light to p where it passes the cylinder.
    float rayHeight = light0position.z + (p.z - light0position.z) * (info.y / dist);
    float below = 1.0 - smoothstep(CYLINDER_HEIGHT - 0.6, CYLINDER_HEIGHT + 0.6, rayHeight);
    return 1.0 - SHADOW_DEPTH * inside * behind * below;
}

vec3 omni(vec3 position, vec3 color, vec3 p, vec3 n, vec3 v, vec3 albedo, float gloss) {
    vec3 l = position - p;
    float d = length(l);
    l /= d;
    float falloff = 1.0 / (1.0 + d * d / (FALLOFF * FALLOFF));
    float lambert = max(dot(n, l), 0.0);
    vec3 h = normalize(l + v);
    float specular = pow(max(dot(n, h), 0.0), 48.0) * gloss * 0.8 * step(0.0, lambert);
    return color * falloff * POWER * (albedo * lambert + vec3(specular));
}

void main() {
    vec3 N = normalize(worldNormal);
    vec3 T = normalize(worldTangent - N * dot(N, worldTangent));
    vec3 B = cross(N, T);
    vec3 bump = texture2D(normalMap, texcoord).xyz * 2.0 - 1.0;
    vec3 n = normalize(T * bump.x + B * bump.y + N * bump.z);
    vec3 albedo = texture2D(diffuseMap, texcoord).rgb;
    float gloss = texture2D(glossMap, texcoord).r;
    vec3 p = worldPosition;
    vec3 v = normalize(cameraPosition - p);

    float shadow = cylinderShadow(shadow_info[0], p) * cylinderShadow(shadow_info[1], p);
    vec3 color = albedo * AMBIENT;
    color += shadow * omni(light0position, light0color, p, n, v, albedo, gloss);
    color += FILL * omni(light1position, light1color, p, n, v, albedo, gloss);
    color *= 1.0 - smoothstep(FADE_START, FADE_END, length(p.xy));
    gl_FragColor = vec4(color, 1.0);
}
