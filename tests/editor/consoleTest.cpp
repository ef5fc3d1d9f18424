#include <gtest/gtest.h>

#include "console.h"
#include "testDevice.h"

TEST(ConsoleTest, LineEndOnLastRowScrolls) {
    resetTestDevice();
    moveCursor(1, 25);
    writeText("x");
    writeLineEnd();
    EXPECT_EQ(codeAt(1, 24), 'x');
    EXPECT_EQ(cursorRow(), 25);
}
