// Arbitrary bytes as a car parameter file: the reader must stay inside them and leave a record
// whose texts are terminated, whose model numbers name slots and whose divisors are usable.
// Seeds: cars Parameters.txt
#include "cars/car_parameters.h"
#include "shell/log.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace
{
bool Finite(const Vector& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool Slot(int32_t n)
{
    return n >= -1 && n < CAR_MODEL_SLOT_COUNT;
}

bool Usable(const CarInfo& c)
{
    bool ok = memchr(c.Name, 0, sizeof(c.Name)) && memchr(c.TPageFile, 0, sizeof(c.TPageFile)) &&
              memchr(c.CollFile, 0, sizeof(c.CollFile)) && IsDataRelativePath(c.TPageFile) &&
              IsDataRelativePath(c.CollFile) && Slot(c.Body.ModelNum) &&
              Slot(c.Spinner.ModelNum) && Slot(c.Aerial.SecModelNum) &&
              Slot(c.Aerial.TopModelNum) && c.Body.Mass != 0.0f && std::isfinite(c.Body.Mass) &&
              c.TopSpeed != 0.0f && std::isfinite(c.TopSpeed) && c.Wheel[0].SteerRatio != 0.0f &&
              Finite(c.CoM) && Finite(c.Body.Inertia.right) && Finite(c.Body.Inertia.up) &&
              Finite(c.Body.Inertia.look);
    for (int s = 0; s < CAR_MODEL_SLOT_COUNT; ++s)
    {
        ok = ok && memchr(c.ModelFile[s], 0, CAR_FILE_NAME_LENGTH) &&
             IsDataRelativePath(c.ModelFile[s]);
    }
    for (int i = 0; i < CAR_CORNER_COUNT; ++i)
    {
        ok = ok && Slot(c.Wheel[i].ModelNum) && Slot(c.Spring[i].ModelNum) &&
             Slot(c.Axle[i].ModelNum) && Slot(c.Pin[i].ModelNum) && c.Wheel[i].Radius != 0.0f &&
             std::isfinite(c.Wheel[i].Radius) && c.Wheel[i].Mass != 0.0f &&
             Finite(c.Wheel[i].Offset1) && c.Spring[i].Length != 0.0f;
    }
    return ok;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Refused values are logged; a fuzz run writes no log file.
    LogFileName = nullptr;
    CarInfo car;
    memset(&car, 0, sizeof(car));
    SetCarInfoDefaults(&car);
    int32_t type = 0;
    CarInfo* savedTable = CarInfoTable;
    int32_t savedCount = CarInfoCount;
    CarInfoTable = &car;
    CarInfoCount = 1;
    CurrentCarList = {&type, 1, 1};
    CarTextStream stream = {reinterpret_cast<const char*>(data), size, 0};
    ReadCarBlock(&stream);
    CarInfoTable = savedTable;
    CarInfoCount = savedCount;
    CurrentCarList = {nullptr, 0, 0};
    if (stream.at > size || !Usable(car))
    {
        __builtin_trap();
    }
    return 0;
}
