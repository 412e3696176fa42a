// The per-step object control pass and its ai handlers.
#pragma once

struct GameObject;

// Lifts a car and turns it upright where it stands.
void CarRepositionAi(GameObject* object);
