/*
 * Starts a child process whose output goes to files in a scratch directory, then waits for it and
 * returns its status and output. startProcess prepares all strings before the fork, and startChild
 * redirects the streams, sets the limit and executes the program. finishProcess must follow once
 * for each start, since it reaps the child and removes the directory. ScratchDir gives tests a
 * directory of their own that lives as long as the object.
 */
#include "tests/compiler/processRunner.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

std::string slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// In the child, between fork and exec: only plain system calls from here.
[[noreturn]] void startChild(const std::string &program, std::vector<char *> &argv, const ProcessOptions &options,
                             const std::string &outPath, const std::string &errPath) {
    // Each setup step that fails ends the child with its own status, 120 to 123, which the caller
    // sees as the exit status.
    if (!options.workDir.empty() && chdir(options.workDir.c_str()) != 0) _exit(120);
    int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int in = options.stdinFd >= 0 ? options.stdinFd : open("/dev/null", O_RDONLY);
    // The file at outPath exists even so and stays empty, so ProcessResult::out is then empty.
    if (options.stdoutFd >= 0) out = options.stdoutFd;
    if (out < 0 || err < 0 || in < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(121);
    // An ignored signal stays ignored across execv, and so does the limit.
    if (options.fileSizeLimit >= 0) {
        // A write beyond the limit then fails with an error instead of a signal.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = {static_cast<rlim_t>(options.fileSizeLimit), static_cast<rlim_t>(options.fileSizeLimit)};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(122);
    }
    execv(program.c_str(), argv.data());
    // Reached only when execv fails. _exit leaves stdio buffers copied from the parent unflushed,
    // so nothing is printed twice.
    _exit(123);
}

}  // namespace

RunningProcess startProcess(const std::string &program, const std::vector<std::string> &argv,
                            const ProcessOptions &options) {
    std::string pattern = (std::filesystem::temp_directory_path() / "zedrapinStreamsXXXXXX").string();
    // mkdtemp replaces the six X in place, so pattern holds the real path from here on.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("no scratch directory");
    RunningProcess running;
    running.streamsDir = pattern;
    running.outPath = pattern + "/stdout";
    running.errPath = pattern + "/stderr";
    // execv wants writable char pointers. They point into these copies, which must not be changed
    // or resized afterwards.
    std::vector<std::string> arguments = argv;
    std::vector<char *> pointers;
    for (std::string &argument : arguments) pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    std::vector<std::string> environment = options.environment;

    pid_t child = fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        // putenv keeps the pointer instead of copying, so environment has to live until execv. An
        // entry replaces an inherited one of the same name.
        for (std::string &entry : environment) putenv(entry.data());
        startChild(program, pointers, options, running.outPath, running.errPath);
    }
    running.pid = child;
    return running;
}

// The exit status, or -1 when a signal ended the process.
ProcessResult finishProcess(RunningProcess &running) {
    ProcessResult result;
    int status = 0;
    if (waitpid(running.pid, &status, 0) == running.pid && WIFEXITED(status)) result.status = WEXITSTATUS(status);
    // Read after the wait, when the child has written everything, and before the directory goes.
    // With files instead of pipes, a child with much output does not block on a full pipe.
    result.out = slurp(running.outPath);
    result.err = slurp(running.errPath);
    std::error_code ignored;
    std::filesystem::remove_all(running.streamsDir, ignored);
    return result;
}

ProcessResult runProcess(const std::string &program, const std::vector<std::string> &argv,
                         const ProcessOptions &options) {
    RunningProcess running = startProcess(program, argv, options);
    return finishProcess(running);
}

ScratchDir::ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zedrapinTestXXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("no scratch directory");
    path = pattern;
}

ScratchDir::~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

void ScratchDir::write(const std::string &name, const std::string &bytes) const {
    // Lets name contain subdirectories, as in "a/b.txt".
    std::filesystem::create_directories(std::filesystem::path(file(name)).parent_path());
    std::ofstream out(file(name), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ScratchDir::read(const std::string &name) const {
    return slurp(file(name));
}

bool ScratchDir::exists(const std::string &name) const {
    return std::filesystem::exists(file(name));
}
