#include "platform/Bass.hpp"
#include "platform/Prefetch.hpp"
#include "platform/File.hpp"
#include <SDL.h>
#include <mpg123.h>
#include <sys/types.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>
#if defined(__linux__)
#include <dlfcn.h>
#endif

using namespace FW;

bool startsLikeMpegAudio(const unsigned char* data, size_t size)
{
    // An ID3v2 tag may come first: "ID3", version, flags, then a 28-bit size in four
    // bytes of seven bits each (plus a footer of 10 bytes when flag bit 4 is set).
    size_t pos = 0;
    if (size >= 10 && data[0] == 'I' && data[1] == 'D' && data[2] == '3') {
        size_t tag = ((size_t)(data[6] & 0x7F) << 21) | ((size_t)(data[7] & 0x7F) << 14) |
                     ((size_t)(data[8] & 0x7F) << 7) | (size_t)(data[9] & 0x7F);
        pos = 10 + tag + ((data[5] & 0x10) ? 10 : 0);
    }
    // Then a frame header: eleven set sync bits, a defined version and layer, and a bit
    // rate index that is neither free nor invalid.
    if (pos + 4 > size)
        return false;
    const unsigned char* h = data + pos;
    bool sync = h[0] == 0xFF && (h[1] & 0xE0) == 0xE0;
    bool version = ((h[1] >> 3) & 3) != 1;
    bool layer = ((h[1] >> 1) & 3) != 0;
    int bitrate = h[2] >> 4;
    return sync && version && layer && bitrate != 0 && bitrate != 15 && ((h[2] >> 2) & 3) != 3;
}

bool mpegAudioFillsFile(double decodedSeconds, size_t fileBytes)
{
    // No MPEG audio stream spends more than 448 kbit/s (56,000 bytes per second), so the
    // decoded time of a real one accounts for at least that many bytes of the file per
    // second; half the file leaves room for tags and cover images.
    const F64 maxBytesPerSecond = 56000.0;
    return decodedSeconds > 0.0 && decodedSeconds * maxBytesPerSecond >= 0.5 * (F64)fileBytes;
}

namespace {

const int Channels = 2;
const int BytesPerFrame = Channels * 2;    // 16-bit stereo

struct Stream {
    std::vector<U8> pcm;               // 16-bit stereo at the output rate, whole track
    U32 rate = 44100;
    // Written by the audio callback, read under the device lock.
    bool playing = false;
    U64 consumed = 0;                  // bytes handed to the device
    U64 chunkStart = 0;                // consumed before the latest callback
    S64 chunkTime = 0;                 // steady-clock ns of that callback; 0 = none since play
    // Silent output: where and when playback last started.
    U64 playFrom = 0;
    S64 playSince = 0;
    // Main thread only.
    double pinnedSeconds = -1.0;       // the test clock; < 0 when the device drives the position
};

struct Audio {
    SDL_AudioDeviceID device = 0;
    U32 rate = 44100;
    bool silent = false;
    std::vector<Stream*> streams;      // handle = index + 1
};

// Never freed: the audio thread may still run its callback while the process exits.
Audio& audio()
{
    static Audio* a = new Audio;
    return *a;
}

S64 steadyNs()
{
    return (S64)std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch()).count();
}

Stream* findStream(DWORD handle)
{
    Audio& a = audio();
    if (handle == 0 || handle > a.streams.size())
        return nullptr;
    return a.streams[handle - 1];
}

void lockAudio()
{
    if (audio().device)
        SDL_LockAudioDevice(audio().device);
}

void unlockAudio()
{
    if (audio().device)
        SDL_UnlockAudioDevice(audio().device);
}

void SDLCALL audioCallback(void*, Uint8* out, int len)
{
    std::memset(out, 0, (size_t)len);
    S64 now = steadyNs();
    bool first = true;
    for (Stream* s : audio().streams) {
        if (!s->playing)
            continue;
        U64 left = s->pcm.size() - s->consumed;
        U64 n = std::min<U64>((U64)len, left) / BytesPerFrame * BytesPerFrame;
        const U8* src = s->pcm.data() + s->consumed;
        if (first) {
            std::memcpy(out, src, (size_t)n);
        } else {
            S16* d = (S16*)out;
            const S16* p = (const S16*)src;
            for (U64 i = 0; i < n / 2; ++i)
                d[i] = (S16)std::clamp((int)d[i] + (int)p[i], -32768, 32767);
        }
        first = false;
        s->chunkStart = s->consumed;
        s->consumed += n;
        s->chunkTime = now;
        if (s->consumed >= s->pcm.size())
            s->playing = false;        // ends at the end position
    }
}

SDL_AudioDeviceID openDevice(U32 rate)
{
    SDL_AudioSpec want;
    SDL_zero(want);
    want.freq = (int)rate;
    want.format = AUDIO_S16SYS;
    want.channels = Channels;
    // A power of two: SDL's dummy driver paces itself by the power of two at or above the
    // buffer size, so any other size runs slow.
    want.samples = 1024;
    want.callback = audioCallback;
    SDL_AudioSpec have;
    // No allowed changes: SDL converts to whatever the hardware takes, so the callback
    // always sees 16-bit stereo at our rate.
    return SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
}

//------------------------------------------------------------------------
// Decoding

struct MemReader {
    const U8* data;
    size_t size;
    size_t pos;
};

mpg123_ssize_t readMem(void* h, void* buf, size_t n)
{
    MemReader* r = (MemReader*)h;
    size_t k = std::min(n, r->size - r->pos);
    if (k == 0)
        return 0;      // an empty file has no bytes to copy, and maybe no buffer either
    std::memcpy(buf, r->data + r->pos, k);
    r->pos += k;
    return (mpg123_ssize_t)k;
}

off_t seekMem(void* h, off_t offset, int whence)
{
    MemReader* r = (MemReader*)h;
    off_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? (off_t)r->pos : (off_t)r->size;
    off_t p = base + offset;
    if (p < 0 || p > (off_t)r->size)
        return -1;
    r->pos = (size_t)p;
    return p;
}


// The whole MP3 as 16-bit stereo at `rate`: libmpg123 resamples and spreads mono itself,
// so a byte position maps to time exactly. Empty on failure, with the reason in `why`.
std::vector<U8> decodeMp3(const U8* data, size_t size, U32 rate, const char*& why)
{
    static bool initialised = (mpg123_init(), true);
    (void)initialised;
    std::vector<U8> pcm;
    int err = MPG123_OK;
    mpg123_handle* mh = mpg123_new(nullptr, &err);
    if (!mh) {
        why = mpg123_plain_strerror(err);
        return pcm;
    }
    mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    mpg123_format_none(mh);
    if (mpg123_format(mh, (long)rate, MPG123_STEREO, MPG123_ENC_SIGNED_16) != MPG123_OK) {
        why = mpg123_strerror(mh);
        mpg123_delete(mh);
        return pcm;
    }
    // Anything else (a WAV file, say) can still hold a few stray frame headers that decode to
    // a blip, after which the music clock would stand still.
    if (!startsLikeMpegAudio(data, size)) {
        why = size == 0 ? "the file is empty" : "the file does not start with MPEG audio";
        mpg123_delete(mh);
        return pcm;
    }
    MemReader reader{data, size, 0};
    if (mpg123_replace_reader_handle(mh, readMem, seekMem, nullptr) != MPG123_OK ||
        mpg123_open_handle(mh, &reader) != MPG123_OK) {
        why = mpg123_strerror(mh);
        mpg123_delete(mh);
        return pcm;
    }
    // Room for the whole track at once when the stream can tell its length: growing the
    // buffer step by step copies minutes of audio several times over into fresh memory.
    off_t frames = mpg123_length(mh);
    if (frames > 0 && (U64)frames < (1ull << 31) / BytesPerFrame)
        pcm.reserve((size_t)frames * BytesPerFrame + (1 << 16));
    const size_t chunk = 1 << 16;
    for (;;) {
        size_t done = 0;
        size_t used = pcm.size();
        pcm.resize(used + chunk);
        int r = mpg123_read(mh, pcm.data() + used, chunk, &done);
        pcm.resize(used + done);
        if (r == MPG123_OK || r == MPG123_NEW_FORMAT)
            continue;
        if (r != MPG123_DONE) {
            why = mpg123_strerror(mh);
            if (!pcm.empty())
                std::fprintf(stderr, "audio: decoding stopped early (%s); playing what was decoded\n", why);
        }
        break;
    }
    mpg123_close(mh);
    mpg123_delete(mh);
    pcm.resize(pcm.size() / BytesPerFrame * BytesPerFrame);
    if (pcm.empty() && !why)
        why = "no MPEG audio frames found";
    if (!pcm.empty() && !mpegAudioFillsFile((F64)(pcm.size() / BytesPerFrame) / rate, size)) {
        // Mostly something else after a real start: not worth playing either.
        why = "the file holds no MPEG audio worth playing";
        pcm.clear();
    }
    return pcm;
}

#if defined(__linux__)
void quietAlsa(const char*, int, const char*, int, const char*, ...) {}
#endif

// libasound prints several lines of its own for every missing card while SDL probes for a
// device; on a headless machine the one line of ours below says all that matters.
void silenceAlsaDiagnostics()
{
#if defined(__linux__)
    void* lib = dlopen("libasound.so.2", RTLD_LAZY);
    if (!lib)
        return;
    typedef int (*SetHandler)(void (*)(const char*, int, const char*, int, const char*, ...));
    if (SetHandler set = (SetHandler)dlsym(lib, "snd_lib_error_set_handler"))
        set(quietAlsa);
#endif
}

} // namespace

//------------------------------------------------------------------------

BOOL BASS_Init(int device, DWORD freq, DWORD flags, HWND win, const void* clsid)
{
    (void)flags;
    (void)win;
    (void)clsid;
    Audio& a = audio();
    if (a.device)
        return TRUE;                   // already open: one device serves every stream
    a.rate = freq >= 8000 && freq <= 192000 ? freq : 44100;

    // Device 0 is "no sound"; under tests nobody listens, so no real device is tried
    // unless the test names an SDL driver itself (the disk driver records what is played).
    bool trySound = device != 0 && (!std::getenv("VELMORA_TEST") || std::getenv("SDL_AUDIODRIVER"));
    if (trySound)
        silenceAlsaDiagnostics();
    if (trySound && SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
        const char* driver = SDL_GetCurrentAudioDriver();
        // A dummy driver asked for through the environment is the silent output too.
        if (driver && std::strcmp(driver, "dummy") == 0)
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        else if (!(a.device = openDevice(a.rate)))
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    if (!a.device) {
        // The dummy driver consumes in real time, so the production keeps its timing.
        SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
            a.device = openDevice(a.rate);
            if (!a.device)
                SDL_QuitSubSystem(SDL_INIT_AUDIO);
        }
        if (!a.device) {
            std::fprintf(stderr, "audio: cannot open even the silent output: %s\n", SDL_GetError());
            return FALSE;
        }
        a.silent = true;
        FW::printf("audio: no output device, playing silently in real time\n");
    }
    // Output runs from the start, as with the library this stands in for.
    SDL_PauseAudioDevice(a.device, 0);
    return TRUE;
}

static HSTREAM addStream(std::vector<U8> pcm)
{
    Audio& a = audio();
    Stream* s = new Stream;
    s->pcm = std::move(pcm);
    s->rate = a.rate;
    lockAudio();
    a.streams.push_back(s);
    unlockAudio();
    return (HSTREAM)a.streams.size();
}

namespace {

struct DecodedAudio {
    bool opened = false;
    std::vector<U8> pcm;
    std::string why;
};

// Runs on a worker.
DecodedAudio readAndDecode(std::string path, U32 rate)
{
    DecodedAudio out;
    std::vector<U8> bytes;
    std::string unused;   // a failed read is reported where the music is loaded
    out.opened = readFileBytes(path, bytes, unused);
    if (!out.opened)
        return out;
    const char* why = nullptr;
    out.pcm = decodeMp3(bytes.data(), bytes.size(), rate, why);
    out.why = why ? why : "unknown error";
    return out;
}

std::string prefetchKey(const char* path, U32 rate) { return "mp3:" + std::to_string(rate) + ":" + path; }

// The prefetched decode of path at rate, if one was started; it is handed out once.
bool takePrefetchedAudio(const char* path, U32 rate, DecodedAudio& out)
{
    return takePrefetched(prefetchKey(path, rate), out);
}

} // namespace

void prefetchAudioFile(const char* path, DWORD freq)
{
    if (!path)
        return;
    std::string p = path;
    U32 rate = (U32)freq;
    prefetch<DecodedAudio>(prefetchKey(path, rate), [p, rate] { return readAndDecode(p, rate); });
}

HSTREAM BASS_StreamCreateFile(BOOL mem, const void* file, QWORD offset, QWORD length, DWORD flags)
{
    (void)flags;
    if (!file)
        return 0;
    std::vector<U8> bytes;
    const U8* data;
    size_t size;
    const char* name = mem ? "<memory>" : (const char*)file;
    DecodedAudio early;
    if (!mem && offset == 0 && length == 0 && takePrefetchedAudio(name, audio().rate, early)) {
        if (!early.opened) {
            std::fprintf(stderr, "audio: cannot open '%s'\n", name);
            return 0;
        }
        if (early.pcm.empty()) {
            std::fprintf(stderr, "audio: cannot decode '%s': %s\n", name, early.why.c_str());
            return 0;
        }
        return addStream(std::move(early.pcm));
    }
    if (mem) {
        data = (const U8*)file + offset;
        size = (size_t)length;
    } else {
        // The audio calls answer by their return value, so the reader's own words are not
        // left behind as a pending framework error.
        std::string unused;
        if (!readFileBytes(name, bytes, unused)) {
            std::fprintf(stderr, "audio: cannot open '%s'\n", name);
            return 0;
        }
        size_t start = (size_t)std::min<QWORD>(offset, bytes.size());
        size_t avail = bytes.size() - start;
        data = bytes.data() + start;
        size = length ? (size_t)std::min<QWORD>(length, avail) : avail;
    }

    Audio& a = audio();
    const char* why = nullptr;
    std::vector<U8> pcm = decodeMp3(data, size, a.rate, why);
    if (pcm.empty()) {
        std::fprintf(stderr, "audio: cannot decode '%s': %s\n", name, why ? why : "unknown error");
        return 0;
    }
    return addStream(std::move(pcm));
}

BOOL BASS_Start()
{
    Audio& a = audio();
    if (!a.device)
        return FALSE;
    SDL_PauseAudioDevice(a.device, 0);
    return TRUE;
}

BOOL BASS_ChannelPlay(DWORD handle, BOOL restart)
{
    Stream* s = findStream(handle);
    if (!s)
        return FALSE;
    lockAudio();
    if (s->playing && !restart) {
        unlockAudio();
        return TRUE;                   // already playing: nothing changes
    }
    if (restart)
        s->consumed = 0;
    s->chunkTime = 0;
    s->playFrom = s->consumed;
    s->playSince = steadyNs();
    s->chunkStart = s->consumed;
    s->playing = s->consumed < s->pcm.size();
    unlockAudio();
    return TRUE;
}

QWORD BASS_ChannelGetPosition(DWORD handle, DWORD mode)
{
    Stream* s = findStream(handle);
    if (!s || mode != BASS_POS_BYTE)
        return (QWORD)-1;
    if (s->pinnedSeconds >= 0.0)
        return (QWORD)std::llround(s->pinnedSeconds * (double)s->rate * BytesPerFrame);
    lockAudio();
    U64 consumed = s->consumed, start = s->chunkStart;
    S64 t = s->chunkTime;
    bool playing = s->playing;
    unlockAudio();
    if (audio().silent) {
        // SDL's dummy driver sleeps whole milliseconds per buffer (23 ms for 23.2 ms of
        // sound) and measured 0.26 % fast; nobody hears it, so the steady clock since the
        // start of playback is the exact real-time position.
        if (!playing && consumed == 0)
            return 0;
        double since = (double)(steadyNs() - s->playSince) * 1e-9;
        U64 frames = (U64)std::max(0.0, since * (double)s->rate);
        return std::min<U64>(s->playFrom + frames * BytesPerFrame, s->pcm.size());
    }
    if (t == 0)
        return consumed;
    // The device takes whole buffers; in between, the position moves on with the clock
    // (never past what the device has taken), so frames see a smooth time and not steps
    // of one buffer.
    double elapsed = (double)(steadyNs() - t) * 1e-9;
    U64 frames = (U64)std::max(0.0, elapsed * (double)s->rate);
    return std::min<U64>(start + frames * BytesPerFrame, consumed);
}

QWORD BASS_ChannelGetLength(DWORD handle, DWORD mode)
{
    Stream* s = findStream(handle);
    if (!s || mode != BASS_POS_BYTE)
        return (QWORD)-1;
    return (QWORD)s->pcm.size();
}

double BASS_ChannelBytes2Seconds(DWORD handle, QWORD pos)
{
    Stream* s = findStream(handle);
    if (!s)
        return -1.0;
    return (double)pos / ((double)s->rate * BytesPerFrame);
}

void bassTestSetPosition(DWORD handle, double seconds)
{
    Stream* s = findStream(handle);
    if (!s)
        return;
    // NaN gives the clock back as well; the cap keeps the byte count representable.
    s->pinnedSeconds = seconds >= 0.0 ? std::min(seconds, 1.0e9) : -1.0;
}

void bassTestCloseOutput()
{
    Audio& a = audio();
    if (!a.device)
        return;
    SDL_CloseAudioDevice(a.device);   // waits for the callback to return
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    // The silent output forced SDL's driver choice; the next opening chooses afresh.
    SDL_ResetHint(SDL_HINT_AUDIODRIVER);
    a.device = 0;
    a.silent = false;
    for (Stream* s : a.streams)
        s->playing = false;
}
