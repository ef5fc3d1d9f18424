// Runs a program as a separate process, the way a user starts it from a
// shell, in a scratch directory that is removed again afterwards.
#pragma once

#include <string>
#include <vector>

struct ProcessResult {
    int status = -1;  // exit status; -1 when the process did not exit normally
    std::string out;
    std::string err;
};

struct ProcessOptions {
    std::string workDir;                   // the child's working directory
    std::vector<std::string> environment;  // NAME=VALUE entries added to the child's environment
    long fileSizeLimit = -1;               // bytes the child may write to a file; -1 no limit
    int stdinFd = -1;                      // the child's standard input; -1 for /dev/null
    int stdoutFd = -1;                     // the child's standard output; -1 to capture it in out
};

// Starts program and gives its process id without waiting; the caller
// waits with finishProcess.
struct RunningProcess {
    int pid = -1;
    std::string outPath, errPath, streamsDir;
};
RunningProcess startProcess(const std::string &program, const std::vector<std::string> &argv,
                            const ProcessOptions &options);
ProcessResult finishProcess(RunningProcess &running);

// Runs program with the whole argument vector (argv[0] included).
ProcessResult runProcess(const std::string &program, const std::vector<std::string> &argv,
                         const ProcessOptions &options);

// A fresh directory under the system's temporary directory.
struct ScratchDir {
    std::string path;
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;

    std::string file(const std::string &name) const { return path + "/" + name; }
    void write(const std::string &name, const std::string &bytes) const;
    std::string read(const std::string &name) const;
    bool exists(const std::string &name) const;
};
