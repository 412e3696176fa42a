/*
 * Turns a level's mirror file into a table of flat rectangles, each with a height, and tells which
 * one holds a point. LoadMirrorPlanes reads the file whole and passes the bytes to
 * LoadMirrorPlanesFromMemory, which checks the records before it fills MirrorZones and
 * MirrorZoneCount. FindMirrorPlane walks that table and leaves its answer in MirrorHeight.
 * SetMirrorParams is separate: it derives MirrorParams from LevelSettings, which must be filled by
 * then.
 */
#include "scene/mirror_planes.h"

#include "level/level_info.h"
#include "shell/byte_reader.h"
#include "shell/log.h"
#include "shell/message_boxes.h"
#include "shell/whole_file.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

// The starting alpha is that of a mix of 0.75: 0.75 x 255 is 191.25, cut to 191, which is 0xBF in
// the top byte.
MirrorParamsRecord MirrorParams = {0, 0xBF000000u, 256.0f, 256.0f, 0.0f};
float MirrorHeight;
MirrorZone* MirrorZones = nullptr;
int32_t MirrorZoneCount = 0;

namespace
{
// A level has a handful of planes; anything near this size is not a mirror file.
constexpr long MIRROR_FILE_MAX_BYTES = 2 + 32767 * static_cast<long>(MIRROR_PLANE_RECORD_SIZE);

void ReportDamaged(const char* path)
{
    char text[512];
    snprintf(text, sizeof(text), "Mirror file '%s' is damaged; the level has no mirrors",
             path ? path : "");
    ShowDebugMessage("ERROR", text);
    ShowMessageBox("ERROR", text, MB_OK_STYLE);
}

float FloatAt(const uint8_t* record, size_t offset)
{
    uint32_t bits = static_cast<uint32_t>(record[offset]) |
                    static_cast<uint32_t>(record[offset + 1]) << 8 |
                    static_cast<uint32_t>(record[offset + 2]) << 16 |
                    static_cast<uint32_t>(record[offset + 3]) << 24;
    float f;
    memcpy(&f, &bits, sizeof(f));
    return f;
}
} // namespace

void SetMirrorParams()
{
    const LevelSettingsRecord& s = LevelSettings;
    MirrorParamsRecord& m = MirrorParams;
    m.MirrorType = s.MirrorType;
    float mix = s.MirrorMix < 0.0f ? 0.0f : (s.MirrorMix > 1.0f ? 1.0f : s.MirrorMix);
    // The clamp keeps the product within 0 to 255, so it fits the eight bits left after the shift;
    // a mix of 2 would give 510 and lose its top bit.
    m.MirrorAlpha = static_cast<uint32_t>(mix * 255.0f) << 24;
    m.IntensityBase = s.MirrorIntensity * 256.0f;
    m.Distance = s.MirrorDistance;
    // Rises from IntensityBase to 256 over Distance: a base of 128 and a distance of 512 give 0.25
    // per unit. A distance of zero or less gives a flat slope instead of a division by zero.
    m.FadeSlope = m.Distance > 0.0f ? (256.0f - m.IntensityBase) / m.Distance : 0.0f;
}

int LoadMirrorPlanesFromMemory(const void* data, size_t size, const char* path)
{
    FreeMirrorPlanes();
    ByteReader r(data, size);
    uint16_t stored = 0;
    if (!r.U16(&stored))
    {
        ReportDamaged(path);
        return 0;
    }
    int count = static_cast<int16_t>(stored);
    // Once the count fits the bytes left, Take below cannot run short. A count of 0 passes and
    // ends as a successful load without zones.
    if (count < 0 || static_cast<size_t>(count) > r.Remaining() / MIRROR_PLANE_RECORD_SIZE)
    {
        ReportDamaged(path);
        return 0;
    }
    // Records are gathered here first, so a bad one halfway leaves the global table empty, not
    // half filled.
    std::vector<MirrorZone> zones(count);
    for (MirrorZone& z : zones)
    {
        const uint8_t* record = r.Take(MIRROR_PLANE_RECORD_SIZE);
        float xMin = FloatAt(record, 20), xMax = FloatAt(record, 24);
        float zMin = FloatAt(record, 36), zMax = FloatAt(record, 40);
        float height = FloatAt(record, 48);
        if (!std::isfinite(xMin) || !std::isfinite(xMax) || !std::isfinite(zMin) ||
            !std::isfinite(zMax) || !std::isfinite(height))
        {
            ReportDamaged(path);
            return 0;
        }
        z = {xMin - MIRROR_ZONE_MARGIN, xMax + MIRROR_ZONE_MARGIN, zMin - MIRROR_ZONE_MARGIN,
             zMax + MIRROR_ZONE_MARGIN, height};
    }
    if (count > 0)
    {
        MirrorZones = new (std::nothrow) MirrorZone[count];
        if (!MirrorZones)
        {
            return 0;
        }
        memcpy(MirrorZones, zones.data(), count * sizeof(MirrorZone));
    }
    MirrorZoneCount = count;
    return 1;
}

int LoadMirrorPlanes(const char* path)
{
    FreeMirrorPlanes();
    FILE* file = OpenFileLogged(path, "rb");
    if (!file)
    {
        return 0;
    }
    std::vector<uint8_t> bytes;
    bool read = ReadWholeFile(file, MIRROR_FILE_MAX_BYTES, &bytes);
    fclose(file);
    if (!read)
    {
        ReportDamaged(path);
        return 0;
    }
    return LoadMirrorPlanesFromMemory(bytes.data(), bytes.size(), path);
}

void FreeMirrorPlanes()
{
    delete[] MirrorZones;
    MirrorZones = nullptr;
    MirrorZoneCount = 0;
}

int FindMirrorPlane(const Vector* point)
{
    for (int i = 0; i < MirrorZoneCount; ++i)
    {
        const MirrorZone& z = MirrorZones[i];
        // Edges count as inside and y is ignored. Where zones overlap, the first in file order
        // wins; on a miss MirrorHeight keeps its earlier value.
        if (point->x >= z.xMin && point->x <= z.xMax && point->z >= z.zMin && point->z <= z.zMax)
        {
            MirrorHeight = z.height;
            return 1;
        }
    }
    return 0;
}
