// Single-instance check: a lock file held for the life of the process.
#pragma once

// 1 when no other instance holds the lock (this process now holds it), 0 when another does.
// The lock file is $ZORVIC_LOCK_FILE, or zorvic-<uid>.lock in $XDG_RUNTIME_DIR or /tmp.
int PlatformAcquireInstanceLock();
void PlatformReleaseInstanceLock();
