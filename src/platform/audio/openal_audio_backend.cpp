#include <al.h>
#include <alc.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <system_error>
#include <vector>

#include "platform/audio/audio.h"
#include "platform/audio/null_audio_backend.h"
#include "platform/engine/log.h"

namespace ks {

namespace {

// Enough for a race's engine, horns, crashes and interface sounds at once; the oldest one-shot gives way.
constexpr size_t maxSources = 32;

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
    OpenAlAudioBackend() {
        quietenSoundLibraries();
        device_ = alcOpenDevice(nullptr);
        if (!device_) {
            Log::warning("audio: no sound device could be opened; the game runs muted");
            return;
        }
        context_ = alcCreateContext(device_, nullptr);
        if (!context_ || !alcMakeContextCurrent(context_)) {
            Log::warning("audio: the sound device would not start; the game runs muted");
            if (context_) alcDestroyContext(context_);
            alcCloseDevice(device_);
            context_ = nullptr;
            device_ = nullptr;
            return;
        }
        alGetError();
    }

    ~OpenAlAudioBackend() override {
        if (!device_) return;
        for (auto& [id, v] : voices_) alSourceStop(v.source);
        for (ALuint s : sources_) alDeleteSources(1, &s);
        for (auto& [id, b] : buffers_) alDeleteBuffers(1, &b.buffer);
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(context_);
        alcCloseDevice(device_);
    }

    std::string name() const override { return device_ ? "openal" : "openal (muted)"; }
    bool audible() const override { return device_ != nullptr; }

    VoiceId play(const AudioClipPtr& clip, const VoiceParams& p) override {
        if (!clip) return 0;
        if (!device_) return muted_.play(clip, p);
        ALuint buffer = bufferFor(clip);
        ALuint source = freeSource();
        if (!buffer || !source) return 0;
        alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
        alSourcei(source, AL_SOURCE_RELATIVE,
                  AL_TRUE);  // interface and race sounds are not placed in the world
        alSource3f(source, AL_POSITION, 0, 0, 0);
        alSourcef(source, AL_GAIN, std::max(0.0f, p.volume));
        alSourcef(source, AL_PITCH, safePitch(p.pitch));
        alSourcei(source, AL_LOOPING, p.loop ? AL_TRUE : AL_FALSE);
        alSourcef(source, AL_SEC_OFFSET, std::clamp(p.startTime, 0.0f, clip->length()));
        alSourcePlay(source);
        checkError("play");
        VoiceId id = next_++;
        voices_[id] = Voice{source, clip, p.loop};
        return id;
    }

    void stop(VoiceId v) override {
        if (!device_) return muted_.stop(v);
        auto it = voices_.find(v);
        if (it == voices_.end()) return;
        alSourceStop(it->second.source);
        alSourcei(it->second.source, AL_BUFFER, 0);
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
            alSourcei(it->second.source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
        }
    }
    bool isPlaying(VoiceId v) const override {
        if (!device_) return muted_.isPlaying(v);
        auto it = voices_.find(v);
        if (it == voices_.end()) return false;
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
        for (auto it = voices_.begin(); it != voices_.end();) {
            ALint state = 0;
            alGetSourcei(it->second.source, AL_SOURCE_STATE, &state);
            if (state == AL_STOPPED) {
                alSourcei(it->second.source, AL_BUFFER, 0);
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

  private:
    struct Voice {
        ALuint source;
        AudioClipPtr clip;  // keeps the buffer's clip alive while it plays
        bool loop;
    };
    struct Buffer {
        std::weak_ptr<AudioClip> clip;
        ALuint buffer;
    };

    static float safePitch(float p) { return std::clamp(p, 0.01f, 8.0f); }

    const ALuint* source(VoiceId v) const {
        auto it = voices_.find(v);
        return it == voices_.end() ? nullptr : &it->second.source;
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
        update();
        std::vector<ALuint> busy;
        for (auto& [id, v] : voices_) busy.push_back(v.source);
        for (ALuint s : sources_)
            if (std::find(busy.begin(), busy.end(), s) == busy.end()) return s;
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
            if (!it->second.loop) {
                ALuint s = it->second.source;
                alSourceStop(s);
                alSourcei(s, AL_BUFFER, 0);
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
    NullAudioBackend muted_;
    std::vector<ALuint> sources_;
    std::map<VoiceId, Voice> voices_;
    std::map<uint64_t, Buffer> buffers_;
    VoiceId next_ = 1;
    bool errorLogged_ = false;
};

}  // namespace

std::unique_ptr<AudioBackend> createOpenAlAudioBackend() { return std::make_unique<OpenAlAudioBackend>(); }

}  // namespace ks
