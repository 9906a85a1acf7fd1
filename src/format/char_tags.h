// What the character formatting tags share with other subsystems.
#pragma once

#include <cstdint>

#include "reader/context.h"

namespace fff {

// red,green,blue as atoi reads each, OR-ed together unmasked; a missing component
// counts as 0. Never reads past length bytes.
int32_t parseColour(const char *text, int32_t length);
// parseColour, and in used the bytes the colour is known to have taken (0 where it is
// not known): its three numbers and exactly the two commas between them, so a search
// for the comma after the colour can start past them.
int32_t parseColour(const char *text, int32_t length, int32_t &used);
// The same reading by the comma fields alone, which every colour but three plain
// runs of digits goes to: what the one-pass reading of those is held to.
int32_t colourOfFields(const char *text, int32_t length);

// PT, FC, BC and FT in two halves, so that a definition's codes are read once when
// it is stored and applied from the values: what an argument (never null) reads as,
// and the change that value makes. Each handler is its two halves.
int32_t pointSizeOf(const char *argument, int32_t length);  // length > 0
void setPointSize(FffContext *c, int32_t size);
void setTextColour(FffContext *c, int32_t colour);
void setBackColour(FffContext *c, int32_t colour);
// The face an FT argument chooses, as an index the setter takes (one for no face).
int32_t faceOf(const char *argument, int32_t length);
void setFace(FffContext *c, int32_t face);
// BD, IT, UN and SO with an argument: the bits its sign sets (low half) and clears
// (high half), made.
void applySwitch(FffContext *c, int32_t change);

}  // namespace fff
