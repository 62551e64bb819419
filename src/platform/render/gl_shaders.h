#pragma once
// GLSL 3.30 sources of the game's shaders. The scene shaders share one vertex stage; the fragment stage is
// specialised per shader by a #define.
namespace ks::glsl {

inline constexpr const char* sceneVertex = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUV;
layout(location = 3) in vec4 aColor;
layout(location = 4) in mat4 iModel;
layout(location = 8) in float iLight;
uniform mat4 uViewProj;
uniform vec3 uEye;
out vec3 vNormal;
out vec3 vWorld;
out vec2 vUV;
out vec4 vColor;
out float vLight;
out float vDist;
void main() {
    vec4 w = iModel * vec4(aPos, 1.0);
    vWorld = w.xyz;
    vNormal = mat3(iModel) * aNormal;
    vUV = aUV;
    vColor = aColor;
    vLight = iLight;
    vDist = length(w.xyz - uEye);
    gl_Position = uViewProj * w;
}
)";

inline constexpr const char* sceneFragment = R"(
in vec3 vNormal;
in vec3 vWorld;
in vec2 vUV;
in vec4 vColor;
in float vLight;
in float vDist;
uniform vec4 uColor;
uniform sampler2D uMainTex;
uniform vec3 uLightDir;      // towards the light
uniform vec3 uLightColor;
uniform vec3 uAmbient;
uniform vec3 uFogColor;
uniform vec3 uFog;           // start, end, on
uniform vec3 uEye;
uniform vec4 uPaint;
uniform sampler2D uDecal;
uniform float uHasDecal;
uniform float uOpacity;
out vec4 fragColor;

vec3 applyFog(vec3 c) {
    if (uFog.z < 0.5) return c;
    float f = clamp((uFog.y - vDist) / max(uFog.y - uFog.x, 0.001), 0.0, 1.0);
    return mix(uFogColor, c, f);
}

void main() {
    vec4 tex = texture(uMainTex, vUV);
#if defined(CAR_BODY)
    vec3 base = vColor.rgb * uPaint.rgb * tex.rgb;
    if (uHasDecal > 0.5) {
        vec4 d = texture(uDecal, vUV);
        base = mix(base, d.rgb, d.a);
    }
    vec3 n = normalize(vNormal);
    float ndl = max(dot(n, uLightDir), 0.0);
    vec3 v = normalize(uEye - vWorld);
    vec3 h = normalize(uLightDir + v);
    // Lacquer: a tight highlight and a little sky reflected at grazing angles.
    float spec = pow(max(dot(n, h), 0.0), 48.0) * 0.55;
    float rim = pow(1.0 - max(dot(n, v), 0.0), 3.0) * 0.18;
    vec3 lit = base * (uAmbient + uLightColor * ndl) + (uLightColor * spec + vec3(rim)) * step(0.0001, ndl + rim);
    fragColor = vec4(applyFog(lit * vLight), uOpacity * uColor.a * vColor.a);
#elif defined(LIT)
    vec4 base = tex * uColor * vColor;
    vec3 n = normalize(vNormal);
    float ndl = max(dot(n, uLightDir), 0.0);
    vec3 lit = base.rgb * (uAmbient + uLightColor * ndl) * vLight;
    fragColor = vec4(applyFog(lit), 1.0);
#elif defined(TRANSPARENT)
    vec4 base = tex * uColor * vColor;
    fragColor = vec4(applyFog(base.rgb * vLight), base.a);
#else
    vec4 base = tex * uColor * vColor;
    fragColor = vec4(applyFog(base.rgb), base.a);
#endif
}
)";

inline constexpr const char* skyVertex = R"(
out vec2 vNdc;
void main() {
    vec2 p = vec2((gl_VertexID == 1) ? 3.0 : -1.0, (gl_VertexID == 2) ? 3.0 : -1.0);
    vNdc = p;
    gl_Position = vec4(p, 1.0, 1.0);
}
)";

inline constexpr const char* skyFragment = R"(
in vec2 vNdc;
uniform mat4 uInvViewProj;
uniform vec3 uTop;
uniform vec3 uHorizon;
out vec4 fragColor;
void main() {
    vec4 a = uInvViewProj * vec4(vNdc, -1.0, 1.0);
    vec4 b = uInvViewProj * vec4(vNdc, 1.0, 1.0);
    vec3 dir = normalize(b.xyz / b.w - a.xyz / a.w);
    float t = clamp(dir.y / 0.55, 0.0, 1.0);
    fragColor = vec4(mix(uHorizon, uTop, pow(t, 0.75)), 1.0);
}
)";

inline constexpr const char* uiVertex = R"(
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUV;
layout(location = 2) in vec4 aColor;
uniform vec2 uScreen;
out vec2 vUV;
out vec4 vColor;
void main() {
    vUV = aUV;
    vColor = aColor;
    gl_Position = vec4(aPos.x / uScreen.x * 2.0 - 1.0, 1.0 - aPos.y / uScreen.y * 2.0, 0.0, 1.0);
}
)";

inline constexpr const char* uiFragment = R"(
in vec2 vUV;
in vec4 vColor;
uniform sampler2D uTex;
uniform int uMode;  // 0 flat, 1 texture, 2 coverage in the texture's alpha
out vec4 fragColor;
void main() {
    if (uMode == 0) fragColor = vColor;
    else if (uMode == 1) fragColor = texture(uTex, vUV) * vColor;
    else fragColor = vec4(vColor.rgb, vColor.a * texture(uTex, vUV).a);
}
)";

inline constexpr const char* blitVertex = R"(
out vec2 vUV;
void main() {
    vec2 p = vec2((gl_VertexID == 1) ? 3.0 : -1.0, (gl_VertexID == 2) ? 3.0 : -1.0);
    vUV = p * 0.5 + 0.5;
    gl_Position = vec4(p, 0.0, 1.0);
}
)";

}  // namespace ks::glsl
