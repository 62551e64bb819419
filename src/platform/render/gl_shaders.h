#pragma once
// GLSL 3.30 sources of the game's shaders. The scene shaders share one vertex stage; the fragment stage is
// specialised per shader by a #define.
namespace ks::glsl {

// Both stages are specialised by the same #defines: the kind (LIT, UNLIT, TRANSPARENT or CAR_BODY), and
// TEXTURED / DECAL when the material has those textures. Each variant carries only the values it uses from
// vertex to pixel, and a variant without a texture never samples one: a software rasteriser pays for every
// operation per pixel, a texture fetch most of all, and it runs both sides of a branch anyway.
inline constexpr const char* sceneVertex = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUV;
layout(location = 3) in vec4 aColor;
layout(location = 4) in mat4 iModel;
layout(location = 8) in float iLight;
uniform mat4 uViewProj;
uniform vec3 uEye;
uniform vec4 uColor;
uniform vec3 uLightDir;      // towards the light
uniform vec3 uLightColor;
uniform vec3 uAmbient;
uniform vec2 uFogLine;       // fog factor = clamp(distance * x + y): (0, 1) with no fog
#if defined(TEXTURED) || defined(DECAL)
out vec2 vUV;
#endif
out vec4 vShade;             // colour before texture and fog
out float vFog;              // the fog line at this vertex: linear in distance, so it interpolates exactly
#if defined(CAR_BODY)
out vec3 vNormal;
out vec3 vWorld;
out float vLight;
#endif
void main() {
    vec4 w = iModel * vec4(aPos, 1.0);
#if defined(TEXTURED) || defined(DECAL)
    vUV = aUV;
#endif
    vFog = length(w.xyz - uEye) * uFogLine.x + uFogLine.y;
    gl_Position = uViewProj * w;
#if defined(LIT)
    // Directional light per vertex: the game's meshes are flat-shaded, so this is what a per-pixel sum
    // would give.
    vec3 n = normalize(mat3(iModel) * aNormal);
    vec3 diffuse = (uAmbient + uLightColor * max(dot(n, uLightDir), 0.0)) * iLight;
    vShade = vec4(aColor.rgb * uColor.rgb * diffuse, 1.0);
#elif defined(TRANSPARENT)
    vShade = vec4(aColor.rgb * uColor.rgb * iLight, aColor.a * uColor.a);
#elif defined(CAR_BODY)
    vNormal = mat3(iModel) * aNormal;
    vWorld = w.xyz;
    vLight = iLight;
    vShade = aColor;
#else
    vShade = aColor * uColor;
#endif
}
)";

inline constexpr const char* sceneFragment = R"(
#if defined(TEXTURED) || defined(DECAL)
in vec2 vUV;
#endif
in vec4 vShade;
in float vFog;
#if defined(CAR_BODY)
in vec3 vNormal;
in vec3 vWorld;
in float vLight;
uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform vec3 uAmbient;
uniform vec3 uEye;
uniform vec4 uPaint;
uniform float uOpacity;
uniform vec4 uColor;
#endif
#if defined(DECAL)
uniform sampler2D uDecal;
#endif
#if defined(TEXTURED)
uniform sampler2D uMainTex;
#endif
uniform vec3 uFogColor;
out vec4 fragColor;

vec3 applyFog(vec3 c) { return mix(uFogColor, c, clamp(vFog, 0.0, 1.0)); }

void main() {
#if defined(TEXTURED)
    vec4 tex = texture(uMainTex, vUV);
#else
    const vec4 tex = vec4(1.0);
#endif
#if defined(CAR_BODY)
    vec3 base = vShade.rgb * uPaint.rgb * tex.rgb;
#if defined(DECAL)
    vec4 d = texture(uDecal, vUV);
    base = mix(base, d.rgb, d.a);
#endif
    vec3 n = normalize(vNormal);
    float ndl = max(dot(n, uLightDir), 0.0);
    vec3 v = normalize(uEye - vWorld);
    vec3 h = normalize(uLightDir + v);
    // Lacquer: a tight highlight and a little sky reflected at grazing angles.
    float shine = pow(max(dot(n, h), 0.0), 48.0) * 0.55;
    float rim = pow(1.0 - max(dot(n, v), 0.0), 3.0) * 0.18;
    vec3 lit = base * (uAmbient + uLightColor * ndl) + (uLightColor * shine + vec3(rim)) * step(0.0001, ndl + rim);
    fragColor = vec4(applyFog(lit * vLight), uOpacity * uColor.a * vShade.a);
#elif defined(LIT)
    fragColor = vec4(applyFog(vShade.rgb * tex.rgb), 1.0);
#else
    vec4 c = vShade * tex;
    fragColor = vec4(applyFog(c.rgb), c.a);
#endif
}
)";

// The sky is a dome of directions around the camera, coloured per vertex by height above the horizon and
// pinned to the far plane, so it fills only what the opaque scene left empty and costs next to nothing
// per pixel.
inline constexpr const char* skyVertex = R"(
layout(location = 0) in vec3 aDir;
uniform mat4 uViewRotProj;  // projection times the view's rotation only
uniform vec3 uTop;
uniform vec3 uHorizon;
out vec3 vColor;
void main() {
    float t = clamp(aDir.y / 0.55, 0.0, 1.0);
    t = 1.0 - (1.0 - t) * (1.0 - t);
    vColor = mix(uHorizon, uTop, t);
    vec4 p = uViewRotProj * vec4(aDir, 0.0);
    gl_Position = p.xyww;
}
)";

inline constexpr const char* skyFragment = R"(
in vec3 vColor;
out vec4 fragColor;
void main() { fragColor = vec4(vColor, 1.0); }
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

}  // namespace ks::glsl
