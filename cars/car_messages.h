// The car network messages.
#pragma once
#include <cstdint>

struct GameObject;

// Tells the session that the local player's car is now of carType.
void SendCarChange(int32_t carType);
// Tells the session that every car is now of carType and sets every player's car up again with
// it where it stands.
void ChangeAllCars(int32_t carType);
// The network handler of a car body: sends the car's state when it is due.
void SendCarState(GameObject* body);
