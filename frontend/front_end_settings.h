// The front end's working settings.
#pragma once

void SetDefaultFrontEndSettings();
