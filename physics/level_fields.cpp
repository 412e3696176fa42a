// The level's own force fields, read from its .fld file, and the arrays they point into.
#include "level/level_list.h"
#include "maths/vector.h"
#include "physics/force_fields.h"
#include "shell/byte_reader.h"
#include "shell/log.h"
#include "shell/whole_file.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

// Index i in all three arrays belongs to record i of the file. Count covers only the records read
// in full, so after a bad record it is lower than the allocated length.
LevelFieldArraysRecord LevelFieldArrays = {nullptr, nullptr, nullptr, 0};

namespace
{
// Far more records than the pool can hold; anything larger is not a force-field file.
constexpr long FIELD_FILE_MAX_BYTES = 4L << 20;
// The wind's priority: objects feel it, cars and sparks do not.
constexpr int32_t WIND_PRIORITY = 2;

const Vector ZeroPosition = {0.0f, 0.0f, 0.0f};
const Matrix IdentityOrientation = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

// The chain reads the members in file order and stops at the first failure, so on false rec is
// only partly filled and must not be used.
bool ReadRecord(ByteReader* r, ForceFieldFileRecord* rec)
{
    return r->U32(&rec->Kind) && r->FiniteVector(&rec->Position) &&
           r->FiniteVector(&rec->Orientation.right) && r->FiniteVector(&rec->Orientation.up) &&
           r->FiniteVector(&rec->Orientation.look) && r->FiniteVector(&rec->HalfSize) &&
           r->FiniteVector(&rec->Direction) && r->FiniteF32(&rec->Magnitude) &&
           r->FiniteF32(&rec->Damping) && r->FiniteF32(&rec->InnerRadius) &&
           r->FiniteF32(&rec->OuterRadius) && r->FiniteF32(&rec->InnerStrength) &&
           r->FiniteF32(&rec->OuterStrength);
}

// The count must be at least 1, since calloc may return null for zero elements. On false some
// arrays may still be allocated, and the caller has to free them.
bool AllocArrays(int32_t count)
{
    LevelFieldArraysRecord& a = LevelFieldArrays;
    a.Positions = static_cast<Vector*>(calloc(count, sizeof(Vector)));
    a.Orientations = static_cast<Matrix*>(calloc(count, sizeof(Matrix)));
    a.Fields = static_cast<ForceField**>(calloc(count, sizeof(ForceField*)));
    a.Count = 0;
    return a.Positions && a.Orientations && a.Fields;
}

// free accepts null, so this also clears up after a partial allocation. The fields themselves must
// be released first.
void FreeArrays()
{
    LevelFieldArraysRecord& a = LevelFieldArrays;
    free(a.Positions);
    free(a.Orientations);
    free(a.Fields);
    a = {nullptr, nullptr, nullptr, 0};
}

// The field a record makes; none for kinds that make none or when the pool is used up.
ForceField* MakeRecordField(const ForceFieldFileRecord& rec, const Vector* position,
                            const Matrix* orientation)
{
    // The half size's length reaches from the centre to a corner, so the cube encloses the box
    // however it is turned: a half size of 3, 4, 12 gives bounds of -13 to 13 on each axis.
    float extent = VectorLength(&rec.HalfSize);
    const float box[6] = {-extent, extent, -extent, extent, -extent, extent};
    switch (rec.Kind)
    {
    case FIELD_FILE_LINEAR:
        return AddLinearField(-1, 0, position, orientation, box, &rec.HalfSize, &rec.Direction,
                              rec.Magnitude, rec.Damping, FIELD_MODE_FLAT);
    case FIELD_FILE_TORQUE:
        return AddTorqueField(-1, 0, position, orientation, box, &rec.HalfSize, &rec.Direction,
                              rec.Magnitude, rec.Damping);
    case FIELD_FILE_VELOCITY:
        return AddVelocityField(-1, 0, position, orientation, box, &rec.HalfSize, &rec.Direction,
                                rec.Magnitude);
    case FIELD_FILE_SPHERICAL:
        return AddSphericalField(-1, 0, position, rec.InnerRadius, rec.OuterRadius,
                                 rec.InnerStrength, rec.OuterStrength);
    case FIELD_FILE_WIND:
    {
        // The record's own position, orientation and size are ignored for wind.
        const float e = LEVEL_FIELD_EXTENT;
        const float all[6] = {-e, e, -e, e, -e, e};
        const Vector half = {e, e, e};
        ForceField* wind =
            AddLinearField(-1, WIND_PRIORITY, &ZeroPosition, &IdentityOrientation, all, &half,
                           &rec.Direction, rec.Magnitude, rec.Damping, FIELD_MODE_FLAT);
        // A later wind takes over the gusts; the earlier one keeps blowing as it was.
        if (wind)
        {
            WindField = wind;
            // Has to run while the field still holds the file's magnitude: gust strengths are
            // random fractions of it, and each gust blown later overwrites it.
            InitWindGusts(wind);
        }
        return wind;
    }
    default:
        return nullptr;
    }
}

} // namespace

// Returns 1 when all promised records were read or the count is below 1. After a bad record or a
// short file it returns 0, but the fields already made stay until FreeLevelFields.
int ReadForceFieldFile(const void* bytes, size_t size)
{
    FreeLevelFields();
    ByteReader r(bytes, size);
    int32_t count;
    if (!r.I32(&count))
    {
        return 0;
    }
    if (count < 1)
    {
        return 1;
    }
    // The count is only believed as far as the bytes go.
    size_t present = r.Remaining() / FORCE_FIELD_RECORD_BYTES;
    // A count of 10 with bytes for 3 whole records gives 3 here; three fields are made and the
    // final comparison returns 0.
    int32_t records = static_cast<size_t>(count) < present ? count : static_cast<int32_t>(present);
    if (records == 0)
    {
        return 0;
    }
    if (!AllocArrays(records))
    {
        FreeArrays();
        return 0;
    }
    LevelFieldArraysRecord& a = LevelFieldArrays;
    for (int32_t i = 0; i < records; ++i)
    {
        ForceFieldFileRecord rec;
        if (!ReadRecord(&r, &rec))
        {
            return 0;
        }
        // The field is handed the addresses of these two elements, so they are filled before it is
        // made.
        a.Positions[i] = rec.Position;
        a.Orientations[i] = rec.Orientation;
        a.Fields[i] = MakeRecordField(rec, &a.Positions[i], &a.Orientations[i]);
        a.Count = i + 1;
    }
    return records == count ? 1 : 0;
}

int LoadForceFieldFile()
{
    // Freed before the file is looked for, so a level without one does not keep the previous
    // level's fields.
    FreeLevelFields();
    const char* path = GetLevelFilePath("fld", LEVEL_PATH_EXTENSION);
    FILE* file = path ? OpenFileLogged(path, "rb") : nullptr;
    if (!file)
    {
        return 0;
    }
    std::vector<uint8_t> bytes;
    bool read = ReadWholeFile(file, FIELD_FILE_MAX_BYTES, &bytes);
    fclose(file);
    return read ? ReadForceFieldFile(bytes.data(), bytes.size()) : 0;
}

void FreeLevelFields()
{
    LevelFieldArraysRecord& a = LevelFieldArrays;
    for (int32_t i = 0; i < a.Count; ++i)
    {
        // Fields go before the arrays they point into. WindField may point at one of them, so it
        // is cleared too, which stops the gust updates.
        FreeForceField(a.Fields[i]);
    }
    FreeArrays();
    WindField = nullptr;
}
