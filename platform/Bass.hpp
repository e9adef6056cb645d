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

BOOL BASS_Init(int device, DWORD freq, DWORD flags, HWND win, const void* clsid);
HSTREAM BASS_StreamCreateFile(BOOL mem, const void* file, QWORD offset, QWORD length, DWORD flags);
BOOL BASS_Start();
BOOL BASS_ChannelPlay(DWORD handle, BOOL restart);
QWORD BASS_ChannelGetPosition(DWORD handle, DWORD mode);
double BASS_ChannelBytes2Seconds(DWORD handle, QWORD pos);

// Test hooks, never called by the program: pin the playback position of a stream to a
// time of the test's choosing (seconds), or give the clock back to the device (< 0).
void bassTestSetPosition(DWORD handle, double seconds);
