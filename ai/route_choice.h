// Route choice at branches of the racing line.
#pragma once

struct AiNode;
struct Player;

// The next link (0 or 1) the car's route takes from a node: by the types of the nodes the two
// links lead to, weighed with the car's route rolls.
int ChooseBranch(const Player* player, const AiNode* node);
