// The OpenGL 3.3 core backend. Every frame is drawn into an off-screen framebuffer first, so a window, an
// EGL surfaceless context and SDL's offscreen driver all produce the same pixels; a window then gets that
// framebuffer blitted onto it.
#include <epoxy/egl.h>
#include <epoxy/gl.h>
// SDL after epoxy, and never SDL_opengl.h: both would declare the GL entry points.
#include <SDL.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <glm/gtc/type_ptr.hpp>
#include <unordered_map>

#include "platform/engine/log.h"
#include "platform/render/frame_stats.h"
#include "platform/render/gl_renderer.h"
#include "platform/render/gl_shaders.h"
#include "platform/render/render_texture_data.h"

namespace ks {

namespace {

constexpr int kVertexFloats = 12;    // position 3, normal 3, uv 2, colour 4
constexpr int kInstanceFloats = 17;  // model matrix 16, light level 1
constexpr int64_t kForgetAfterFrames = 300;

// ---- contexts ----

struct Context {
    virtual ~Context() = default;
    virtual bool makeCurrent() = 0;
    virtual void swap() {}
    virtual SDL_Window* window() const { return nullptr; }
    virtual std::string kind() const = 0;
};

struct EglContext final : Context {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    // The display stays initialised: EGL hands every renderer of the process the same one, and terminating
    // it would pull it from under a renderer still alive (tests and tools make several in turn).
    ~EglContext() override {
        if (display != EGL_NO_DISPLAY) {
            eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            if (context != EGL_NO_CONTEXT) eglDestroyContext(display, context);
        }
    }
    bool makeCurrent() override {
        return eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context) == EGL_TRUE;
    }
    std::string kind() const override { return "egl-surfaceless"; }

    static std::unique_ptr<EglContext> create() {
        auto c = std::make_unique<EglContext>();
        // Surfaceless first: it needs no X server and no GPU device node. eglGetPlatformDisplay itself has
        // no provider in epoxy, so the EXT entry point it is.
        if (epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless"))
            c->display =
                eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (c->display == EGL_NO_DISPLAY) c->display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
        if (c->display == EGL_NO_DISPLAY) return nullptr;
        EGLint major = 0, minor = 0;
        if (!eglInitialize(c->display, &major, &minor)) {
            c->display = EGL_NO_DISPLAY;
            return nullptr;
        }
        if (!eglBindAPI(EGL_OPENGL_API)) return nullptr;
        const EGLint configAttrs[] = {EGL_RENDERABLE_TYPE,
                                      EGL_OPENGL_BIT,
                                      EGL_RED_SIZE,
                                      8,
                                      EGL_GREEN_SIZE,
                                      8,
                                      EGL_BLUE_SIZE,
                                      8,
                                      EGL_ALPHA_SIZE,
                                      8,
                                      EGL_DEPTH_SIZE,
                                      24,
                                      EGL_NONE};
        EGLConfig config = nullptr;
        EGLint count = 0;
        if (!eglChooseConfig(c->display, configAttrs, &config, 1, &count) || count < 1) config = nullptr;
        const EGLint contextAttrs[] = {EGL_CONTEXT_MAJOR_VERSION,
                                       3,
                                       EGL_CONTEXT_MINOR_VERSION,
                                       3,
                                       EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                       EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                       EGL_NONE};
        c->context = eglCreateContext(c->display, config, EGL_NO_CONTEXT, contextAttrs);
        if (c->context == EGL_NO_CONTEXT || !c->makeCurrent()) return nullptr;
        return c;
    }
};

struct SdlContext final : Context {
    SDL_Window* win = nullptr;
    SDL_GLContext gl = nullptr;
    bool offscreen = false;
    ~SdlContext() override {
        if (gl) SDL_GL_DeleteContext(gl);
        if (win) SDL_DestroyWindow(win);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    bool makeCurrent() override { return SDL_GL_MakeCurrent(win, gl) == 0; }
    void swap() override {
        if (!offscreen) SDL_GL_SwapWindow(win);
    }
    SDL_Window* window() const override { return offscreen ? nullptr : win; }
    std::string kind() const override { return offscreen ? "sdl-offscreen" : "window"; }

    static std::unique_ptr<SdlContext> create(const WindowOptions& o, bool offscreen) {
        if (offscreen) SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return nullptr;
        auto c = std::make_unique<SdlContext>();
        c->offscreen = offscreen;
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
        if (offscreen)
            flags |= SDL_WINDOW_HIDDEN;
        else if (o.fullscreen)
            flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
        c->win = SDL_CreateWindow(o.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, o.width,
                                  o.height, flags);
        if (!c->win) return nullptr;
        c->gl = SDL_GL_CreateContext(c->win);
        if (!c->gl || !c->makeCurrent()) return nullptr;
        // The game paces its own frames to the target rate, whatever the screen's refresh.
        SDL_GL_SetSwapInterval(0);
        return c;
    }
};

bool haveDisplay() {
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}

// ---- GL objects ----

GLuint compile(GLenum type, const std::string& source) {
    GLuint s = glCreateShader(type);
    const char* src = source.c_str();
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        Log::error(std::string("render: shader does not compile: ") + log);
    }
    return s;
}

GLuint link(const std::string& vs, const std::string& fs, const std::string& defines = "") {
    const std::string head = "#version 330 core\n" + defines;
    GLuint v = compile(GL_VERTEX_SHADER, head + vs), f = compile(GL_FRAGMENT_SHADER, head + fs);
    GLuint p = glCreateProgram();
    glAttachShader(p, v);
    glAttachShader(p, f);
    glLinkProgram(p);
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetProgramInfoLog(p, sizeof log, nullptr, log);
        Log::error(std::string("render: shader does not link: ") + log);
    }
    return p;
}

// The scene shader kinds a material can name; each is compiled per texture use (see gl_shaders.h).
enum class SceneKind { Lit, Unlit, Transparent, CarBody };
constexpr int kSceneKinds = 4;
constexpr int kTexturedVariant = 1 * kSceneKinds, kDecalVariant = 2 * kSceneKinds;
constexpr int kSceneVariants = 4 * kSceneKinds;

struct SceneProgram {
    GLuint id = 0;
    GLint viewProj, eye, color, mainTex, lightDir, lightColor, ambient, fogColor, fog, paint, decal, opacity;
    // What this program was last given, so a batch uploads only what changed: passes count up, and a
    // program not yet set up in the current pass takes the pass's values once.
    uint64_t pass = 0;
    Color lastColor{-1, -1, -1, -1}, lastPaint{-1, -1, -1, -1};
    float lastOpacity = -1;

    void load(int variant) {
        static const char* const kinds[kSceneKinds] = {"LIT", "UNLIT", "TRANSPARENT", "CAR_BODY"};
        std::string defines = std::string("#define ") + kinds[variant % kSceneKinds] + "\n";
        if (variant & kTexturedVariant) defines += "#define TEXTURED\n";
        if (variant & kDecalVariant) defines += "#define DECAL\n";
        id = link(glsl::sceneVertex, glsl::sceneFragment, defines);
        auto u = [this](const char* n) { return glGetUniformLocation(id, n); };
        viewProj = u("uViewProj");
        eye = u("uEye");
        color = u("uColor");
        mainTex = u("uMainTex");
        lightDir = u("uLightDir");
        lightColor = u("uLightColor");
        ambient = u("uAmbient");
        fogColor = u("uFogColor");
        fog = u("uFogLine");
        paint = u("uPaint");
        decal = u("uDecal");
        opacity = u("uOpacity");
        glUseProgram(id);
        glUniform1i(mainTex, 0);
        glUniform1i(decal, 1);
    }
};

struct GpuMesh {
    GLuint vao = 0, vbo = 0, ibo = 0;
    uint64_t version = 0;
    GLsizei indexCount = 0;
    size_t vboBytes = 0, iboBytes = 0;
    int64_t lastFrame = 0;
};

struct GpuTexture {
    GLuint id = 0;
    uint64_t version = 0;
    int64_t lastFrame = 0;
};

struct Target {
    GLuint fbo = 0, colour = 0, depth = 0;
    // Render textures only: the same picture with row 0 at the top, the way the game's textures and images
    // hold their rows. Materials sample it as they sample an uploaded texture, and reading it back needs no
    // flip.
    GLuint uprightFbo = 0, upright = 0;
    int w = 0, h = 0;
};

void destroyTarget(Target& t) {
    if (t.fbo) glDeleteFramebuffers(1, &t.fbo);
    if (t.colour) glDeleteTextures(1, &t.colour);
    if (t.depth) glDeleteRenderbuffers(1, &t.depth);
    if (t.uprightFbo) glDeleteFramebuffers(1, &t.uprightFbo);
    if (t.upright) glDeleteTextures(1, &t.upright);
    t = {};
}

GLuint makeColourTexture(int w, int h) {
    GLuint id = 0;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    return id;
}

bool makeTarget(Target& t, int w, int h, bool upright) {
    destroyTarget(t);
    t.w = w;
    t.h = h;
    t.colour = makeColourTexture(w, h);
    glGenRenderbuffers(1, &t.depth);
    glBindRenderbuffer(GL_RENDERBUFFER, t.depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
    bool uprightComplete = true;
    if (upright) {
        t.upright = makeColourTexture(w, h);
        glGenFramebuffers(1, &t.uprightFbo);
        glBindFramebuffer(GL_FRAMEBUFFER, t.uprightFbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.upright, 0);
        uprightComplete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }
    glGenFramebuffers(1, &t.fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.colour, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, t.depth);
    return uprightComplete && glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

// Rows come out of GL bottom row first; the game's images have row 0 at the top. The upright copy turns
// them round on the GPU (a mirrored 1:1 copy, every pixel as it was).
void makeUpright(const Target& t) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, t.fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, t.uprightFbo);
    glDisable(GL_SCISSOR_TEST);
    glBlitFramebuffer(0, 0, t.w, t.h, 0, t.h, t.w, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
}

// The screen's frame, flipped on the CPU: a GPU copy of a whole frame costs a software renderer more than
// the flip. Rows are swapped in place, so no scratch row is allocated on every read.
void readTarget(const Target& t, std::vector<uint8_t>& out) {
    out.resize(static_cast<size_t>(t.w) * t.h * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, t.fbo);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, t.w, t.h, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    const size_t row = static_cast<size_t>(t.w) * 4;
    for (int y = 0; y < t.h / 2; ++y) {
        uint8_t* a = out.data() + y * row;
        uint8_t* b = out.data() + (t.h - 1 - y) * row;
        std::swap_ranges(a, a + row, b);
    }
}

// The upright copy as it was last made, into `out` (sized once; the same buffer is reused frame to frame).
void readUpright(const Target& t, std::vector<uint8_t>& out) {
    out.resize(static_cast<size_t>(t.w) * t.h * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, t.uprightFbo);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, t.w, t.h, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
}

GLint clampToInt(float v) { return static_cast<GLint>(std::clamp(v, -1e8f, 1e8f)); }

// ---- the renderer ----

class GlRendererImpl final : public GlRenderer {
  public:
    GlRendererImpl(std::unique_ptr<Context> ctx, int w, int h) : ctx_(std::move(ctx)) {
        initGl();
        int dw = w, dh = h;
        if (SDL_Window* win = ctx_->window()) SDL_GL_GetDrawableSize(win, &dw, &dh);
        resize(dw, dh);
    }

    ~GlRendererImpl() override {
        if (!ctx_->makeCurrent()) return;
        waitForFrameInFlight();
        for (auto& [id, m] : meshes_) freeMesh(m);
        for (auto& [id, t] : textures_) glDeleteTextures(1, &t.id);
        for (auto& [id, t] : renderTargets_) {
            // A picture outlives its renderer on the CPU: read it back now, while the GPU still holds it.
            if (auto colour = t.colour.lock()) colour->dropPixelSource();
            if (auto rt = t.owner.lock()) {
                rt->framebuffer = 0;
                rt->owner = nullptr;
            }
            destroyTarget(t.target);
        }
        destroyTarget(main_);
        GLuint buffers[] = {instanceVbo_, uiVbo_, uiIbo_};
        glDeleteBuffers(3, buffers);
        GLuint vaos[] = {uiVao_, skyVao_};
        glDeleteVertexArrays(2, vaos);
        GLuint skyBuffers[] = {skyVbo_, skyIbo_};
        glDeleteBuffers(2, skyBuffers);
        glDeleteTextures(1, &white_);
        for (SceneProgram& p : scenePrograms_)
            if (p.id) glDeleteProgram(p.id);
        glDeleteProgram(sky_);
        glDeleteProgram(ui_);
    }

    std::string backendName() const override { return "gl"; }
    SDL_Window* sdlWindow() const override { return ctx_->window(); }
    std::string surfaceKind() const override { return ctx_->kind(); }
    std::string deviceName() const override { return device_; }
    int width() const override { return main_.w; }
    int height() const override { return main_.h; }
    const RenderStats& stats() const override { return stats_; }

    void resize(int w, int h) override {
        w = std::max(1, w);
        h = std::max(1, h);
        if (w == main_.w && h == main_.h) return;
        ctx_->makeCurrent();
        if (!makeTarget(main_, w, h, false)) Log::error("render: the frame buffer is incomplete");
        // Read back before the first frame, a new size shows black rather than old memory.
        glDisable(GL_SCISSOR_TEST);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }

    void setFullscreen(bool on) override {
        SDL_Window* win = ctx_->window();
        if (!win) return;
        const bool wasFullscreen = (SDL_GetWindowFlags(win) & SDL_WINDOW_FULLSCREEN) != 0;
        if (on && !wasFullscreen) SDL_GetWindowSize(win, &windowedW_, &windowedH_);
        SDL_SetWindowFullscreen(win, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
        // Without a window manager (or with a slow one) the window keeps the screen's size after leaving
        // fullscreen; the size it had before is put back explicitly.
        if (!on && wasFullscreen && windowedW_ > 0 && windowedH_ > 0)
            SDL_SetWindowSize(win, windowedW_, windowedH_);
        int dw = 0, dh = 0;
        SDL_GL_GetDrawableSize(win, &dw, &dh);
        resize(dw, dh);
    }

    void renderFrame(const UiDrawList* ui) override {
        ctx_->makeCurrent();
        waitForFrameInFlight();
        ++frame_;
        stats_ = {};
        const RenderSettings& rs = RenderSettings::current();

        std::vector<CameraPass> passes = collector_.collect(main_.w, main_.h);
        // Screen pixels no camera covers are black. When the first camera fills the whole screen with sky
        // or a colour, it clears everything itself and this clear would only cost a full-screen pass.
        const bool firstFillsScreen = !passes.empty() && !passes[0].target && passes[0].x == 0 &&
                                      passes[0].y == 0 && passes[0].width == main_.w &&
                                      passes[0].height == main_.h &&
                                      (passes[0].camera->clearFlags == Camera::Clear::Skybox ||
                                       passes[0].camera->clearFlags == Camera::Clear::SolidColor);
        if (!firstFillsScreen) {
            glBindFramebuffer(GL_FRAMEBUFFER, main_.fbo);
            glDisable(GL_SCISSOR_TEST);
            glViewport(0, 0, main_.w, main_.h);
            glDepthMask(GL_TRUE);
            glClearColor(0, 0, 0, 1);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        }

        std::vector<RenderTexture*> drawnTargets;
        for (const CameraPass& pass : passes) {
            const Target* t = &main_;
            if (pass.target) {
                t = &targetFor(*pass.target);
                if (std::find(drawnTargets.begin(), drawnTargets.end(), pass.target) == drawnTargets.end())
                    drawnTargets.push_back(pass.target);
            }
            drawPass(pass, *t, rs);
            countPass(stats_, pass);
        }
        drawUi(ui);
        countUi(stats_, ui);

        // Materials sample a render texture straight from the GPU, one frame behind its camera as before;
        // its CPU copy is read back only when something reads it (see targetFor).
        for (RenderTexture* rt : drawnTargets) {
            makeUpright(renderTargets_[rt->id()].target);
            rt->backend->colour->releasePixels();
            rt->backend->colour->markChanged();
        }
        forgetUnused();
        inFlight_ = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    }

    void present() override {
        SDL_Window* win = ctx_->window();
        if (!win) return;
        int dw = 0, dh = 0;
        SDL_GL_GetDrawableSize(win, &dw, &dh);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, main_.fbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glDisable(GL_SCISSOR_TEST);
        glBlitFramebuffer(0, 0, main_.w, main_.h, 0, 0, dw, dh, GL_COLOR_BUFFER_BIT, GL_LINEAR);
        ctx_->swap();
    }

    std::vector<uint8_t> readPixels() override {
        std::vector<uint8_t> px;
        readPixels(px);
        return px;
    }
    void readPixels(std::vector<uint8_t>& out) override {
        ctx_->makeCurrent();
        readTarget(main_, out);
    }

  private:
    // Off-screen nothing waits for a swap, so a run on the manual clock would queue frame after frame for
    // the GL driver (every one holding its buffers: gigabytes on a software renderer). Each frame first
    // waits until the one before it has been drawn, so at most one frame is ever in flight.
    void waitForFrameInFlight() {
        if (!inFlight_) return;
        glClientWaitSync(inFlight_, GL_SYNC_FLUSH_COMMANDS_BIT, 5'000'000'000ull);
        glDeleteSync(inFlight_);
        inFlight_ = nullptr;
    }

    void initGl() {
        if (const auto* r = glGetString(GL_RENDERER)) device_ = reinterpret_cast<const char*>(r);
        // Only the interface's program now: the boot screen draws nothing else. The scene's variants and the
        // sky are compiled when first drawn (see program() and drawSky()).
        buildSkyDome();
        ui_ = link(glsl::uiVertex, glsl::uiFragment);
        uiScreen_ = glGetUniformLocation(ui_, "uScreen");
        uiMode_ = glGetUniformLocation(ui_, "uMode");
        glUseProgram(ui_);
        glUniform1i(glGetUniformLocation(ui_, "uTex"), 0);

        glGenBuffers(1, &instanceVbo_);
        glGenVertexArrays(1, &uiVao_);
        glGenBuffers(1, &uiVbo_);
        glGenBuffers(1, &uiIbo_);
        glBindVertexArray(uiVao_);
        glBindBuffer(GL_ARRAY_BUFFER, uiVbo_);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, uiIbo_);
        static_assert(sizeof(UiVertex) == 8 * sizeof(float));
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(UiVertex), reinterpret_cast<void*>(0));
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(UiVertex), reinterpret_cast<void*>(8));
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(UiVertex), reinterpret_cast<void*>(16));
        glBindVertexArray(0);

        glGenTextures(1, &white_);
        glBindTexture(GL_TEXTURE_2D, white_);
        const uint8_t px[4] = {255, 255, 255, 255};
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    }

    // -- resources --

    void freeMesh(GpuMesh& m) {
        glDeleteVertexArrays(1, &m.vao);
        glDeleteBuffers(1, &m.vbo);
        glDeleteBuffers(1, &m.ibo);
    }

    GpuMesh& meshFor(const Mesh& mesh) {
        GpuMesh& g = meshes_[mesh.id()];
        g.lastFrame = frame_;
        if (!g.vao) {
            glGenVertexArrays(1, &g.vao);
            glGenBuffers(1, &g.vbo);
            glGenBuffers(1, &g.ibo);
            glBindVertexArray(g.vao);
            glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
            const GLsizei stride = kVertexFloats * sizeof(float);
            const int sizes[] = {3, 3, 2, 4};
            size_t offset = 0;
            for (GLuint i = 0; i < 4; ++i) {
                glEnableVertexAttribArray(i);
                glVertexAttribPointer(i, sizes[i], GL_FLOAT, GL_FALSE, stride,
                                      reinterpret_cast<void*>(offset));
                offset += sizes[i] * sizeof(float);
            }
            for (GLuint i = 4; i <= 8; ++i) {
                glEnableVertexAttribArray(i);
                glVertexAttribDivisor(i, 1);
            }
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
        }
        if (g.version != mesh.version() || mesh.dynamic) {
            // Missing streams get neutral values: no colours = white, no normals = up.
            const size_t n = mesh.vertices.size();
            scratch_.resize(n * kVertexFloats);
            for (size_t i = 0; i < n; ++i) {
                float* d = &scratch_[i * kVertexFloats];
                const Vec3& p = mesh.vertices[i];
                Vec3 nn = i < mesh.normals.size() ? mesh.normals[i] : Vec3(0, 1, 0);
                Vec2 uv = i < mesh.uvs.size() ? mesh.uvs[i] : Vec2(0);
                Color c = i < mesh.colors.size() ? mesh.colors[i] : Color{1, 1, 1, 1};
                const float v[kVertexFloats] = {p.x,  p.y,  p.z, nn.x, nn.y, nn.z,
                                                uv.x, uv.y, c.r, c.g,  c.b,  c.a};
                std::memcpy(d, v, sizeof v);
            }
            // Indices that point past the vertices would read outside the buffer: drop those triangles.
            indexScratch_.clear();
            for (size_t i = 0; i + 2 < mesh.indices.size(); i += 3)
                if (mesh.indices[i] < n && mesh.indices[i + 1] < n && mesh.indices[i + 2] < n)
                    indexScratch_.insert(indexScratch_.end(), mesh.indices.begin() + i,
                                         mesh.indices.begin() + i + 3);
            glBindVertexArray(g.vao);
            glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
            size_t vb = scratch_.size() * sizeof(float), ib = indexScratch_.size() * sizeof(uint32_t);
            GLenum usage = mesh.dynamic ? GL_STREAM_DRAW : GL_STATIC_DRAW;
            if (vb > g.vboBytes || mesh.dynamic) {
                glBufferData(GL_ARRAY_BUFFER, vb, scratch_.data(), usage);
                g.vboBytes = vb;
            } else {
                glBufferSubData(GL_ARRAY_BUFFER, 0, vb, scratch_.data());
            }
            if (ib > g.iboBytes || mesh.dynamic) {
                glBufferData(GL_ELEMENT_ARRAY_BUFFER, ib, indexScratch_.data(), usage);
                g.iboBytes = ib;
            } else {
                glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, ib, indexScratch_.data());
            }
            g.indexCount = static_cast<GLsizei>(indexScratch_.size());
            g.version = mesh.version();
        }
        return g;
    }

    GLuint textureFor(const Texture* tex) {
        if (!tex) return white_;
        if (!targetByColour_.empty())
            if (auto it = targetByColour_.find(tex->id()); it != targetByColour_.end()) {
                const GLuint id = renderTargets_[it->second].target.upright;
                glBindTexture(GL_TEXTURE_2D, id);
                setSampling(*tex);
                return id;
            }
        GpuTexture& g = textures_[tex->id()];
        g.lastFrame = frame_;
        if (!g.id) glGenTextures(1, &g.id);
        glBindTexture(GL_TEXTURE_2D, g.id);
        if (g.version != tex->version()) {
            if (tex->pixelsPending()) {
                // Another renderer's picture reads itself back in that renderer's context.
                tex->ensurePixels();
                ctx_->makeCurrent();
                glBindTexture(GL_TEXTURE_2D, g.id);
            }
            const bool complete = tex->pixels.size() >= static_cast<size_t>(tex->width()) * tex->height() * 4;
            const uint8_t magenta[4] = {255, 0, 255, 255};
            if (complete)
                glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, tex->width(), tex->height(), 0, GL_RGBA,
                             GL_UNSIGNED_BYTE, tex->pixels.data());
            else  // a texture whose pixel array is short would be read past its end
                glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, magenta);
            // Texture rows are stored top row first; GL's v = 0 is the first row uploaded, which matches the
            // game's convention of v = 0 at the top.
            setSampling(*tex);
            g.version = tex->version();
            // A texture that can make its pixels again keeps no CPU copy once the GPU has them.
            tex->releasePixels();
        }
        return g.id;
    }

    static void setSampling(const Texture& tex) {
        GLint filter = tex.filterLinear ? GL_LINEAR : GL_NEAREST;
        GLint wrap = tex.repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    }

    struct RenderTargetEntry {
        Target target;
        std::weak_ptr<RenderTexture::BackendData> owner;
        // The picture as a texture: it can outlive its render texture (a sprite still shows it), and the GL
        // objects stay as long as it does.
        std::weak_ptr<Texture> colour;
        int64_t lastFrame = 0;
    };

    // A render texture's CPU copy, read back when something reads its pixels after a frame drew it.
    void readBack(uint64_t targetId, std::vector<uint8_t>& out) {
        auto it = renderTargets_.find(targetId);
        if (it == renderTargets_.end() || !it->second.target.uprightFbo) return;
        ctx_->makeCurrent();
        readUpright(it->second.target, out);
    }

    Target& targetFor(RenderTexture& rt) {
        RenderTargetEntry& e = renderTargets_[rt.id()];
        e.lastFrame = frame_;
        if (!e.target.fbo || e.target.w != rt.width() || e.target.h != rt.height()) {
            if (!makeTarget(e.target, rt.width(), rt.height(), true))
                Log::error("render: a render texture is incomplete");
            // Parts no camera covers read back as transparent black, never as whatever the memory held.
            glDisable(GL_SCISSOR_TEST);
            glClearColor(0, 0, 0, 0);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            glBindFramebuffer(GL_FRAMEBUFFER, e.target.uprightFbo);
            glClear(GL_COLOR_BUFFER_BIT);
            e.owner = rt.backend;
            e.colour = rt.backend->colour;
            targetByColour_[rt.backend->colour->id()] = rt.id();
            rt.backend->colour->setPixelSource(
                [this, id = rt.id()](std::vector<uint8_t>& px) { readBack(id, px); });
            rt.backend->framebuffer = e.target.fbo;
            rt.backend->colourTexture = e.target.colour;
            rt.backend->depthBuffer = e.target.depth;
            rt.backend->owner = this;
        }
        return e.target;
    }

    void forgetUnused() {
        if (frame_ % 60 != 0) return;
        for (auto it = meshes_.begin(); it != meshes_.end();) {
            if (frame_ - it->second.lastFrame > kForgetAfterFrames) {
                freeMesh(it->second);
                it = meshes_.erase(it);
            } else {
                ++it;
            }
        }
        for (auto it = textures_.begin(); it != textures_.end();) {
            if (frame_ - it->second.lastFrame > kForgetAfterFrames) {
                glDeleteTextures(1, &it->second.id);
                it = textures_.erase(it);
            } else {
                ++it;
            }
        }
        for (auto it = renderTargets_.begin(); it != renderTargets_.end();) {
            if (it->second.colour.expired()) {
                std::erase_if(targetByColour_, [&](const auto& kv) { return kv.second == it->first; });
                destroyTarget(it->second.target);
                it = renderTargets_.erase(it);
            } else {
                ++it;
            }
        }
    }

    // -- drawing --

    static SceneKind kindOf(const Material& m) {
        if (m.shader == "unlit") return SceneKind::Unlit;
        if (m.shader == "transparent") return SceneKind::Transparent;
        if (m.shader == "carBody") return SceneKind::CarBody;
        return SceneKind::Lit;
    }

    SceneProgram& program(int variant) {
        SceneProgram& p = scenePrograms_[variant];
        if (!p.id) p.load(variant);
        return p;
    }

    void drawPass(const CameraPass& pass, const Target& t, const RenderSettings& rs) {
        const Camera& cam = *pass.camera;
        glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
        glViewport(pass.x, pass.y, pass.width, pass.height);
        glScissor(pass.x, pass.y, pass.width, pass.height);
        glEnable(GL_SCISSOR_TEST);
        glDepthMask(GL_TRUE);
        const Mat4 viewProj = pass.projection * pass.view;
        Mat4 viewRotation = pass.view;
        viewRotation[3] = Vec4(0, 0, 0, 1);
        const Mat4 skyMatrix = pass.projection * viewRotation;
        switch (cam.clearFlags) {
            case Camera::Clear::Skybox: {
                // Below the horizon the sky is the horizon's colour all the way down: the clear paints it for
                // free, and the dome drawn after the opaque scene only has to cover what is above it.
                const Color& c = rs.skyHorizon;
                glClearColor(c.r, c.g, c.b, 1);
                glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
                break;
            }
            case Camera::Clear::SolidColor: {
                const Color& c = cam.backgroundColor;
                glClearColor(c.r, c.g, c.b, 1);
                glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
                break;
            }
            case Camera::Clear::DepthOnly:
                glClear(GL_DEPTH_BUFFER_BIT);
                break;
            case Camera::Clear::Nothing:
                break;
        }

        // Alpha in the target stays as cleared, so a read-back frame is opaque in a window and an FBO alike.
        glEnable(GL_BLEND);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        // Opaque meshes draw both sides, so a face wound the wrong way still shows, unless the batch knows
        // the mesh is a closed solid seen from outside (its far side can never show). Transparent ones draw
        // only the faces turned towards the camera, or a see-through car would show its own far side through
        // itself. Outward faces (cross(b - a, c - a) pointing out) come out clockwise on screen in the
        // engine's left-handed frame.
        glFrontFace(GL_CW);
        glCullFace(GL_BACK);
        glDisable(GL_CULL_FACE);

        // Every instance of the pass in one upload; each batch points its instance attributes at its slice.
        instances_.clear();
        for (const RenderBatch& b : pass.batches)
            for (const RenderInstance& in : b.instances) {
                const float* m = glm::value_ptr(in.model);
                instances_.insert(instances_.end(), m, m + 16);
                instances_.push_back(in.lightLevel);
            }
        glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
        glBufferData(GL_ARRAY_BUFFER, instances_.size() * sizeof(float), instances_.data(), GL_STREAM_DRAW);

        Vec3 toLight = -rs.lightDirection;
        toLight = glm::length(toLight) > 0 ? glm::normalize(toLight) : Vec3(0, 1, 0);
        // Linear fog as a line in the distance: 1 (clear) up to fogStart, 0 (all fog) from fogEnd.
        Vec2 fogLine{0, 1};
        if (rs.fog) {
            float range = std::max(rs.fogEnd - rs.fogStart, 1e-3f);
            fogLine = {-1.0f / range, rs.fogEnd / range};
        }
        const uint64_t passId = ++passCount_;

        // Fixed-function state as this loop last set it, so neighbouring batches that agree change nothing.
        struct DrawState {
            int blend = -1, cull = -1, depthWrite = -1;
            const Texture* unit[2] = {nullptr, nullptr};
            bool unitKnown[2] = {false, false};
        } state;
        auto setCap = [](int& current, GLenum cap, bool on) {
            if (current == static_cast<int>(on)) return;
            if (on)
                glEnable(cap);
            else
                glDisable(cap);
            current = on;
        };
        auto bindTexture = [&](int unit, const Texture* tex) {
            if (state.unitKnown[unit] && state.unit[unit] == tex) return;
            glActiveTexture(GL_TEXTURE0 + unit);
            textureFor(tex);  // binds it to the active unit, uploading it first when it changed
            state.unit[unit] = tex;
            state.unitKnown[unit] = true;
        };
        static const std::string kPaint = "paintColor", kOpacity = "opacity", kDecal = "decal",
                                 kMainTex = "mainTex";

        size_t first = 0;
        SceneProgram* bound = nullptr;
        bool skyPending = cam.clearFlags == Camera::Clear::Skybox;
        for (const RenderBatch& b : pass.batches) {
            const Material& mat = *b.material;
            if (skyPending && mat.transparent()) {
                drawSky(skyMatrix, rs);
                skyPending = false;
                bound = nullptr;
                state.blend = state.cull = state.depthWrite = -1;
            }
            const SceneKind kind = kindOf(mat);
            const bool carBody = kind == SceneKind::CarBody;
            const Texture* mainTex = mat.mainTexture.get();
            if (!mainTex)
                if (auto it = mat.textures.find(kMainTex); it != mat.textures.end())
                    mainTex = it->second.get();
            const Texture* decal = nullptr;
            if (carBody)
                if (auto it = mat.textures.find(kDecal); it != mat.textures.end()) decal = it->second.get();
            const int variant =
                static_cast<int>(kind) + (mainTex ? kTexturedVariant : 0) + (decal ? kDecalVariant : 0);

            SceneProgram& p = program(variant);
            if (bound != &p) {
                glUseProgram(p.id);
                bound = &p;
            }
            if (p.pass != passId) {
                glUniformMatrix4fv(p.viewProj, 1, GL_FALSE, glm::value_ptr(viewProj));
                glUniform3f(p.eye, pass.eye.x, pass.eye.y, pass.eye.z);
                glUniform3f(p.lightDir, toLight.x, toLight.y, toLight.z);
                glUniform3f(p.lightColor, rs.lightColor.r, rs.lightColor.g, rs.lightColor.b);
                glUniform3f(p.ambient, rs.ambientColor.r, rs.ambientColor.g, rs.ambientColor.b);
                glUniform3f(p.fogColor, rs.fogColor.r, rs.fogColor.g, rs.fogColor.b);
                glUniform2f(p.fog, fogLine.x, fogLine.y);
                p.pass = passId;
            }
            // The car body takes its colour from the paint; its own colour only decides blending below.
            const Color c = carBody ? Color{1, 1, 1, 1} : mat.color;
            if (!(c == p.lastColor)) {
                glUniform4f(p.color, c.r, c.g, c.b, c.a);
                p.lastColor = c;
            }
            const float opacity = carBody ? mat.getFloat(kOpacity, 1) : 1;
            if (carBody) {
                Color paint = mat.getColor(kPaint, mat.color);
                if (!(paint == p.lastPaint)) {
                    glUniform4f(p.paint, paint.r, paint.g, paint.b, paint.a);
                    p.lastPaint = paint;
                }
                if (opacity != p.lastOpacity) {
                    glUniform1f(p.opacity, opacity);
                    p.lastOpacity = opacity;
                }
                if (decal) bindTexture(1, decal);
            }
            if (mainTex) bindTexture(0, mainTex);
            if (state.depthWrite != static_cast<int>(!mat.transparent())) {
                glDepthMask(mat.transparent() ? GL_FALSE : GL_TRUE);
                state.depthWrite = !mat.transparent();
            }
            setCap(state.cull, GL_CULL_FACE, mat.transparent() || b.cullBackFaces);
            // Blending reads the target back for every pixel: only what can be see-through pays for it.
            const float alpha = carBody ? opacity * mat.color.a : mat.color.a;
            setCap(state.blend, GL_BLEND, mat.transparent() || (kind != SceneKind::Lit && alpha < 1));

            GpuMesh& g = meshFor(*b.mesh);
            glBindVertexArray(g.vao);
            glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
            const GLsizei stride = kInstanceFloats * sizeof(float);
            size_t base = first * kInstanceFloats * sizeof(float);
            for (GLuint col = 0; col < 4; ++col)
                glVertexAttribPointer(4 + col, 4, GL_FLOAT, GL_FALSE, stride,
                                      reinterpret_cast<void*>(base + col * 4 * sizeof(float)));
            glVertexAttribPointer(8, 1, GL_FLOAT, GL_FALSE, stride,
                                  reinterpret_cast<void*>(base + 16 * sizeof(float)));
            glDrawElementsInstanced(GL_TRIANGLES, g.indexCount, GL_UNSIGNED_INT, nullptr,
                                    static_cast<GLsizei>(b.instances.size()));
            first += b.instances.size();
        }
        if (skyPending) drawSky(skyMatrix, rs);
        glActiveTexture(GL_TEXTURE0);
        glBindVertexArray(0);
        glDepthMask(GL_TRUE);
        glDisable(GL_CULL_FACE);
        glDisable(GL_SCISSOR_TEST);
    }

    // Rings of directions from the horizon to straight up, denser near the horizon where the gradient
    // bends; colours come from the shader, so RenderSettings changes show at once. Below the horizon the
    // pass's clear already has the sky's colour.
    void buildSkyDome() {
        const float elevations[] = {0, 3, 7, 12, 18, 26, 36, 50, 68, 90};
        constexpr int kSegments = 32, kRings = sizeof elevations / sizeof elevations[0];
        std::vector<float> dirs;
        std::vector<uint32_t> idx;
        for (int r = 0; r < kRings; ++r) {
            float e = glm::radians(elevations[r]);
            for (int s = 0; s <= kSegments; ++s) {
                float a = 2.0f * 3.14159265f * static_cast<float>(s) / kSegments;
                dirs.insert(dirs.end(), {std::cos(e) * std::sin(a), std::sin(e), std::cos(e) * std::cos(a)});
            }
        }
        for (int r = 0; r + 1 < kRings; ++r)
            for (int s = 0; s < kSegments; ++s) {
                uint32_t a = r * (kSegments + 1) + s, b = a + 1, c = a + kSegments + 1, d = c + 1;
                idx.insert(idx.end(), {a, c, b, b, c, d});
            }
        skyIndexCount_ = static_cast<GLsizei>(idx.size());
        glGenVertexArrays(1, &skyVao_);
        glGenBuffers(1, &skyVbo_);
        glGenBuffers(1, &skyIbo_);
        glBindVertexArray(skyVao_);
        glBindBuffer(GL_ARRAY_BUFFER, skyVbo_);
        glBufferData(GL_ARRAY_BUFFER, dirs.size() * sizeof(float), dirs.data(), GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 3 * sizeof(float), nullptr);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, skyIbo_);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, idx.size() * sizeof(uint32_t), idx.data(), GL_STATIC_DRAW);
        glBindVertexArray(0);
    }

    void drawSky(const Mat4& viewRotProj, const RenderSettings& rs) {
        // Depth-tested against the far plane: only pixels the opaque scene left empty are shaded.
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glDisable(GL_BLEND);
        glDisable(GL_CULL_FACE);
        glDepthMask(GL_FALSE);
        if (!sky_) {
            sky_ = link(glsl::skyVertex, glsl::skyFragment);
            skyInvViewProj_ = glGetUniformLocation(sky_, "uViewRotProj");
            skyTop_ = glGetUniformLocation(sky_, "uTop");
            skyHorizon_ = glGetUniformLocation(sky_, "uHorizon");
        }
        glUseProgram(sky_);
        glUniformMatrix4fv(skyInvViewProj_, 1, GL_FALSE, glm::value_ptr(viewRotProj));
        glUniform3f(skyTop_, rs.skyTop.r, rs.skyTop.g, rs.skyTop.b);
        glUniform3f(skyHorizon_, rs.skyHorizon.r, rs.skyHorizon.g, rs.skyHorizon.b);
        glBindVertexArray(skyVao_);
        glDrawElements(GL_TRIANGLES, skyIndexCount_, GL_UNSIGNED_INT, nullptr);
        glEnable(GL_BLEND);
    }

    void drawUi(const UiDrawList* ui) {
        if (!ui || ui->commands.empty() || ui->vertices.empty()) return;
        glBindFramebuffer(GL_FRAMEBUFFER, main_.fbo);
        glViewport(0, 0, main_.w, main_.h);
        glDisable(GL_DEPTH_TEST);
        glDepthMask(GL_FALSE);
        glEnable(GL_BLEND);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
        glEnable(GL_SCISSOR_TEST);
        glUseProgram(ui_);
        glUniform2f(uiScreen_, static_cast<float>(main_.w), static_cast<float>(main_.h));
        glBindVertexArray(uiVao_);
        glBindBuffer(GL_ARRAY_BUFFER, uiVbo_);
        glBufferData(GL_ARRAY_BUFFER, ui->vertices.size() * sizeof(UiVertex), ui->vertices.data(),
                     GL_STREAM_DRAW);
        // Commands that reach past the index list or vertices would draw garbage: keep only whole triangles
        // with indices that exist.
        uiIndices_.clear();
        const auto nv = static_cast<uint32_t>(ui->vertices.size());
        struct Range {
            size_t first, count;
        };
        std::vector<Range> ranges;
        for (const UiDrawCommand& c : ui->commands) {
            size_t start = uiIndices_.size();
            size_t end =
                std::min<size_t>(static_cast<size_t>(c.firstIndex) + c.indexCount, ui->indices.size());
            for (size_t i = c.firstIndex; i + 3 <= end; i += 3) {
                uint32_t a = ui->indices[i], b = ui->indices[i + 1], d = ui->indices[i + 2];
                if (a < nv && b < nv && d < nv) uiIndices_.insert(uiIndices_.end(), {a, b, d});
            }
            ranges.push_back({start, uiIndices_.size() - start});
        }
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, uiIbo_);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, uiIndices_.size() * sizeof(uint32_t), uiIndices_.data(),
                     GL_STREAM_DRAW);
        glActiveTexture(GL_TEXTURE0);
        for (size_t k = 0; k < ui->commands.size(); ++k) {
            const UiDrawCommand& c = ui->commands[k];
            if (ranges[k].count == 0) continue;
            // Clip rectangles are window pixels with y down; GL's scissor counts from the bottom.
            GLint x0 = std::max(0, clampToInt(std::floor(c.clip.x)));
            GLint y0 = std::max(0, clampToInt(std::floor(c.clip.y)));
            GLint x1 = std::min(main_.w, clampToInt(std::ceil(c.clip.x + c.clip.width)));
            GLint y1 = std::min(main_.h, clampToInt(std::ceil(c.clip.y + c.clip.height)));
            if (x1 <= x0 || y1 <= y0) continue;
            glScissor(x0, main_.h - y1, x1 - x0, y1 - y0);
            glUniform1i(uiMode_, !c.texture ? 0 : (c.alphaTexture ? 2 : 1));
            glBindTexture(GL_TEXTURE_2D, textureFor(c.texture.get()));
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(ranges[k].count), GL_UNSIGNED_INT,
                           reinterpret_cast<void*>(ranges[k].first * sizeof(uint32_t)));
        }
        glBindVertexArray(0);
        glDisable(GL_SCISSOR_TEST);
        glDepthMask(GL_TRUE);
    }

    std::unique_ptr<Context> ctx_;
    std::string device_;
    int windowedW_ = 0, windowedH_ = 0;
    Target main_;
    RenderCollector collector_;
    RenderStats stats_;
    int64_t frame_ = 0;

    std::array<SceneProgram, kSceneVariants> scenePrograms_;
    uint64_t passCount_ = 0;
    GLuint sky_ = 0, ui_ = 0;
    GLint skyInvViewProj_ = -1, skyTop_ = -1, skyHorizon_ = -1, uiScreen_ = -1, uiMode_ = -1;
    GLuint skyVao_ = 0, skyVbo_ = 0, skyIbo_ = 0;
    GLsizei skyIndexCount_ = 0;
    GLuint instanceVbo_ = 0, uiVao_ = 0, uiVbo_ = 0, uiIbo_ = 0, white_ = 0;

    std::unordered_map<uint64_t, GpuMesh> meshes_;
    std::unordered_map<uint64_t, GpuTexture> textures_;
    std::unordered_map<uint64_t, RenderTargetEntry> renderTargets_;
    std::unordered_map<uint64_t, uint64_t> targetByColour_;  // a render texture's colour texture id: its id
    GLsync inFlight_ = nullptr;                              // the fence after the last frame's commands
    std::vector<float> scratch_, instances_;
    std::vector<uint32_t> indexScratch_, uiIndices_;
};

}  // namespace

std::unique_ptr<Renderer> createGlRenderer(const WindowOptions& options) {
    std::unique_ptr<Context> ctx;
    if (!options.offscreen) {
        if (haveDisplay()) ctx = SdlContext::create(options, false);
        if (!ctx) Log::info("render: no window could be opened; rendering off-screen");
    }
    if (!ctx) ctx = EglContext::create();
    if (!ctx) ctx = SdlContext::create(options, true);
    if (!ctx) {
        Log::error("render: no OpenGL 3.3 context could be made (window, EGL or SDL offscreen)");
        return nullptr;
    }
    int major = 0, minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    if (major * 10 + minor < 33) {
        Log::error("render: OpenGL " + std::to_string(major) + "." + std::to_string(minor) +
                   " is older than 3.3");
        return nullptr;
    }
    return std::make_unique<GlRendererImpl>(std::move(ctx), options.width, options.height);
}

}  // namespace ks
