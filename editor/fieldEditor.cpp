#include "fieldEditor.h"

// Placeholder until the field editor lands.
void editField(void (*before)(), std::string &, std::uint8_t, void (*after)()) {
    before();
    after();
}
void setInsertCursor() {}
void setOverwriteCursor() {}
