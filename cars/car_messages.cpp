#include "cars/car_messages.h"

// Not yet built.
void SendCarChange(int32_t) {}

void ChangeAllCars(int32_t) {}

void SendCarState(GameObject*) {}
