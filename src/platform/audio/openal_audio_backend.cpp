// OpenAL Soft behind AudioBackend. Sections: quiet start-up on machines without sound; opening a device or
// the capture loopback; clip buffers and the source pool; streams (music) fed a few buffers ahead; capture
// rendering in step with the engine's real clock.
#include <al.h>
#include <alc.h>
#include <alext.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <system_error>
#include <vector>

#include "platform/audio/audio.h"
#include "platform/audio/null_audio_backend.h"
#include "platform/audio/peak_limiter.h"
#include "platform/audio/wav_writer.h"
#include "platform/engine/log.h"
#include "platform/engine/time.h"

namespace ks {

namespace {

// Enough for a race's engine, nitro, brake, horns, crashes, music and interface sounds at once; when all
// are busy the oldest one-shot gives way.
constexpr size_t maxSources = 48;
constexpr int captureRate = 44100;
// A stream keeps this many buffers of this many frames queued: about 0.37 s ahead of the mix.
constexpr int streamBuffers = 4;
constexpr size_t streamBufferFrames = 4096;
// Capture renders in slices no longer than a stream buffer, refilling streams between slices, so even a
// long frame never runs a stream dry.
constexpr size_t captureSliceFrames = 1024;
// Beyond this distance (world units) a placed sound no longer gets quieter; inside it, it is at full volume.
constexpr float spatialReferenceDistance = 12;
constexpr float spatialMaxDistance = 150;

/// True when the machine has at least one ALSA playback device.
bool hasAlsaPlayback() {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/dev/snd", ec)) {
        const std::string n = e.path().filename().string();
        if (n.rfind("pcmC", 0) == 0 && !n.empty() && n.back() == 'p') return true;
    }
    return false;
}

/// A machine without a sound card must start quietly: OpenAL Soft and ALSA would otherwise each print
/// their failures to the terminal. The player's own settings of these variables always win.
void quietenSoundLibraries() {
    setenv("ALSOFT_LOGLEVEL", "0", 0);
    // With no sound card only a sound server can play; the ALSA-based backends would just complain.
    if (!std::getenv("ALSOFT_DRIVERS") && !hasAlsaPlayback())
        setenv("ALSOFT_DRIVERS", "pulse,pipewire,jack", 0);
}

class OpenAlAudioBackend final : public AudioBackend {
  public:
    explicit OpenAlAudioBackend(const OpenAlOptions& o) {
        quietenSoundLibraries();
        if (!o.captureFile.empty())
            openCapture(o.captureFile);
        else
            openDevice();
        if (device_) {
            alGetError();
            alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
        }
    }

    ~OpenAlAudioBackend() override {
        if (!device_) return;
        if (capture_) {
            renderCaptureUpTo(Time::preciseRealtime());
            capture_->writer.close();
            Log::info("audio: wrote " + std::to_string(capture_->writer.framesWritten() / captureRate) +
                      " s of sound to " + capture_->path);
        }
        for (auto& [id, v] : voices_) releaseVoice(v);
        for (ALuint s : sources_) alDeleteSources(1, &s);
        for (auto& [id, b] : buffers_) alDeleteBuffers(1, &b.buffer);
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(context_);
        alcCloseDevice(device_);
    }

    std::string name() const override {
        if (capture_) return "openal (capture)";
        return device_ ? "openal" : "openal (muted)";
    }
    bool audible() const override { return device_ != nullptr; }

    VoiceId play(const AudioClipPtr& clip, const VoiceParams& p) override {
        if (!clip) return 0;
        if (!device_) return muted_.play(clip, p);
        ALuint buffer = bufferFor(clip);
        ALuint source = freeSource();
        if (!buffer || !source) return 0;
        alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
        applyParams(source, p);
        alSourcei(source, AL_LOOPING, p.loop ? AL_TRUE : AL_FALSE);
        alSourcef(source, AL_SEC_OFFSET, std::clamp(p.startTime, 0.0f, clip->length()));
        alSourcePlay(source);
        checkError("play");
        VoiceId id = next_++;
        voices_[id] = Voice{source, clip, p.loop, nullptr, {}, false, {}};
        return id;
    }

    VoiceId playStream(const AudioStreamPtr& stream, const VoiceParams& p) override {
        if (!stream) return 0;
        if (!device_) return muted_.playStream(stream, p);
        ALuint source = freeSource();
        if (!source) return 0;
        Voice v{source, nullptr, p.loop, stream, {}, false, {}};
        v.streamBuffers.resize(streamBuffers);
        alGenBuffers(streamBuffers, v.streamBuffers.data());
        if (checkError("stream buffers")) return 0;
        alSourcei(source, AL_BUFFER, 0);
        alSourcei(source, AL_LOOPING, AL_FALSE);  // the stream loops itself
        applyParams(source, p);
        for (ALuint b : v.streamBuffers)
            if (!fillStreamBuffer(v, b)) break;
        alSourcePlay(source);
        checkError("play stream");
        VoiceId id = next_++;
        voices_[id] = std::move(v);
        return id;
    }

    void stop(VoiceId v) override {
        if (!device_) return muted_.stop(v);
        auto it = voices_.find(v);
        if (it == voices_.end()) return;
        releaseVoice(it->second);
        voices_.erase(it);
    }

    void setPaused(VoiceId v, bool paused) override {
        if (!device_) return muted_.setPaused(v, paused);
        if (auto* s = source(v)) {
            ALint state = 0;
            alGetSourcei(*s, AL_SOURCE_STATE, &state);
            if (paused && state == AL_PLAYING) alSourcePause(*s);
            if (!paused && state == AL_PAUSED) alSourcePlay(*s);
        }
    }
    void setVolume(VoiceId v, float volume) override {
        if (!device_) return muted_.setVolume(v, volume);
        if (auto* s = source(v)) alSourcef(*s, AL_GAIN, std::max(0.0f, volume));
    }
    void setPitch(VoiceId v, float pitch) override {
        if (!device_) return muted_.setPitch(v, pitch);
        if (auto* s = source(v)) alSourcef(*s, AL_PITCH, safePitch(pitch));
    }
    void setLoop(VoiceId v, bool loop) override {
        if (!device_) return muted_.setLoop(v, loop);
        if (auto it = voices_.find(v); it != voices_.end()) {
            it->second.loop = loop;
            if (!it->second.stream) alSourcei(it->second.source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
        }
    }
    void setPosition(VoiceId v, Vec3 p) override {
        if (!device_) return muted_.setPosition(v, p);
        if (auto* s = source(v)) alSource3f(*s, AL_POSITION, p.x, p.y, -p.z);
    }
    bool isPlaying(VoiceId v) const override {
        if (!device_) return muted_.isPlaying(v);
        auto it = voices_.find(v);
        if (it == voices_.end()) return false;
        if (it->second.stream) return !it->second.streamEnded || queued(it->second.source) > 0;
        ALint state = 0;
        alGetSourcei(it->second.source, AL_SOURCE_STATE, &state);
        return state == AL_PLAYING || state == AL_PAUSED;
    }
    float time(VoiceId v) const override {
        if (!device_) return muted_.time(v);
        auto it = voices_.find(v);
        if (it == voices_.end()) return 0;
        ALfloat t = 0;
        alGetSourcef(it->second.source, AL_SEC_OFFSET, &t);
        return t;
    }
    void setMasterGain(float gain) override {
        if (!device_) return muted_.setMasterGain(gain);
        alListenerf(AL_GAIN, std::max(0.0f, gain));
    }
    void setListener(Vec3 pos, Quat rot) override {
        if (!device_) return;
        // OpenAL's frame is right-handed: flip z to keep left and right where the player sees them.
        alListener3f(AL_POSITION, pos.x, pos.y, -pos.z);
        Vec3 f = rot * Vec3{0, 0, 1}, u = rot * Vec3{0, 1, 0};
        ALfloat o[6] = {f.x, f.y, -f.z, u.x, u.y, -u.z};
        alListenerfv(AL_ORIENTATION, o);
    }
    void update() override {
        if (!device_) return muted_.update();
        if (capture_) renderCaptureUpTo(Time::preciseRealtime());
        refillStreams();
        reclaim();
    }

  private:
    struct Voice {
        ALuint source;
        AudioClipPtr clip;  // keeps the buffer's clip alive while it plays
        bool loop;
        AudioStreamPtr stream;
        std::vector<ALuint> streamBuffers;
        bool streamEnded = false;
        std::vector<float> scratch;
    };
    struct Buffer {
        std::weak_ptr<AudioClip> clip;
        ALuint buffer;
    };
    struct Capture {
        Capture(const std::string& p) : path(p), writer(p, 2, captureRate), limiter(captureRate) {}
        std::string path;
        WavWriter writer;
        PeakLimiter limiter;
        LPALCRENDERSAMPLESSOFT render = nullptr;
        double startRealtime = 0;
        uint64_t rendered = 0;
        std::vector<float> block;
    };

    void openDevice() {
        device_ = alcOpenDevice(nullptr);
        if (!device_) {
            Log::warning("audio: no sound device could be opened; the game runs muted");
            return;
        }
        // OpenAL Soft's own limiter keeps a loud moment (crash, horns and music at once) from clipping.
        std::vector<ALCint> attrs;
        if (alcIsExtensionPresent(device_, "ALC_SOFT_output_limiter"))
            attrs.insert(attrs.end(), {ALC_OUTPUT_LIMITER_SOFT, ALC_TRUE});
        attrs.push_back(0);
        startContext(attrs.data(), "the sound device would not start; the game runs muted");
    }

    void openCapture(const std::string& path) {
        if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) {
            Log::warning(
                "audio: this OpenAL has no loopback device, so no sound can be captured; the game runs "
                "muted");
            return;
        }
        auto openLoopback = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
            alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
        auto render =
            reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
        if (!openLoopback || !render || !(device_ = openLoopback(nullptr))) {
            Log::warning("audio: the capture mixer would not open; the game runs muted");
            device_ = nullptr;
            return;
        }
        auto c = std::make_unique<Capture>(path);
        if (!c->writer.ok()) {
            Log::error("audio: cannot write the sound capture to " + path + ": " + c->writer.error());
            alcCloseDevice(device_);
            device_ = nullptr;
            return;
        }
        const ALCint attrs[] = {ALC_FORMAT_CHANNELS_SOFT,
                                ALC_STEREO_SOFT,
                                ALC_FORMAT_TYPE_SOFT,
                                ALC_FLOAT_SOFT,
                                ALC_FREQUENCY,
                                captureRate,
                                0};
        if (!startContext(attrs, "the capture mixer would not start; the game runs muted")) return;
        c->render = render;
        c->startRealtime = Time::preciseRealtime();
        c->block.resize(captureSliceFrames * 2);
        capture_ = std::move(c);
        Log::info("audio: capturing the game's sound to " + path);
    }

    bool startContext(const ALCint* attrs, const char* failure) {
        context_ = alcCreateContext(device_, attrs);
        if (!context_ || !alcMakeContextCurrent(context_)) {
            Log::warning(std::string("audio: ") + failure);
            if (context_) alcDestroyContext(context_);
            alcCloseDevice(device_);
            context_ = nullptr;
            device_ = nullptr;
            return false;
        }
        return true;
    }

    static float safePitch(float p) { return std::clamp(p, 0.01f, 8.0f); }

    static void applyParams(ALuint source, const VoiceParams& p) {
        if (p.spatial) {
            alSourcei(source, AL_SOURCE_RELATIVE, AL_FALSE);
            alSource3f(source, AL_POSITION, p.position.x, p.position.y, -p.position.z);
            alSourcef(source, AL_REFERENCE_DISTANCE, spatialReferenceDistance);
            alSourcef(source, AL_MAX_DISTANCE, spatialMaxDistance);
        } else {
            // Interface sounds, music and the player's own car sound from inside the listener's head.
            alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
            alSource3f(source, AL_POSITION, 0, 0, 0);
        }
        alSourcef(source, AL_GAIN, std::max(0.0f, p.volume));
        alSourcef(source, AL_PITCH, safePitch(p.pitch));
    }

    static ALint queued(ALuint source) {
        ALint n = 0;
        alGetSourcei(source, AL_BUFFERS_QUEUED, &n);
        return n;
    }

    const ALuint* source(VoiceId v) const {
        auto it = voices_.find(v);
        return it == voices_.end() ? nullptr : &it->second.source;
    }

    void releaseVoice(Voice& v) {
        alSourceStop(v.source);
        alSourcei(v.source, AL_BUFFER, 0);  // also unqueues a stream's buffers
        if (!v.streamBuffers.empty())
            alDeleteBuffers(static_cast<ALsizei>(v.streamBuffers.size()), v.streamBuffers.data());
        v.streamBuffers.clear();
    }

    /// Fills one buffer from the stream and queues it; false when the stream has nothing more.
    bool fillStreamBuffer(Voice& v, ALuint buffer) {
        if (v.streamEnded) return false;
        const int ch = std::clamp(v.stream->channels(), 1, 2);
        v.scratch.resize(streamBufferFrames * static_cast<size_t>(ch));
        size_t got = v.stream->read(v.scratch.data(), streamBufferFrames);
        while (got < streamBufferFrames && v.loop) {
            v.stream->rewind();
            size_t more = v.stream->read(v.scratch.data() + got * ch, streamBufferFrames - got);
            if (more == 0) break;
            got += more;
        }
        if (got < streamBufferFrames) v.streamEnded = true;
        if (got == 0) return false;
        std::vector<int16_t> pcm(got * static_cast<size_t>(ch));
        for (size_t i = 0; i < pcm.size(); ++i)
            pcm[i] = static_cast<int16_t>(std::lround(std::clamp(v.scratch[i], -1.0f, 1.0f) * 32767.0f));
        alBufferData(buffer, ch == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, pcm.data(),
                     static_cast<ALsizei>(pcm.size() * sizeof(int16_t)), v.stream->sampleRate());
        alSourceQueueBuffers(v.source, 1, &buffer);
        return !checkError("stream data");
    }

    void refillStreams() {
        for (auto& [id, v] : voices_) {
            if (!v.stream) continue;
            ALint processed = 0;
            alGetSourcei(v.source, AL_BUFFERS_PROCESSED, &processed);
            for (ALint i = 0; i < processed; ++i) {
                ALuint b = 0;
                alSourceUnqueueBuffers(v.source, 1, &b);
                if (!fillStreamBuffer(v, b)) break;
            }
            // A stream that ran dry (a long stall) picks up again instead of falling silent for good.
            ALint state = 0;
            alGetSourcei(v.source, AL_SOURCE_STATE, &state);
            if (state == AL_STOPPED && queued(v.source) > 0) alSourcePlay(v.source);
        }
    }

    void reclaim() {
        for (auto it = voices_.begin(); it != voices_.end();) {
            Voice& v = it->second;
            ALint state = 0;
            alGetSourcei(v.source, AL_SOURCE_STATE, &state);
            bool done = v.stream ? v.streamEnded && state == AL_STOPPED : state == AL_STOPPED;
            if (done) {
                releaseVoice(v);
                it = voices_.erase(it);
            } else {
                ++it;
            }
        }
        // Buffers of clips nobody holds any more.
        for (auto it = buffers_.begin(); it != buffers_.end();) {
            if (it->second.clip.expired()) {
                alDeleteBuffers(1, &it->second.buffer);
                it = buffers_.erase(it);
            } else {
                ++it;
            }
        }
    }

    /// Mixes the sound of every real second that passed since the last call into the capture file.
    void renderCaptureUpTo(double realtime) {
        Capture& c = *capture_;
        // The engine resets its clocks when it starts: keep what was rendered and go on from the new clock.
        if (realtime < c.startRealtime + static_cast<double>(c.rendered) / captureRate)
            c.startRealtime = realtime - static_cast<double>(c.rendered) / captureRate;
        const auto due =
            static_cast<uint64_t>(std::max(0.0, std::floor((realtime - c.startRealtime) * captureRate)));
        while (c.rendered < due) {
            const size_t n = static_cast<size_t>(std::min<uint64_t>(captureSliceFrames, due - c.rendered));
            refillStreams();
            c.render(device_, c.block.data(), static_cast<ALCsizei>(n));
            c.limiter.process(c.block.data(), n, 2);
            c.writer.write(c.block.data(), n);
            c.rendered += n;
        }
    }

    ALuint bufferFor(const AudioClipPtr& clip) {
        auto it = buffers_.find(clip->id());
        if (it != buffers_.end()) return it->second.buffer;
        ALuint b = 0;
        alGenBuffers(1, &b);
        if (checkError("buffer")) return 0;
        std::vector<int16_t> pcm = clip->toInt16();
        alBufferData(b, clip->channels() == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, pcm.data(),
                     static_cast<ALsizei>(pcm.size() * sizeof(int16_t)), clip->sampleRate());
        if (checkError("buffer data")) {
            alDeleteBuffers(1, &b);
            return 0;
        }
        buffers_[clip->id()] = Buffer{clip, b};
        return b;
    }

    ALuint freeSource() {
        reclaim();
        busy_.clear();
        for (auto& [id, v] : voices_) busy_.push_back(v.source);
        for (ALuint s : sources_)
            if (std::find(busy_.begin(), busy_.end(), s) == busy_.end()) return s;
        if (sources_.size() < maxSources) {
            ALuint s = 0;
            alGenSources(1, &s);
            if (!checkError("source")) {
                sources_.push_back(s);
                return s;
            }
        }
        // All taken: the oldest one-shot stops for the new sound; loops (engine, music) keep going.
        for (auto it = voices_.begin(); it != voices_.end(); ++it) {
            if (!it->second.loop && !it->second.stream) {
                ALuint s = it->second.source;
                releaseVoice(it->second);
                voices_.erase(it);
                return s;
            }
        }
        return 0;
    }

    bool checkError(const char* what) {
        ALenum e = alGetError();
        if (e == AL_NO_ERROR) return false;
        // One line is enough to diagnose a broken driver; a line per sound would flood the log.
        if (!errorLogged_) {
            errorLogged_ = true;
            Log::warning(std::string("audio: OpenAL error during ") + what + ": " + std::to_string(e));
        }
        return true;
    }

    ALCdevice* device_ = nullptr;
    ALCcontext* context_ = nullptr;
    std::unique_ptr<Capture> capture_;
    NullAudioBackend muted_;
    std::vector<ALuint> sources_, busy_;
    std::map<VoiceId, Voice> voices_;
    std::map<uint64_t, Buffer> buffers_;
    VoiceId next_ = 1;
    bool errorLogged_ = false;
};

}  // namespace

std::unique_ptr<AudioBackend> createOpenAlAudioBackend(const OpenAlOptions& options) {
    return std::make_unique<OpenAlAudioBackend>(options);
}

}  // namespace ks
