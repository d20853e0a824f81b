// The engine's standard fragment shader, built four ways: colour only, and
// with DIFFUSE_MAP, NORMAL_MAP and GLOSS_MAP added one after the other
// (qel_color.frag, qel_diffuse.frag, qel_normal.frag, qel_gloss.frag).
// Blinn-Phong lighting per pixel from up to MAX_LIGHTS lights, lit on both
// faces. Material colours multiply what the maps give.
#ifdef GL_FRAGMENT_PRECISION_HIGH
precision highp float;
#else
precision mediump float;
#endif

const int MAX_LIGHTS = 4;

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

uniform vec4 diffuseColor; // rgb and opacity
uniform vec3 specularColor;
uniform float specularPower;
uniform vec3 emissiveColor;
// 1 where the geometry has vertex colours.
uniform float useVertexColor;
// 0 draws the colour as it is: lines, points, geometry without normals.
uniform float lit;

#ifdef DIFFUSE_MAP
uniform sampler2D diffuseMap;
#endif
#ifdef NORMAL_MAP
uniform sampler2D normalMap;
#endif
#ifdef GLOSS_MAP
uniform sampler2D glossMap;
#endif

varying vec3 worldPosition;
varying vec3 worldNormal;
varying vec3 worldTangent;
varying vec3 worldBinormal;
varying vec2 uv;
varying vec4 vertexColor;

void main() {
    vec4 base = diffuseColor * mix(vec4(1.0), vertexColor, useVertexColor);
#ifdef DIFFUSE_MAP
    base *= texture2D(diffuseMap, uv);
#endif
    if (lit < 0.5) {
        gl_FragColor = vec4(base.rgb + emissiveColor, base.a);
        return;
    }
    vec3 n = worldNormal;
#ifdef NORMAL_MAP
    vec3 m = texture2D(normalMap, uv).xyz * 2.0 - 1.0;
    n = worldTangent * m.x + worldBinormal * m.y + worldNormal * m.z;
#endif
    float length2 = dot(n, n);
    n = length2 > 0.0 ? n * inversesqrt(length2) : vec3(0.0, 0.0, 1.0);
    vec3 toEye = normalize(cameraPosition - worldPosition);
    // Models are often open or inconsistently wound: the face towards the
    // eye is the one lit.
    if (dot(n, toEye) < 0.0)
        n = -n;
    vec3 specular = specularColor;
#ifdef GLOSS_MAP
    specular *= texture2D(glossMap, uv).rgb;
#endif
    vec3 color = ambientColor * base.rgb + emissiveColor;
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
            vec3 a = lightAttenuation[i];
            float k = a.x + a.y * dist + a.z * dist * dist;
            strength = k > 0.0 ? 1.0 / k : 1.0;
            if (lightSpot[i].w > -1.5)
                strength *= smoothstep(lightSpot[i].w, lightSpotInner[i], dot(-toLight, lightSpot[i].xyz));
        }
        float diffuse = max(dot(n, toLight), 0.0);
        float shine = 0.0;
        if (diffuse > 0.0 && specularPower > 0.0)
            shine = pow(max(dot(n, normalize(toLight + toEye)), 0.0), specularPower);
        color += strength * lightColor[i] * (base.rgb * diffuse + specular * shine);
    }
    gl_FragColor = vec4(color, base.a);
}
