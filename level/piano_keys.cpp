// The playable piano: wheels rolling over its keys sound notes and light the keys.
#include "level/triggers.h"

#include "race/players.h"
#include "race/race_clock.h"
#include "render/poly_buckets.h"
#include "sound/sound.h"
#include "sound/sound_3d.h"

#include <cmath>

// Entry b is the boundary between white keys b - 1 and b, in ascending order. Boundaries left out,
// such as 4 and 7, have no black key.
const int PianoBlackKeys[PIANO_BLACK_KEYS] = {1,  2,  3,  5,  6,  8,  9,  10, 12, 13, 15, 16,
                                              17, 19, 20, 22, 23, 24, 26, 27, 29, 30, 31};
// Above 0 a key is lit and silent to further strikes; exactly 0 means dark and ready to sound.
float PianoWhiteTimers[PIANO_WHITE_KEYS];
float PianoBlackTimers[PIANO_BLACK_KEYS];

namespace
{
// A key fades from 16 at 72 per second, so it stays lit for about 0.22 s after the last touch.
constexpr float KEY_LIT = 16.0f;
constexpr float KEY_FADE_PER_SECOND = 72.0f;
constexpr float HALF_KEY = PIANO_KEY_WIDTH / 2.0f;
// Black keys take the back part of the keyboard.
constexpr float BLACK_KEY_FRONT = PIANO_BLACK_FRONT_Z - PIANO_FRONT_Z;
// From the left edge of the white key below the boundary to the left edge of the black key.
constexpr float BLACK_KEY_OFFSET = 53.5546875f;
constexpr int NOTE_BASE_RATE = 12000;
constexpr int NOTE_RATE_STEP = 800;
constexpr int NOTE_PRIORITY = 2;

// The key face's column on the level page by its style, for keys 0 to 31.
const uint8_t WhiteKeyStyle[PIANO_WHITE_KEYS] = {1, 0, 0, 2, 1, 0, 2, 1, 0, 0, 2, 1, 0, 2, 1, 0,
                                                 0, 2, 1, 0, 2, 1, 0, 0, 2, 1, 0, 2, 1, 0, 0, 2};
// Going by the style table and PianoBlackKeys, column 0 is a key with black keys on both sides,
// column 1 has one on the higher side alone and column 2 on the lower side alone.
const float StyleU[3] = {0.546875f, 0.5859375f, 0.625f};
const uint32_t Rainbow[7] = {0xFF0C07, 0xFF4700, 0xFFE300, 0x09C31F, 0x0282FF, 0x1000B9, 0xA000E1};
const uint32_t BlackKeyColours[3] = {0xFF0000, 0x00FF00, 0x0000FF};

// The result indexes PianoBlackTimers; -1 means that two white keys meet there directly.
int BlackKeyIndex(int boundary)
{
    for (int j = 0; j < PIANO_BLACK_KEYS; ++j)
    {
        if (PianoBlackKeys[j] == boundary)
        {
            return j;
        }
    }
    return -1;
}

void StrikeKeys(const Vector& p)
{
    float x = p.x - PIANO_LEFT_X;
    float z = p.z - PIANO_FRONT_Z;
    // Negated as a whole so that a position that is not a number is rejected too. Height is not
    // tested here.
    if (!(x >= 0.0f && x <= PIANO_WIDTH && z >= 0.0f && z <= PIANO_DEPTH))
    {
        return;
    }
    if (z > BLACK_KEY_FRONT)
    {
        // Rounds to the nearest boundary, then accepts a quarter key either side. At 2.1 key
        // widths n is 2 and off 0.1, a black key; at 2.4 off is 0.4, so white key 2 is struck; at
        // 3.9 n is 4, which has no black key, so white key 3 is.
        int n = static_cast<int>((x + HALF_KEY) / PIANO_KEY_WIDTH);
        float off = x / PIANO_KEY_WIDTH - static_cast<float>(n);
        int j = off > -0.25f && off < 0.25f ? BlackKeyIndex(n) : -1;
        if (j >= 0)
        {
            // A wheel resting on the key refreshes the timer without sounding the note again.
            if (PianoBlackTimers[j] == 0.0f)
            {
                PlayPianoNote(&p, n, 1);
            }
            PianoBlackTimers[j] = KEY_LIT;
            return;
        }
    }
    int k = static_cast<int>(x / PIANO_KEY_WIDTH);
    // x may equal PIANO_WIDTH, which can land one past the last key.
    if (k > PIANO_WHITE_KEYS - 1)
    {
        k = PIANO_WHITE_KEYS - 1;
    }
    if (PianoWhiteTimers[k] == 0.0f)
    {
        PlayPianoNote(&p, k, 0);
    }
    PianoWhiteTimers[k] = KEY_LIT;
}

struct KeyQuad
{
    float x0, x1, z0, z1;
    float u0, u1, v0, v1;
    uint32_t colour; // 0x00RRGGBB
};

// Leaves the timer alone: when no polygon is to be had the key goes undrawn for the frame but
// still fades.
void LightKey(const KeyQuad& q, float timer)
{
    SemiPoly* poly = AllocSemiPoly();
    if (!poly)
    {
        return;
    }
    poly->vertexCount = 4;
    poly->texturePage = PIANO_PAGE;
    poly->fog = 0;
    poly->semiMode = SEMI_ALPHA;
    poly->positions[0] = {q.x0, PIANO_Y, q.z0};
    poly->positions[1] = {q.x1, PIANO_Y, q.z0};
    poly->positions[2] = {q.x1, PIANO_Y, q.z1};
    poly->positions[3] = {q.x0, PIANO_Y, q.z1};
    // 16 gives alpha 192 and 8 gives 96. A timer of 22 would give 264 and spill out of the top
    // byte, so KEY_LIT must stay at 21 or less.
    uint32_t alpha = static_cast<uint32_t>(std::lrint(timer)) * 12u;
    uint32_t diffuse = (alpha << 24) | q.colour;
    const float u[4] = {q.u0, q.u1, q.u1, q.u0};
    const float v[4] = {q.v0, q.v0, q.v1, q.v1};
    for (int i = 0; i < 4; ++i)
    {
        poly->vertices[i].diffuse = diffuse;
        poly->vertices[i].specular = 0;
        poly->vertices[i].u = u[i];
        poly->vertices[i].v = v[i];
    }
}

void FadeKey(float* timer)
{
    *timer -= KEY_FADE_PER_SECOND * FrameTime;
    // Lands on exactly 0, which StrikeKeys and LightKeys compare against.
    if (*timer < 0.0f)
    {
        *timer = 0.0f;
    }
}

// Draws each lit key before fading it, so a fresh strike shows at full strength first.
void LightKeys()
{
    for (int k = 0; k < PIANO_WHITE_KEYS; ++k)
    {
        float& t = PianoWhiteTimers[k];
        if (t == 0.0f)
        {
            continue;
        }
        float u = PianoWhiteKeyFaceU(k);
        KeyQuad q = {PIANO_LEFT_X + PIANO_KEY_WIDTH * k,
                     PIANO_LEFT_X + PIANO_KEY_WIDTH * (k + 1),
                     PIANO_FRONT_Z,
                     PIANO_BACK_Z,
                     u,
                     u + PIANO_WHITE_FACE_WIDTH,
                     PIANO_WHITE_FACE_V0,
                     PIANO_WHITE_FACE_V1,
                     Rainbow[k % 7]};
        // The first key's face starts half-way in.
        if (k == 0)
        {
            q.x0 = PIANO_LEFT_X + HALF_KEY;
            // The texture is cut by the same half, so the picture is not squeezed.
            q.u0 = u + PIANO_WHITE_FACE_WIDTH * 0.5f;
        }
        LightKey(q, t);
        FadeKey(&t);
    }
    for (int j = 0; j < PIANO_BLACK_KEYS; ++j)
    {
        float& t = PianoBlackTimers[j];
        if (t == 0.0f)
        {
            continue;
        }
        float x0 = PIANO_LEFT_X + PIANO_KEY_WIDTH * (PianoBlackKeys[j] - 1) + BLACK_KEY_OFFSET;
        KeyQuad q = {x0,
                     x0 + HALF_KEY,
                     PIANO_BLACK_FRONT_Z,
                     PIANO_BACK_Z,
                     PIANO_BLACK_FACE_U0,
                     PIANO_BLACK_FACE_U1,
                     PIANO_BLACK_FACE_V0,
                     PIANO_BLACK_FACE_V1,
                     BlackKeyColours[j % 3]};
        LightKey(q, t);
        FadeKey(&t);
    }
}
} // namespace

float PianoWhiteKeyFaceU(int k)
{
    return k >= 0 && k < PIANO_WHITE_KEYS ? StyleU[WhiteKeyStyle[k]] : StyleU[0];
}

// Counts the black keys at or below boundary n; a black key counts itself, hence the subtraction.
// White key 2 gives 2 + 2 = 4, the black key at boundary 2 gives 3, and white key 4 gives 4 + 3 =
// 7.
int PianoSemitone(int n, int black)
{
    int below = 0;
    for (int key : PianoBlackKeys)
    {
        below += key <= n;
    }
    return n + below - black;
}

// The rate climbs by a fixed amount per semitone: white key 2 is semitone 4, so 12000 + 3200 =
// 15200.
int PianoNoteRate(int n, int black)
{
    return NOTE_BASE_RATE + NOTE_RATE_STEP * PianoSemitone(n, black);
}

void PlayPianoNote(const Vector* position, int n, int black)
{
    int rate = PianoNoteRate(n, black);
    if (PlaySample3D(PIANO_NOTE_SAMPLE, 127, rate, position, NOTE_PRIORITY))
    {
        return;
    }
    // With no channel to be had, the longest-running piano note gives up its own and the note is
    // tried once more; if none is playing, the note is dropped.
    SoundChannel* oldest = FindOldestChannel(PIANO_NOTE_SAMPLE);
    if (oldest)
    {
        StopChannel(oldest);
        PlaySample3D(PIANO_NOTE_SAMPLE, 127, rate, position, NOTE_PRIORITY);
    }
}

void PianoKeysTrigger(Player* player, int32_t flags, int32_t, const Plane*)
{
    if (flags & TRIGGER_FIRST_EVER)
    {
        for (float& t : PianoWhiteTimers)
        {
            t = 0.0f;
        }
    }
    for (const Wheel& w : player->Car.Wheels)
    {
        if ((w.Flags & WHEEL_PRESENT) && (w.Flags & WHEEL_IN_CONTACT))
        {
            StrikeKeys(w.Centre);
        }
    }
    // Limits drawing and fading to once a frame, or several cars on the keys would fade them
    // faster. It follows the strikes, so this car's keys light in the same frame.
    if (flags & TRIGGER_FIRST_THIS_FRAME)
    {
        LightKeys();
    }
}
