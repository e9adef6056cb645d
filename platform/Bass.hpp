#pragma once
// The six audio-library calls the program uses, on libmpg123 + an SDL2 output device.
// Positions are in bytes of the decoded stream (16-bit stereo at the stream's rate).
#include "platform/Types.hpp"

typedef FW::U32 DWORD;
typedef FW::U64 QWORD;
typedef int BOOL;
typedef DWORD HSTREAM;
typedef DWORD HCHANNEL;
typedef void* HWND;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

#define BASS_POS_BYTE 0

// Opens the output at freq Hz (default device for -1). With no usable output device (or
// device 0, or under tests: VELMORA_TEST set without an SDL_AUDIODRIVER of the test's
// choosing) SDL's dummy driver takes its place and one line says so; the position then
// follows the steady clock, exactly real time. TRUE also when already open.
BOOL BASS_Init(int device, DWORD freq, DWORD flags, HWND win, const void* clsid);
// Decodes the whole MP3 (a path, or mem TRUE: length bytes at file + offset) to 16-bit
// stereo at the output rate. 0 when the file is missing or holds no MPEG audio.
HSTREAM BASS_StreamCreateFile(BOOL mem, const void* file, QWORD offset, QWORD length, DWORD flags);
// Not an audio-library call: starts reading and decoding the MP3 at path for output at
// freq Hz on a worker thread, so that the program can load everything else meanwhile.
// The next BASS_StreamCreateFile of that path (whole file, from a path) at that rate
// takes the result, waiting for it if need be; it answers exactly as it would have alone.
void prefetchAudioFile(const char* path, DWORD freq);
BOOL BASS_Start();
// restart FALSE resumes where the stream stands (its start the first time); a stream
// that is already playing is left alone.
BOOL BASS_ChannelPlay(DWORD handle, BOOL restart);
// BASS_POS_BYTE only: the bytes the device has consumed, moving on smoothly between the
// device's buffer requests and stopping at the end of the stream. (QWORD)-1 for a bad
// handle or mode.
QWORD BASS_ChannelGetPosition(DWORD handle, DWORD mode);
// The decoded length in bytes; (QWORD)-1 for a bad handle or mode.
QWORD BASS_ChannelGetLength(DWORD handle, DWORD mode);
// bytes / (rate * 2 channels * 2 bytes); -1 for a bad handle.
double BASS_ChannelBytes2Seconds(DWORD handle, QWORD pos);

// Whether `decodedSeconds` of audio out of a file of `fileBytes` bytes can be a real MPEG
// stream, rather than a few stray frame headers found in another kind of file.
bool mpegAudioFillsFile(double decodedSeconds, size_t fileBytes);
// Whether the bytes begin (after an optional ID3v2 tag) with a valid MPEG audio frame header.
bool startsLikeMpegAudio(const unsigned char* data, size_t size);

// Test hook, never called by the program: pins the reported position of a stream to a
// time of the test's choosing (seconds, rounded to the nearest byte, not limited to the
// stream's length so a short fixture can stand in for long music), or gives the clock
// back to the device (< 0 or NaN). Playback itself goes on unchanged.
void bassTestSetPosition(DWORD handle, double seconds);
// Test hook, never called by the program: closes the output that BASS_Init opened, so
// that the next BASS_Init opens one afresh (under the driver the test then names). The
// device is otherwise open for the rest of the process. Streams stay valid, stopped.
void bassTestCloseOutput();
