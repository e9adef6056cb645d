/*
 * Converts between float stereo buffers and 16-bit PCM WAV bytes in little-endian order. writeWav
 * builds a 44-byte header and the interleaved samples in memory, then writes them in one call.
 * readWav loads the whole file, walks its RIFF chunks, takes the format from "fmt " and decodes
 * the first "data" chunk.
 */
#include "tools/music/Wav.hpp"

#include "tools/music/Dsp.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace music {

namespace {
// Low byte first: put16(v, 0x1234) appends 0x34, then 0x12.
void put16(std::vector<uint8_t>& v, uint32_t x)
{
    v.push_back(uint8_t(x));
    v.push_back(uint8_t(x >> 8));
}
void put32(std::vector<uint8_t>& v, uint32_t x)
{
    put16(v, x & 0xffff);
    put16(v, x >> 16);
}
uint32_t get16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t get32(const uint8_t* p) { return get16(p) | get16(p + 2) << 16; }
}   // namespace

bool writeWav(const std::string& path, const std::vector<float>& left, const std::vector<float>& right,
              int rate)
{
    // The frame count comes from left alone; right is indexed with it too, so it must be at least
    // as long.
    const uint32_t frames = uint32_t(left.size());
    const uint32_t dataBytes = frames * 4;
    std::vector<uint8_t> out;
    out.reserve(44 + dataBytes);
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size counts everything after these 8 bytes: 36 header bytes plus the samples.
    put32(out, 36 + dataBytes);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(out, 16);
    put16(out, 1);             // PCM
    put16(out, 2);             // stereo
    put32(out, uint32_t(rate));
    // Byte rate is rate times the 4-byte block: 48000 Hz gives 192000.
    put32(out, uint32_t(rate) * 4);
    put16(out, 4);
    put16(out, 16);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    put32(out, dataBytes);
    Rng dither(0x64697468u);
    for (uint32_t i = 0; i < frames; ++i) {
        for (float x : {left[i], right[i]}) {
            float d = (dither.uni() - dither.uni());   // triangular, +-1 LSB
            // A full-scale 1.0 plus dither can reach 32768, so the clamps below are needed.
            long s = std::lround(double(x) * 32767.0 + d);
            if (s > 32767) s = 32767;
            if (s < -32768) s = -32768;
            // The int16_t cast keeps the two's-complement bits: -1 is written as 0xffff.
            put16(out, uint32_t(int16_t(s)) & 0xffff);
        }
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    // fclose is checked too, since buffered write errors can first show up on closing.
    return std::fclose(f) == 0 && ok;
}

bool readWav(const std::string& path, std::vector<float>& left, std::vector<float>& right, int& rate)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    std::vector<uint8_t> data;
    uint8_t buf[65536];
    size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) data.insert(data.end(), buf, buf + got);
    std::fclose(f);
    if (data.size() < 12 || std::memcmp(data.data(), "RIFF", 4) || std::memcmp(data.data() + 8, "WAVE", 4))
        return false;
    int channels = 0, bits = 0;
    rate = 0;
    // A "fmt " chunk must come before "data", or bits stays 0 and the read fails.
    for (size_t p = 12; p + 8 <= data.size();) {
        uint32_t size = get32(&data[p + 4]);
        const uint8_t* body = &data[p + 8];
        if (!std::memcmp(&data[p], "fmt ", 4) && size >= 16) {
            channels = int(get16(body + 2));
            rate = int(get32(body + 4));
            bits = int(get16(body + 14));
        } else if (!std::memcmp(&data[p], "data", 4)) {
            if (bits != 16 || channels < 1 || channels > 2) return false;
            // A declared size running past the end of the file is cut to the bytes present.
            size = uint32_t(std::min<size_t>(size, data.size() - p - 8));
            size_t frames = size / (2 * size_t(channels));
            left.resize(frames);
            right.resize(frames);
            for (size_t i = 0; i < frames; ++i) {
                const uint8_t* s = body + i * 2 * size_t(channels);
                left[i] = float(int16_t(get16(s))) / 32768.f;
                right[i] = channels == 2 ? float(int16_t(get16(s + 2))) / 32768.f : left[i];
            }
            return true;
        }
        // Odd-sized chunks carry one pad byte, skipped here.
        p += 8 + size + (size & 1);
    }
    return false;
}

}   // namespace music
