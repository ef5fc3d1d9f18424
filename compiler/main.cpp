/*
 * Installs the signal handlers before the compiler run can begin an output file.
 */
#include "compiler/driver.h"
#include "compiler/outputFile.h"

int main(int argc, char **argv) {
    vikoran::zedrapin::guardOutputAgainstSignals();
    return vikoran::zedrapin::runCompiler(argc, argv);
}
