#include "cars/skid_marks.h"

#include "shell/placeholder_calls.h"

// Not yet built.
void ResetSkidMarks()
{
    NotePlaceholderCall("ResetSkidMarks");
}

void DrawSkidMarks()
{
}
