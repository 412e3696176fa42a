// CD audio: there is no drive on this platform. A test drive stands in for one so the game's
// track handling can be checked; it plays nothing.
#include "platform/audio.h"

namespace
{
// Every call works on one installed CdTestDrive, whose address doubles as the drive handle:
// commands write fields of the installer's own struct and queries read them back. The pointer is
// borrowed, so the struct must outlive its installation. No clock runs here, so a playing drive
// stays playing until a call or the struct's owner changes its status.
CdTestDrive* TestDrive = nullptr;
// Track lengths of the test drive, in milliseconds.
constexpr uint32_t TEST_TRACK_LENGTH = 100000;

CdTestDrive* DriveOf(intptr_t drive)
{
    // A handle left from a replaced drive no longer matches and gives none, just like 0.
    return drive != 0 && drive == reinterpret_cast<intptr_t>(TestDrive) ? TestDrive : nullptr;
}
} // namespace

void PlatformCdInstallTestDrive(CdTestDrive* drive)
{
    TestDrive = drive;
}

intptr_t PlatformCdOpen(char)
{
    return reinterpret_cast<intptr_t>(TestDrive);
}

void PlatformCdClose(intptr_t) {}

int PlatformCdTrackCount(intptr_t drive)
{
    CdTestDrive* d = DriveOf(drive);
    return d ? d->trackCount : 0;
}

void PlatformCdTrackInfo(intptr_t drive, int track, uint32_t* start, uint32_t* end)
{
    CdTestDrive* d = DriveOf(drive);
    uint32_t s = 0, e = 0;
    if (d && track >= 1 && track <= d->trackCount)
    {
        // Tracks count from 1, each ending one short of the next start: track 3 spans 200000 to
        // 299999.
        s = static_cast<uint32_t>(track - 1) * TEST_TRACK_LENGTH;
        e = s + TEST_TRACK_LENGTH - 1;
    }
    if (start)
    {
        *start = s;
    }
    if (end)
    {
        *end = e;
    }
}

void PlatformCdPlay(intptr_t drive, uint32_t start, uint32_t end)
{
    if (CdTestDrive* d = DriveOf(drive))
    {
        d->playStart = start;
        d->playEnd = end;
        ++d->playCount;
        d->status = CD_STATUS_PLAYING;
    }
}

int PlatformCdStatus(intptr_t drive)
{
    CdTestDrive* d = DriveOf(drive);
    return d ? d->status : CD_STATUS_ERROR;
}

void PlatformCdPause(intptr_t drive)
{
    CdTestDrive* d = DriveOf(drive);
    // Pausing a stopped drive must change nothing, or a later resume would set it playing.
    if (d && d->status == CD_STATUS_PLAYING)
    {
        d->status = CD_STATUS_PAUSED;
    }
}

void PlatformCdResume(intptr_t drive)
{
    CdTestDrive* d = DriveOf(drive);
    if (d && d->status == CD_STATUS_PAUSED)
    {
        d->status = CD_STATUS_PLAYING;
    }
}

void PlatformCdStop(intptr_t drive)
{
    if (CdTestDrive* d = DriveOf(drive))
    {
        d->status = CD_STATUS_STOPPED;
    }
}

void PlatformCdSetVolume(intptr_t drive, int volume)
{
    if (CdTestDrive* d = DriveOf(drive))
    {
        d->volume = volume;
    }
}
