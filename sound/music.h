// Music: an MP3 file looped on channel 0, or CD-audio tracks with a fade of their volume.
#pragma once
#include <cstdint>

struct AudioClip;

enum MusicFade
{
    MUSIC_FADE_NONE = 0,
    MUSIC_FADE_IN = 1,
    MUSIC_FADE_OUT = 2,
};

constexpr int CD_TRACK_TABLE_SIZE = 14;

struct CdTrack
{
    uint32_t Start;
    uint32_t End;
};

extern int32_t MusicVolume;
extern AudioClip* MusicFileData;
extern char CdDriveLetter;
extern intptr_t CdDevice;
// From CD track 2 on: index 0 is track 2.
extern CdTrack CdTracks[CD_TRACK_TABLE_SIZE];
extern int32_t CdTrackCount;
extern int32_t CdFirst;
extern int32_t CdLast;
extern int32_t CdLooping;
extern int32_t CdPlaying;
extern float CdCheckTimer;
extern int32_t MusicFade;
extern float MusicFadeFactor;

void PlayMusicFile(const char* path);
void StopMusicFile();
void PlayCDTracks(int first, int last, int looping);
void PlayRandomCDTrack(int first, int last, int looping);
void StopCD();
void ReadCDTracks();
void FadeMusic(int fade);
void SetMusicVolume(int value);
