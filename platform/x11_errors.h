// Platform-internal: X protocol errors about windows that have vanished are reported instead of
// ending the process; every other error goes to the handler installed before.
#pragma once

void PlatformInstallXErrorHandler();
