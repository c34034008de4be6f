/*
 * Starts a program, gathers its standard output through a pipe until end of file, waits for it to
 * exit, and only then splits the output into keys and values. Reading before waiting matters: a
 * child that fills the pipe would otherwise block and never exit.
 */
#include "child_run.h"

#include "bench_clock.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <stdexcept>

namespace kiv::bench {

const std::string& ChildRun::at(const std::string& key) const
{
    const auto found = values.find(key);
    if (found == values.end())
        throw std::runtime_error("child reported no " + key);
    return found->second;
}

double ChildRun::number(const std::string& key) const { return std::stod(at(key)); }

ChildRun runChild(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    // execv wants non-const pointers. They point into args, which outlives the call, and the list
    // must end in a null.
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        throw std::runtime_error("pipe failed");
    ChildRun run;
    run.startedNanos = monotonicNanos();
    const pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        dup2(pipeFds[1], STDOUT_FILENO);
        close(pipeFds[0]);
        close(pipeFds[1]);
        execv(argv[0], argv.data());
        // Reached only if execv fails; _exit skips the parent's exit handlers and buffers copied
        // by fork.
        _exit(127);
    }
    // While the parent holds a write end, read would never report end of file.
    close(pipeFds[1]);
    std::string output;
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(pipeFds[0], buffer, sizeof buffer);
        if (got > 0)
            output.append(buffer, static_cast<std::size_t>(got));
        else if (got == 0 || errno != EINTR)
            break;
    }
    close(pipeFds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal fails here too.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::string command;
        for (const std::string& arg : args)
            command += arg + " ";
        throw std::runtime_error(command + "failed");
    }

    std::size_t begin = 0;
    while (begin < output.size()) {
        std::size_t end = output.find('\n', begin);
        if (end == std::string::npos)
            end = output.size();
        const std::string line = output.substr(begin, end - begin);
        // Splits at the first "=", so a value may contain more; lines without one are ignored, and
        // a repeated key keeps its last value.
        if (const std::size_t equals = line.find('='); equals != std::string::npos)
            run.values[line.substr(0, equals)] = line.substr(equals + 1);
        begin = end + 1;
    }
    return run;
}

std::string ownDirectory()
{
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        throw std::runtime_error("cannot find my own executable");
    std::string text(path, static_cast<std::size_t>(length));
    // Keeps the slash: "/a/b/tool" gives "/a/b/".
    return text.substr(0, text.rfind('/') + 1);
}

} // namespace kiv::bench
