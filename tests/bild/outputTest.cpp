// The PNG file as every way of writing it meets it: a full disk that grants
// no room ahead, a signal the moment the old picture starts to change,
// hidden files beside it, pipes, and a limit on the size of files.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/bild/bildRun.h"
#include "tests/common/fileConditions.h"

namespace {

// Bytes that compress badly, for a picture of some size (400 KB at 8 columns a row).
std::string noise() {
    std::mt19937 random(14);
    std::string image(8192, '\0');
    for (char &byte : image) byte = static_cast<char>(random());
    return image;
}

std::set<std::string> listing(const std::string &folder) {
    const ProcessResult list = runProcess("/bin/ls", {"ls", "-A", folder}, {});
    std::set<std::string> names;
    std::size_t start = 0;
    for (std::size_t end; (end = list.out.find('\n', start)) != std::string::npos; start = end + 1)
        names.insert(list.out.substr(start, end - start));
    return names;
}

ProcessResult shell(const ScratchDir &dir, const std::string &command) {
    ProcessOptions options;
    options.workDir = dir.path;
    options.environment.push_back(std::string("BILD=") + VIKORAN_BILD);
    return runProcess("/bin/bash", {"bash", "-c", command}, options);
}

class PngOutput : public ::testing::Test {
protected:
    void SetUp() override {
        dir.write("noise.rom", noise());
        ASSERT_EQ(runBild({"png", dir.file("noise.rom"), dir.file("want.png"), "--width", "8"}).status, 0);
        want = dir.read("want.png");
    }
    ScratchDir dir;
    std::string want;  // the picture a whole write gives
};

// ext2 has no fallocate; the hard-linked picture is rewritten in place.
TEST_F(PngOutput, AFullDiskWithoutFallocateKeepsAHardLinkedPicture) {
    Ext2Disk disk(dir.file("e2"));
    if (!disk.active) GTEST_SKIP() << "needs root and a loop device";
    // A whole first page of old bytes, which a failed rewrite must put back.
    dir.write("e2/view.png", std::string(4096, 'o'));
    ASSERT_EQ(link(dir.file("e2/view.png").c_str(), dir.file("e2/same.png").c_str()), 0);
    disk.fill();
    const ProcessResult run = runBild({"png", dir.file("noise.rom"), dir.file("e2/view.png")});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "vikoran-bild: " + dir.file("e2/view.png") + ": kann nicht geschrieben werden (kein Platz mehr)\n");
    EXPECT_TRUE(dir.read("e2/same.png") == std::string(4096, 'o'));
    EXPECT_EQ(listing(dir.file("e2")), (std::set<std::string>{"filler", "lost+found", "same.png", "view.png"}));
}

// The moment the old picture starts to change (seen through inotify) a
// signal comes: the picture is then whole, old or new, never cut off.
TEST_F(PngOutput, ASignalAtTheFirstChangeInPlaceLeavesAWholePicture) {
    const std::string old(want.size() * 2, 'o');  // longer, so that a cut-off rewrite shows
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE("signal " + std::to_string(signal) + ", round " + std::to_string(round));
            dir.write("view.png", old);
            unlink(dir.file("same.png").c_str());
            ASSERT_EQ(link(dir.file("view.png").c_str(), dir.file("same.png").c_str()), 0);
            const int watch = inotify_init1(IN_CLOEXEC);
            ASSERT_GE(inotify_add_watch(watch, dir.file("view.png").c_str(), IN_MODIFY), 0);
            ProcessOptions options;
            options.workDir = dir.path;
            RunningProcess running =
                startProcess(VIKORAN_BILD, {"vikoran-bild", "png", "noise.rom", "view.png", "--width", "8"}, options);
            pollfd changed = {watch, POLLIN, 0};
            EXPECT_EQ(poll(&changed, 1, 20000), 1) << "no change seen";
            kill(running.pid, signal);
            finishProcess(running);
            close(watch);
            const std::string now = dir.read("same.png");
            EXPECT_TRUE(now == want || now == old) << now.size() << " bytes";
        }
    }
}

TEST_F(PngOutput, ForeignHiddenFilesBesideThePictureSurvive) {
    const std::set<std::string> foreign = {".notes.2024-12.tmp", ".thesis.tex.31999-0.tmp", ".view.png.4194303-0.tmp",
                                           ".other.png.vikoran-neu-0"};
    for (const std::string &name : foreign) dir.write(name, "theirs");
    ASSERT_EQ(runBild({"png", dir.file("noise.rom"), dir.file("view.png")}).status, 0);
    std::set<std::string> expected = foreign;
    expected.insert({"noise.rom", "want.png", "view.png"});
    EXPECT_EQ(listing(dir.path), expected);
    for (const std::string &name : foreign) EXPECT_EQ(dir.read(name), "theirs") << name;
}

// A pipe is written as it stands, whichever name leads to it.
TEST_F(PngOutput, PipesTakeThePicture) {
    const std::string size = std::to_string(want.size()) + "\n";
    EXPECT_EQ(shell(dir, "\"$BILD\" png noise.rom /dev/stdout --width 8 | wc -c").out, size);
    ProcessResult substituted = shell(dir, "\"$BILD\" png noise.rom >(wc -c >count) --width 8; echo $?; wait $!");
    EXPECT_EQ(substituted.out, "0\n") << substituted.err;
    EXPECT_EQ(dir.read("count"), size);
}

// Under a limit on the size of files the write fails with its message;
// the signal that the limit raises does not end the program.
TEST_F(PngOutput, AFileSizeLimitIsAFailureLikeAnyOther) {
    for (const bool linked : {false, true}) {
        SCOPED_TRACE(linked ? "in place" : "by rename");
        dir.write("view.png", "old");
        if (linked) {
            ASSERT_EQ(link(dir.file("view.png").c_str(), dir.file("same.png").c_str()), 0);
        }
        const ProcessResult run = shell(dir, "ulimit -f 4; \"$BILD\" png noise.rom view.png");
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, "vikoran-bild: view.png: kann nicht geschrieben werden (File too large)\n");
        EXPECT_EQ(dir.read("view.png"), "old");
    }
}

}  // namespace
