#include "driver.h"
#include "outputFile.h"

int main(int argc, char **argv) {
    guardOutputAgainstSignals();
    return runCompiler(argc, argv);
}
