// Music streams: whole-file MP3 decoding at the output rate, files that are no MP3, the
// silent output that keeps real time, the end of a stream and the test clock.
#include "platform/Bass.hpp"
#include "tests/support/ScopedEnv.hpp"
#include "tests/support/TempDir.hpp"
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

bool haveLame() { return std::system("command -v lame >/dev/null 2>&1") == 0; }

// 16-bit little-endian PCM of a 440 Hz tone.
std::vector<char> tonePcm(int rate, int channels, double seconds)
{
    std::vector<char> out;
    int n = (int)std::lround(rate * seconds);
    for (int i = 0; i < n; ++i) {
        int16_t v = (int16_t)(12000.0 * std::sin(2.0 * M_PI * 440.0 * i / rate));
        for (int c = 0; c < channels; ++c) {
            out.push_back((char)(v & 0xFF));
            out.push_back((char)((v >> 8) & 0xFF));
        }
    }
    return out;
}

// The same tone as a 44.1 kHz stereo WAV file.
std::vector<char> toneWav(double seconds)
{
    std::vector<char> pcm = tonePcm(44100, 2, seconds);
    std::vector<char> out;
    auto put = [&](const char* s) { out.insert(out.end(), s, s + 4); };
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back((char)((v >> (8 * i)) & 0xFF));
    };
    auto u16 = [&](uint16_t v) {
        out.push_back((char)(v & 0xFF));
        out.push_back((char)(v >> 8));
    };
    put("RIFF");
    u32((uint32_t)(36 + pcm.size()));
    put("WAVE");
    put("fmt ");
    u32(16);
    u16(1);
    u16(2);
    u32(44100);
    u32(44100 * 4);
    u16(4);
    u16(16);
    put("data");
    u32((uint32_t)pcm.size());
    out.insert(out.end(), pcm.begin(), pcm.end());
    return out;
}

// Encodes a tone with lame; empty when that fails.
std::string makeMp3(const vtest::TempDir& dir, const std::string& name, int rate, int channels, double seconds)
{
    std::string raw = dir.write(name + ".raw", tonePcm(rate, channels, seconds));
    std::string mp3 = dir.file(name + ".mp3");
    char khz[16];
    std::snprintf(khz, sizeof(khz), "%g", rate / 1000.0);
    std::string cmd = std::string("lame --quiet -r -s ") + khz + " --bitwidth 16 --signed --little-endian -m " +
                      (channels == 1 ? "m" : "j") + " '" + raw + "' '" + mp3 + "' >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0 ? mp3 : std::string();
}

// A short tone made here, or the committed silence when lame is not installed.
std::string playableMp3(const vtest::TempDir& dir, double seconds)
{
    if (haveLame()) {
        std::string p = makeMp3(dir, "play", 44100, 2, seconds);
        if (!p.empty())
            return p;
    }
    return std::string(VELMORA_SOURCE_DIR) + "/tests/data/silence_3s.mp3";
}

// Waits (within a safety limit, not a measurement) until the stream reports `bytes`.
bool waitForPosition(HSTREAM h, QWORD bytes)
{
    for (int i = 0; i < 300; ++i) {
        if (BASS_ChannelGetPosition(h, BASS_POS_BYTE) == bytes)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

double positionSeconds(HSTREAM h) { return BASS_ChannelBytes2Seconds(h, BASS_ChannelGetPosition(h, BASS_POS_BYTE)); }

double lengthSeconds(HSTREAM h) { return BASS_ChannelBytes2Seconds(h, BASS_ChannelGetLength(h, BASS_POS_BYTE)); }

// The output is opened once per process; each case opens its own (silent, dummy or disk)
// and closes it again, so the cases also pass when run together.
class Audio : public ::testing::Test {
protected:
    void TearDown() override { bassTestCloseOutput(); }
};

TEST_F(Audio, StreamsDecodeWholeTo16BitStereoAtTheOutputRate)
{
    if (!haveLame())
        GTEST_SKIP() << "needs lame to make the fixtures";
    struct Case {
        const char* name;
        int rate, channels;
        double seconds, tolerance;
    } cases[] = {
        {"stereo_44k", 44100, 2, 1.0, 0.0},    // gapless decoding gives the exact length
        {"mono_48k", 48000, 1, 1.0, 0.005},    // resampled and spread to stereo
        {"stereo_22k", 22050, 2, 0.5, 0.005},
    };
    vtest::TempDir dir("bass");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string mp3 = makeMp3(dir, c.name, c.rate, c.channels, c.seconds);
        ASSERT_FALSE(mp3.empty());
        HSTREAM h = BASS_StreamCreateFile(FALSE, mp3.c_str(), 0, 0, 0);
        ASSERT_NE(h, 0u);
        QWORD bytes = BASS_ChannelGetLength(h, BASS_POS_BYTE);
        EXPECT_EQ(bytes % 4, 0u);
        EXPECT_NEAR(lengthSeconds(h), c.seconds, c.tolerance + 1e-9);

        // The same file from memory decodes the same.
        std::ifstream f(mp3, std::ios::binary);
        std::vector<char> data((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        HSTREAM m = BASS_StreamCreateFile(TRUE, data.data(), 0, data.size(), 0);
        ASSERT_NE(m, 0u);
        EXPECT_NE(m, h);
        EXPECT_EQ(BASS_ChannelGetLength(m, BASS_POS_BYTE), bytes);

        // Decoded early on a worker, the file gives a stream of its own of the same length;
        // a prefetch at another rate is not taken for this one.
        prefetchAudioFile(mp3.c_str(), 48000);
        prefetchAudioFile(mp3.c_str(), 44100);
        HSTREAM p = BASS_StreamCreateFile(FALSE, mp3.c_str(), 0, 0, 0);
        ASSERT_NE(p, 0u);
        EXPECT_NE(p, m);
        EXPECT_EQ(BASS_ChannelGetLength(p, BASS_POS_BYTE), bytes);
    }
    EXPECT_DOUBLE_EQ(BASS_ChannelBytes2Seconds(1, 176400), 1.0);
    EXPECT_DOUBLE_EQ(BASS_ChannelBytes2Seconds(1, 4), 1.0 / 44100.0);
}

TEST_F(Audio, MissingOrNonMp3FilesGiveNoStream)
{
    vtest::TempDir dir("bass");
    std::vector<char> png = {'\x89', 'P', 'N', 'G', '\r', '\n', '\x1a', '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    png.resize(4096, '\x5a');
    struct Case {
        const char* name;
        std::string path;
    } cases[] = {
        {"missing", dir.file("absent.mp3")},
        {"empty", dir.write("empty.mp3", {})},
        {"text", dir.write("text.mp3", std::vector<char>(2000, 'a'))},
        {"raw_pcm", dir.write("tone.mp3", tonePcm(44100, 2, 0.3))},
        // A WAV file under the music's name: at most a stray frame or two decode from it.
        {"wav", dir.write("wave.mp3", toneWav(4.0))},
        {"png", dir.write("image.mp3", png)},
        {"directory", dir.path},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BASS_StreamCreateFile(FALSE, c.path.c_str(), 0, 0, 0), 0u);
        prefetchAudioFile(c.path.c_str(), 44100);
        EXPECT_EQ(BASS_StreamCreateFile(FALSE, c.path.c_str(), 0, 0, 0), 0u) << "prefetched";
    }
    prefetchAudioFile(nullptr, 44100);
    EXPECT_EQ(BASS_StreamCreateFile(FALSE, nullptr, 0, 0, 0), 0u);
    EXPECT_EQ(BASS_StreamCreateFile(TRUE, png.data(), 0, png.size(), 0), 0u);
    // Zero bytes in memory (the reader must not copy from a null source).
    EXPECT_EQ(BASS_StreamCreateFile(TRUE, png.data(), 0, 0, 0), 0u);

    // The music decoded back to a WAV file under the music's name: a few stray frame
    // headers in it decode, far too little for the file to be MPEG audio.
    if (haveLame()) {
        std::string head = dir.file("head.mp3"), wav = dir.file("music.wav"), cut = dir.file("music_wav.mp3");
        std::string cmd = "head -c 200000 '" + std::string(VELMORA_SOURCE_DIR) + "/assets/trance_12.mp3' > '" + head +
                          "' && lame --quiet --decode '" + head + "' '" + wav + "' && head -c 50000 '" + wav + "' > '" +
                          cut + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        EXPECT_EQ(BASS_StreamCreateFile(FALSE, cut.c_str(), 0, 0, 0), 0u);
    }

    // Handles that name no stream.
    for (DWORD bad : {0u, 77777u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(BASS_ChannelGetPosition(bad, BASS_POS_BYTE), (QWORD)-1);
        EXPECT_EQ(BASS_ChannelGetLength(bad, BASS_POS_BYTE), (QWORD)-1);
        EXPECT_EQ(BASS_ChannelPlay(bad, FALSE), FALSE);
        EXPECT_LT(BASS_ChannelBytes2Seconds(bad, 1000), 0.0);
        bassTestSetPosition(bad, 1.0);     // ignored
    }
}

TEST_F(Audio, DecodedTimeMustAccountForTheFile)
{
    struct Case {
        double seconds;
        size_t bytes;
        bool ok;
    } cases[] = {
        {182.9, 4390000, true},      // the music at 192 kbit/s
        {3.0, 24000, true},          // 3 s at 64 kbit/s
        {10.0, 560000 * 2, true},    // the highest bit rate with as much again in tags
        {0.05, 50000, false},        // a WAV file's stray frames
        {0.0, 0, false},
        {10.0, 560000 * 2 + 1, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mpegAudioFillsFile(c.seconds, c.bytes), c.ok) << c.seconds << " s of " << c.bytes << " bytes";
}

TEST_F(Audio, SilentOutputPlaysInRealTime)
{
    vtest::TempDir dir("bass");
    std::string mp3 = playableMp3(dir, 2.0);
    vtest::ScopedEnv driver("SDL_AUDIODRIVER", nullptr);
    testing::internal::CaptureStdout();
    ASSERT_EQ(BASS_Init(-1, 44100, 0, nullptr, nullptr), TRUE);
    ASSERT_EQ(BASS_Init(-1, 44100, 0, nullptr, nullptr), TRUE);   // already open
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "audio: no output device, playing silently in real time\n");

    HSTREAM h = BASS_StreamCreateFile(FALSE, mp3.c_str(), 0, 0, 0);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(BASS_ChannelGetPosition(h, BASS_POS_BYTE), 0u);       // not playing yet
    ASSERT_EQ(BASS_Start(), TRUE);
    auto t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(BASS_ChannelPlay(h, FALSE), TRUE);

    // The position never goes back and keeps up with the clock.
    QWORD last = 0;
    for (int i = 0; i < 50; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        QWORD p = BASS_ChannelGetPosition(h, BASS_POS_BYTE);
        EXPECT_GE(p, last);
        EXPECT_EQ(p % 4, 0u);
        last = p;
    }
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    double pos = positionSeconds(h);
    EXPECT_GT(pos, 0.3);
    EXPECT_NEAR(pos, wall, 0.1);

    // Play on a playing stream changes nothing; restart goes back to the start.
    EXPECT_EQ(BASS_ChannelPlay(h, FALSE), TRUE);
    EXPECT_GE(positionSeconds(h), pos);
    EXPECT_EQ(BASS_ChannelPlay(h, TRUE), TRUE);
    EXPECT_LT(positionSeconds(h), 0.1);
}

TEST_F(Audio, PlaybackStopsAtTheEndOfTheStream)
{
    if (!haveLame())
        GTEST_SKIP() << "needs lame to make a short fixture";
    vtest::TempDir dir("bass");
    std::string mp3 = makeMp3(dir, "short", 44100, 2, 0.25);
    ASSERT_FALSE(mp3.empty());
    vtest::ScopedEnv driver("SDL_AUDIODRIVER", "dummy");            // the silent output as well
    testing::internal::CaptureStdout();
    ASSERT_EQ(BASS_Init(-1, 44100, 0, nullptr, nullptr), TRUE);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "audio: no output device, playing silently in real time\n");
    HSTREAM h = BASS_StreamCreateFile(FALSE, mp3.c_str(), 0, 0, 0);
    ASSERT_NE(h, 0u);
    QWORD length = BASS_ChannelGetLength(h, BASS_POS_BYTE);
    BASS_Start();
    BASS_ChannelPlay(h, FALSE);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(BASS_ChannelGetPosition(h, BASS_POS_BYTE), length);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(BASS_ChannelGetPosition(h, BASS_POS_BYTE), length);
    EXPECT_EQ(BASS_ChannelPlay(h, FALSE), TRUE);                      // stays at the end
    EXPECT_EQ(BASS_ChannelGetPosition(h, BASS_POS_BYTE), length);
    EXPECT_EQ(BASS_ChannelPlay(h, TRUE), TRUE);
    EXPECT_LT(BASS_ChannelGetPosition(h, BASS_POS_BYTE), length);
}

TEST_F(Audio, ADeviceGetsTheDecodedSoundAndReportsWhatItConsumed)
{
    if (!haveLame())
        GTEST_SKIP() << "needs lame to make a short fixture";
    vtest::TempDir dir("bass");
    std::string mp3 = makeMp3(dir, "tone", 44100, 2, 0.3);
    ASSERT_FALSE(mp3.empty());
    // SDL's disk driver stands in for a sound card: it consumes in its own time and writes
    // every buffer it takes to a file.
    std::string recording = dir.file("device.raw");
    vtest::ScopedEnv driver("SDL_AUDIODRIVER", "disk");
    vtest::ScopedEnv diskFile("SDL_DISKAUDIOFILE", recording.c_str());
    testing::internal::CaptureStdout();
    ASSERT_EQ(BASS_Init(-1, 44100, 0, nullptr, nullptr), TRUE);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");      // a device, not the silent output
    HSTREAM h = BASS_StreamCreateFile(FALSE, mp3.c_str(), 0, 0, 0);
    ASSERT_NE(h, 0u);
    QWORD length = BASS_ChannelGetLength(h, BASS_POS_BYTE);
    BASS_Start();
    BASS_ChannelPlay(h, FALSE);
    QWORD last = 0;
    for (int i = 0; i < 80 && last < length; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        QWORD p = BASS_ChannelGetPosition(h, BASS_POS_BYTE);
        EXPECT_GE(p, last);
        EXPECT_LE(p, length);
        last = p;
    }
    EXPECT_TRUE(waitForPosition(h, length));

    // The recording holds the tone: its level matches a 12000-amplitude sine. The device
    // runs from BASS_Init on, so silence comes before the tone and after it.
    std::ifstream f(recording, std::ios::binary);
    std::vector<char> rec((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    auto sample = [&rec](size_t i) { return (int16_t)((uint8_t)rec[2 * i] | ((uint8_t)rec[2 * i + 1] << 8)); };
    size_t samples = rec.size() / 2, first = 0;
    while (first < samples && sample(first) == 0)
        ++first;
    const size_t skip = 44100 / 20 * 2, span = 44100 / 5 * 2;     // 50 ms in, 200 ms long
    ASSERT_GE(samples, first + skip + span);
    double sum = 0.0;
    for (size_t i = first + skip; i < first + skip + span; ++i)
        sum += (double)sample(i) * sample(i);
    EXPECT_NEAR(std::sqrt(sum / (double)span), 12000.0 / std::sqrt(2.0), 600.0);
}

TEST_F(Audio, TheTestClockPinsThePositionExactly)
{
    vtest::TempDir dir("bass");
    std::string mp3 = playableMp3(dir, 1.0);
    vtest::ScopedEnv driver("SDL_AUDIODRIVER", "dummy");            // the silent output as well
    testing::internal::CaptureStdout();
    ASSERT_EQ(BASS_Init(-1, 44100, 0, nullptr, nullptr), TRUE);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "audio: no output device, playing silently in real time\n");
    HSTREAM h = BASS_StreamCreateFile(FALSE, mp3.c_str(), 0, 0, 0);
    ASSERT_NE(h, 0u);
    ASSERT_LT(lengthSeconds(h), 30.0);

    struct Case {
        double seconds;
        QWORD bytes;
    } cases[] = {
        {0.0, 0}, {0.25, 44100}, {2.5, 441000}, {2.525, 445410}, {30.0, 5292000},   // past the end too
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        bassTestSetPosition(h, c.seconds);
        QWORD p = BASS_ChannelGetPosition(h, BASS_POS_BYTE);
        EXPECT_EQ(p, c.bytes);
        EXPECT_EQ(BASS_ChannelBytes2Seconds(h, p), c.seconds);
    }
    // Pinned, playback does not move the reported time.
    bassTestSetPosition(h, 0.5);
    BASS_Start();
    BASS_ChannelPlay(h, FALSE);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(positionSeconds(h), 0.5);
    // Released, the device's position comes back.
    bassTestSetPosition(h, -1.0);
    double p = positionSeconds(h);
    EXPECT_GT(p, 0.05);
    EXPECT_LT(p, 0.5);
    bassTestSetPosition(h, 0.75);
    bassTestSetPosition(h, std::nan(""));
    EXPECT_LT(positionSeconds(h), 0.5);
}

} // namespace
