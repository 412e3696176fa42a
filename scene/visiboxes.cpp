/*
 * Loads boxes into a fixed table of slots, sorts them into camera and cube regions, and works out
 * which ids are hidden from a viewpoint. The order is InitVisiboxes, loading, BuildVisiboxes once
 * the world mesh is in place, then UpdateVisiboxes whenever the viewpoint changes. BuildVisiboxes
 * stores masks on cubes and polygons, and UpdateVisiboxes sets HiddenVisiMask to test them
 * against. Things without a stored mask can ask IsBoxHidden instead, which goes by the hidden box
 * list.
 */
#include "scene/visiboxes.h"

#include "scene/world_mesh.h"
#include "shell/byte_reader.h"
#include "shell/log.h"
#include "shell/message_boxes.h"
#include "shell/program_entry.h"
#include "shell/whole_file.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

Visibox Visiboxes[VISIBOX_MAX];
VisiboxRegionList CameraBoxes;
VisiboxRegionList CubeBoxes;
CubeBoxIndexEntry CubeBoxIndex[VISIBOX_ID_COUNT];
uint64_t HiddenVisiMask = 0;
int32_t HiddenCubeBoxCount = 0;
const VisiboxRegion* HiddenCubeBoxes[VISIBOX_MAX];

namespace
{
// A count past this many records cannot be filled anyway; larger files are not visibility files.
constexpr long VISIBOX_FILE_MAX_BYTES = 4 + 65536L * static_cast<long>(VISIBOX_RECORD_SIZE);

void ReportDamaged(const char* path)
{
    char text[512];
    snprintf(text, sizeof(text), "Visibility file '%s' is damaged; the level hides nothing",
             path ? path : "");
    ShowDebugMessage("ERROR", text);
    ShowMessageBox("ERROR", text, MB_OK_STYLE);
}

// The edges count as inside, so a box holds another of exactly its own size.
bool Holds(const VisiBounds& a, const VisiBounds& b)
{
    return a.xMin <= b.xMin && a.xMax >= b.xMax && a.yMin <= b.yMin && a.yMax >= b.yMax &&
           a.zMin <= b.zMin && a.zMax >= b.zMax;
}

bool HoldsPoint(const VisiBounds& a, const Vector& p)
{
    return a.xMin <= p.x && p.x <= a.xMax && a.yMin <= p.y && p.y <= a.yMax && a.zMin <= p.z &&
           p.z <= a.zMax;
}

bool Overlaps(const VisiBounds& a, const VisiBounds& b)
{
    return a.xMin <= b.xMax && a.xMax >= b.xMin && a.yMin <= b.yMax && a.yMax >= b.yMin &&
           a.zMin <= b.zMax && a.zMax >= b.zMin;
}

// The id is taken as a signed byte: 5 gives bit 5, while 64 to 127, and 200, which reads as -56,
// give no bit and so hide nothing.
uint64_t MaskOf(uint8_t id)
{
    int8_t signedId = static_cast<int8_t>(id);
    return signedId >= 0 && signedId < VISIBOX_ID_COUNT ? uint64_t{1} << signedId : 0;
}

// There is no bounds check: the list has one place per slot, and BuildVisiboxes empties it before
// adding each slot at most once.
void Append(VisiboxRegionList* list, const Visibox& slot)
{
    VisiboxRegion& r = list->regions[list->count++];
    r.mask = MaskOf(slot.id);
    r.id = static_cast<int8_t>(slot.id);
    r.box = slot.box;
}

VisiBounds PolyBounds(const WorldPoly& p)
{
    // The bounds start inside out, so the first corner sets both ends of each axis.
    VisiBounds b = {999999.0f, -999999.0f, 999999.0f, -999999.0f, 999999.0f, -999999.0f};
    int n = p.flags & POLY_QUAD ? 4 : 3;
    for (int k = 0; k < n; ++k)
    {
        const Vector& v = static_cast<const WorldVertex*>(p.vertex[k])->position;
        b.xMin = std::fmin(b.xMin, v.x);
        b.xMax = std::fmax(b.xMax, v.x);
        b.yMin = std::fmin(b.yMin, v.y);
        b.yMax = std::fmax(b.yMax, v.y);
        b.zMin = std::fmin(b.zMin, v.z);
        b.zMax = std::fmax(b.zMax, v.z);
    }
    return b;
}
} // namespace

void InitVisiboxes()
{
    // Loading only fills free slots, so without this the boxes of an earlier level would stay and
    // mix with the new ones.
    for (Visibox& v : Visiboxes)
    {
        v = Visibox{};
    }
}

// The slot is not marked as taken: until the caller stores a kind other than 0, the next call
// returns the same one. Null when the table is full.
Visibox* AllocVisibox()
{
    for (Visibox& v : Visiboxes)
    {
        if (v.kind == 0)
        {
            return &v;
        }
    }
    return nullptr;
}

int LoadVisiboxesFromMemory(const void* data, size_t size, const char* path)
{
    ByteReader r(data, size);
    int32_t count = 0;
    // Dividing the remaining bytes, rather than multiplying the count, keeps a huge count from
    // overflowing the test.
    if (!r.I32(&count) || count < 0 ||
        static_cast<size_t>(count) > r.Remaining() / VISIBOX_RECORD_SIZE)
    {
        ReportDamaged(path);
        return 0;
    }
    // Check every record before any slot is taken, so a damaged file loads nothing.
    std::vector<Visibox> boxes(count);
    for (Visibox& box : boxes)
    {
        const uint8_t* record = r.Take(VISIBOX_RECORD_SIZE);
        box.kind = record[0];
        box.id = record[1];
        float f[6];
        for (int i = 0; i < 6; ++i)
        {
            // Bytes 2 and 3 of the record are not used; the six floats start at byte 4. Each is
            // put together low byte first, so the result does not depend on the machine's byte
            // order or on alignment.
            uint32_t bits = static_cast<uint32_t>(record[4 + 4 * i]) |
                            static_cast<uint32_t>(record[5 + 4 * i]) << 8 |
                            static_cast<uint32_t>(record[6 + 4 * i]) << 16 |
                            static_cast<uint32_t>(record[7 + 4 * i]) << 24;
            memcpy(&f[i], &bits, sizeof(float));
            // A NaN bound would make each comparison with it false, and an infinite one could hold
            // the whole level.
            if (!std::isfinite(f[i]))
            {
                ReportDamaged(path);
                return 0;
            }
        }
        box.box = {f[0], f[1], f[2], f[3], f[4], f[5]};
    }
    for (const Visibox& box : boxes)
    {
        Visibox* slot = AllocVisibox();
        if (!slot)
        {
            break; // more records than slots: the rest are ignored
        }
        // A kind of 0 defines no box and leaves the slot free.
        *slot = box;
    }
    return 1;
}

int LoadVisiboxes(const char* path)
{
    FILE* file = OpenFileLogged(path, "rb");
    if (!file)
    {
        // A missing file is no damage, so no message box is shown for it here.
        return 0;
    }
    std::vector<uint8_t> bytes;
    bool read = ReadWholeFile(file, VISIBOX_FILE_MAX_BYTES, &bytes);
    fclose(file);
    if (!read)
    {
        ReportDamaged(path);
        return 0;
    }
    return LoadVisiboxesFromMemory(bytes.data(), bytes.size(), path);
}

void BuildVisiboxes()
{
    CameraBoxes.count = 0;
    CubeBoxes.count = 0;
    for (const Visibox& slot : Visiboxes)
    {
        // The two bits are tested apart, so a slot with both kinds goes into both lists.
        if (slot.kind & VISIBOX_CAMERA)
        {
            Append(&CameraBoxes, slot);
        }
        if (slot.kind & VISIBOX_CUBES)
        {
            Append(&CubeBoxes, slot);
        }
    }
    // A bubble sort brings boxes with the same id together, which the index below relies on. Masks
    // of 0 come first, and equal masks keep their slot order.
    VisiboxRegion* c = CubeBoxes.regions;
    for (int pass = CubeBoxes.count - 1; pass >= 1; --pass)
    {
        for (int i = 0; i < pass; ++i)
        {
            if (c[i].mask > c[i + 1].mask)
            {
                VisiboxRegion t = c[i];
                c[i] = c[i + 1];
                c[i + 1] = t;
            }
        }
    }
    for (int id = 0; id < VISIBOX_ID_COUNT; ++id)
    {
        CubeBoxIndex[id] = {0, nullptr};
        uint64_t mask = uint64_t{1} << id;
        for (int i = 0; i < CubeBoxes.count; ++i)
        {
            if (c[i].mask != mask)
            {
                continue;
            }
            // With cube boxes of ids 2, 5 and 5, id 5 gets a count of 2 starting at region 1. The
            // pointer leads into CubeBoxes itself, so the index must be rebuilt whenever that list
            // changes.
            int run = 0;
            while (i + run < CubeBoxes.count && c[i + run].mask == mask)
            {
                ++run;
            }
            CubeBoxIndex[id] = {run, &c[i]};
            break;
        }
    }
    for (int k = 0; k < WorldCubeCount; ++k)
    {
        WorldCube& cube = WorldCubes[k];
        cube.visiMask = 0;
        for (int i = 0; i < cube.mesh.polyCount; ++i)
        {
            cube.mesh.polys[i].visiMask = 0;
        }
        VisiBounds bounds = {cube.xMin, cube.xMax, cube.yMin, cube.yMax, cube.zMin, cube.zMax};
        for (int j = 0; j < CubeBoxes.count; ++j)
        {
            const VisiboxRegion& region = c[j];
            // A cube wholly inside a box takes the id itself and can be skipped as a whole. One
            // that only overlaps it is marked polygon by polygon, and only with PolyVisiboxFlag
            // set.
            if (Holds(region.box, bounds))
            {
                cube.visiMask |= region.mask;
            }
            else if (PolyVisiboxFlag && Overlaps(region.box, bounds))
            {
                for (int i = 0; i < cube.mesh.polyCount; ++i)
                {
                    WorldPoly& p = cube.mesh.polys[i];
                    if (Holds(region.box, PolyBounds(p)))
                    {
                        p.visiMask |= region.mask;
                    }
                }
            }
        }
    }
}

uint64_t GetVisiboxMask(const VisiBounds* box)
{
    uint64_t mask = 0;
    for (int i = 0; i < CubeBoxes.count; ++i)
    {
        // The box must lie wholly inside a region to take its id; one that sticks out stays
        // visible. Several ids may add up, and hiding one of them is then enough.
        if (Holds(CubeBoxes.regions[i].box, *box))
        {
            mask |= CubeBoxes.regions[i].mask;
        }
    }
    return mask;
}

bool IsBoxHidden(const VisiBounds* box)
{
    for (int i = 0; i < HiddenCubeBoxCount; ++i)
    {
        // One hidden box must hold all of it: a box lying across two hidden ones is still drawn.
        if (Holds(HiddenCubeBoxes[i]->box, *box))
        {
            return true;
        }
    }
    return false;
}

void UpdateVisiboxes(const Vector* point)
{
    HiddenCubeBoxCount = 0;
    HiddenVisiMask = 0;
    for (int i = 0; i < CameraBoxes.count; ++i)
    {
        const VisiboxRegion& camera = CameraBoxes.regions[i];
        // The zero mask test also guards the index below, since such a region's id may lie outside
        // the table. An id already hidden is passed over, so its cube boxes are not listed twice.
        if (!HoldsPoint(camera.box, *point) || camera.mask == 0 || (HiddenVisiMask & camera.mask))
        {
            continue;
        }
        HiddenVisiMask |= camera.mask;
        const CubeBoxIndexEntry& entry = CubeBoxIndex[camera.id];
        for (int k = 0; k < entry.count && HiddenCubeBoxCount < VISIBOX_MAX; ++k)
        {
            HiddenCubeBoxes[HiddenCubeBoxCount++] = &entry.first[k];
        }
    }
}
