// The message in the middle of the main view.
#pragma once

void ClearCentreMessage();
