// The per-step collision pass and the move handlers that turn contacts and force fields into
// impulses for the next integration.
#pragma once
#include <cstdint>

struct GameObject;

constexpr int CAR_TOUCH_TABLE_SIZE = 300;
// Bit 0 of [smaller player index][larger]: the two cars touched in this step.
extern uint8_t CarTouchTable[CAR_TOUCH_TABLE_SIZE][CAR_TOUCH_TABLE_SIZE];

typedef void (*WorldCollideHandler)(GameObject* object);
typedef int (*PairCollideHandler)(GameObject* first, GameObject* second);
extern const WorldCollideHandler WorldCollideHandlers[3];
// Indexed by the first object's CollisionKind x 3 + the second's.
extern const PairCollideHandler PairCollideHandlers[9];

// The collision pass, then every object's move handler.
void ProcessObjectMoves();
void DetectCollisions();

void NoWorldCollide(GameObject* object);
void BodyWorldCollide(GameObject* object);
void CarWorldCollide(GameObject* object);
int NoPairCollide(GameObject* first, GameObject* second);
// Nonzero when the two bodies collided; two sleepers are not tested.
int BodyBodyCollide(GameObject* first, GameObject* second);
int BodyCarCollide(GameObject* body, GameObject* car);
int CarBodyCollide(GameObject* car, GameObject* body);
int CarCarCollide(GameObject* first, GameObject* second);

// Clears every mark made since the last clear and every pair of objects in the object list, so
// a read of two objects there sees this step's marks only, whatever a player index is.
void ClearTouchTable();
void MarkCarsTouched(const GameObject* first, const GameObject* second);
// In either order.
int HaveCarsTouched(const GameObject* first, const GameObject* second);

void BodyMove(GameObject* object);
// Wakes the body when another body gives it a contact, with its world contacts made then.
void SleepingBodyMove(GameObject* object);
void CarMove(GameObject* object);
