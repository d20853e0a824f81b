// The engine's physically based fragment shader for metal-rough materials
// (glTF's), built four ways: factors only, with MAPS (base colour,
// metallic-roughness, normal, occlusion and emissive maps; the renderer
// binds neutral ones for those a material lacks), and each with ALPHA_MASK
// (qel_metal_rough.frag, qel_metal_rough_maps.frag,
// qel_metal_rough_mask.frag, qel_metal_rough_maps_mask.frag). The mask test
// has variants of its own because a shader that can discard costs many
// tiled GPUs their early depth test on every draw.
//
// Lambert diffuse and a Cook-Torrance specular (GGX distribution, Smith
// visibility, Schlick Fresnel) from up to MAX_LIGHTS punctual lights, the
// same lights the standard shader takes, and a flat ambient term that the
// occlusion map darkens; no image-based lighting. Lighting is linear: the
// base colour and emissive maps are decoded from sRGB and the result is
// encoded for the display.
#ifdef GL_FRAGMENT_PRECISION_HIGH
precision highp float;
// Smaller roughness makes the distribution's peak overflow or its alpha
// squared underflow.
const float MIN_ROUGHNESS = 0.045;
#else
precision mediump float;
const float MIN_ROUGHNESS = 0.089;
#endif

const int MAX_LIGHTS = 4;
const float PI = 3.14159265;

uniform vec3 cameraPosition;
uniform vec3 ambientColor;
uniform int lightCount;
// xyz and w 1: a position; w 0: the direction towards the light.
uniform vec4 lightPosition[MAX_LIGHTS];
uniform vec3 lightColor[MAX_LIGHTS];
// Constant, linear and quadratic terms of the distance.
uniform vec3 lightAttenuation[MAX_LIGHTS];
// xyz: where a spot points; w: the cosine of its outer cone, -2 for no cone.
uniform vec4 lightSpot[MAX_LIGHTS];
// The cosine of a spot's inner cone.
uniform float lightSpotInner[MAX_LIGHTS];

uniform vec4 baseColor; // linear rgb and alpha
uniform vec2 metallicRoughness;
uniform vec3 emissiveColor;
uniform float normalScale;
uniform float occlusionStrength;
// 1 keeps the base colour's alpha (blend mode); 0 writes 1.
uniform float keepAlpha;
#ifdef ALPHA_MASK
uniform float alphaCutoff;
#endif
// 1 where the geometry has vertex colours.
uniform float useVertexColor;
// 0 draws the colour as it is: lines, points, geometry without normals.
uniform float lit;

#ifdef MAPS
uniform sampler2D baseColorMap;
uniform sampler2D metallicRoughnessMap;
uniform sampler2D normalMap;
uniform sampler2D occlusionMap;
uniform sampler2D emissiveMap;
#endif

varying vec3 worldPosition;
varying vec3 worldNormal;
varying vec3 worldTangent;
varying vec3 worldBinormal;
varying vec2 uv;
varying vec4 vertexColor;

vec3 fromSrgb(vec3 c) { return pow(c, vec3(2.2)); }
vec3 toSrgb(vec3 c) { return pow(clamp(c, 0.0, 1.0), vec3(1.0 / 2.2)); }

void main() {
    vec4 base = baseColor * mix(vec4(1.0), vertexColor, useVertexColor);
    vec3 emissive = emissiveColor;
    float metallic = metallicRoughness.x, roughness = metallicRoughness.y, occlusion = 1.0;
#ifdef MAPS
    vec4 texel = texture2D(baseColorMap, uv);
    base *= vec4(fromSrgb(texel.rgb), texel.a);
    vec4 mr = texture2D(metallicRoughnessMap, uv);
    metallic *= mr.b;
    roughness *= mr.g;
    occlusion = 1.0 + occlusionStrength * (texture2D(occlusionMap, uv).r - 1.0);
    emissive *= fromSrgb(texture2D(emissiveMap, uv).rgb);
#endif
#ifdef ALPHA_MASK
    if (base.a < alphaCutoff)
        discard;
#endif
    float alpha = mix(1.0, base.a, keepAlpha);
    if (lit < 0.5) {
        gl_FragColor = vec4(toSrgb(base.rgb + emissive), alpha);
        return;
    }
    vec3 toEye = normalize(cameraPosition - worldPosition);
    // Models are often open or inconsistently wound: the face towards the
    // eye is the one lit, its whole tangent frame turned with it.
    float side = dot(worldNormal, toEye) < 0.0 ? -1.0 : 1.0;
    vec3 n = worldNormal;
#ifdef MAPS
    vec3 m = (texture2D(normalMap, uv).xyz * 2.0 - 1.0) * vec3(normalScale, normalScale, 1.0);
    n = worldTangent * m.x + worldBinormal * m.y + worldNormal * m.z;
#endif
    float length2 = dot(n, n);
    n = side * (length2 > 0.0 ? n * inversesqrt(length2) : vec3(0.0, 0.0, 1.0));

    metallic = clamp(metallic, 0.0, 1.0);
    roughness = clamp(roughness, MIN_ROUGHNESS, 1.0);
    float a = roughness * roughness;
    float a2 = a * a;
    vec3 diffuseColor = base.rgb * (1.0 - metallic);
    // Dielectrics reflect 4% head-on; metals their base colour.
    vec3 f0 = mix(vec3(0.04), base.rgb, metallic);
    float nv = max(dot(n, toEye), 1e-4);

    // The ambient colour is a display value, as the standard shader adds
    // it: decoded, sides the lights miss are as dark here as there.
    vec3 color = fromSrgb(ambientColor) * (diffuseColor + f0) * occlusion + emissive;
    for (int i = 0; i < MAX_LIGHTS; i++) {
        if (i >= lightCount)
            break;
        vec3 toLight;
        float strength = 1.0;
        if (lightPosition[i].w == 0.0) {
            toLight = normalize(lightPosition[i].xyz);
        } else {
            vec3 d = lightPosition[i].xyz - worldPosition;
            float dist = length(d);
            toLight = d / max(dist, 1e-6);
            vec3 at = lightAttenuation[i];
            float k = at.x + at.y * dist + at.z * dist * dist;
            strength = k > 0.0 ? 1.0 / k : 1.0;
            if (lightSpot[i].w > -1.5)
                strength *= smoothstep(lightSpot[i].w, lightSpotInner[i], dot(-toLight, lightSpot[i].xyz));
        }
        float nl = dot(n, toLight);
        if (nl <= 0.0)
            continue;
        vec3 h = normalize(toLight + toEye);
        float nh = max(dot(n, h), 0.0);
        float vh = max(dot(toEye, h), 0.0);
        vec3 fresnel = f0 + (1.0 - f0) * pow(1.0 - vh, 5.0);
        float q = nh * nh * (a2 - 1.0) + 1.0;
        float distribution = a2 / (PI * q * q);
        // Height-correlated Smith visibility, the 1 / (4 nl nv) included.
        float visibility = 0.5 / (nl * sqrt(nv * nv * (1.0 - a2) + a2) + nv * sqrt(nl * nl * (1.0 - a2) + a2));
        // Light colours are in the standard shader's units, where a white
        // light of 1 lights a white Lambert surface facing it to 1: the
        // BRDF is taken times pi.
        vec3 brdf = (1.0 - fresnel) * diffuseColor + PI * fresnel * distribution * visibility;
        color += strength * lightColor[i] * nl * brdf;
    }
    gl_FragColor = vec4(toSrgb(color), alpha);
}
