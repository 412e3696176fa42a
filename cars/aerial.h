// The whip aerial: three point masses from a base fixed on the car body, whose two free sections
// swing, bend back under a spring, collide with the world and twitch at speed.
#pragma once

struct Aerial;
struct Car;
struct Vector;

void InitAerial(Aerial* aerial, const Vector* direction, float sectionLength, float mass,
                float hardness, float resistance, float frictionLimit);
// 1 when the car's parameter file gave it an aerial.
int CarHasAerial(const Car* car);
void SetAerialSpring(Aerial* aerial, float stiffness, float damping, float third);
// One step while the car was drawn this frame; otherwise the aerial is laid straight and still.
void UpdateAerial(Car* car, float dt);
