#include "fillGoto.h"

// Placeholder until Fill and Goto land.
std::uint16_t fillStart;
std::uint16_t fillEnd;
std::uint8_t fillByte;

void fillCommand() {}
void gotoCommand() {}
bool askHex(std::uint32_t &) { return false; }
