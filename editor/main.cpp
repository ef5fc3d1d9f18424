// vikoran-rufzeichner: the EPROM image editor in a terminal.
#include "device.h"
#include "editor.h"

int main() {
    deviceOpen();
    int status = runEditor();
    deviceExit(status);
}
