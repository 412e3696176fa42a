// Championships and the cup progress they unlock.
#pragma once

// 1 when every race track of the cup has the bit in its progress word; 1 for a cup with no track.
int IsCupWon(int cup);
int IsCupChallengeBeaten(int cup);
int IsCupReverseChallengeBeaten(int cup);
int IsCupMirrorChallengeBeaten(int cup);
