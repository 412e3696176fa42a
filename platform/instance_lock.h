// Single-instance check: a lock file held for the life of the process. Every running copy holds
// it shared; a full-screen start must be the only holder for a moment, or it is refused.
#pragma once

// fullScreen 1: 1 when no other copy runs (this one now holds the lock shared), 0 when another
// does. fullScreen 0: always 1, holding the lock shared beside the others. The lock file is
// $ZORVIC_LOCK_FILE, or zorvic-<uid>.lock in $XDG_RUNTIME_DIR or /tmp.
int PlatformAcquireInstanceLock(int fullScreen);
void PlatformReleaseInstanceLock();
