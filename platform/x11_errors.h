// Platform-internal: X protocol errors reported instead of ending the process.
#pragma once

void PlatformInstallXErrorHandler();
