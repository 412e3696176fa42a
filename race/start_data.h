// Race start data and the start grid.
#pragma once

void ClearStartData();
