#include "driver.h"

int main(int argc, char **argv) {
    return runCompiler(argc, argv);
}
