/*
 * Queues the child's redirections as file actions, spawns it and blocks until it ends. Each
 * failure leaves its text in lastError, which a later success does not clear, so processError
 * means something only after a false return.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace {

std::string lastError;

}  // namespace

bool runProcess(const std::vector<std::string>& args, const std::string& outputPath,
                const std::string& errorPath, int& exitStatus) {
    std::vector<char*> argv;
    // These pointers borrow the strings of args, so args must outlive the spawn.
    for (const std::string& argument : args) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Descriptor 1 must already be the output file here, since the actions run in the order added.
    if (errorPath.empty()) posix_spawn_file_actions_adddup2(&files, 1, 2);
    else posix_spawn_file_actions_addopen(&files, 2, errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t child = 0;
    const int failure = posix_spawn(&child, argv[0], &files, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    if (failure != 0) {
        lastError = "cannot start " + args[0] + ": error " + std::to_string(failure);
        return false;
    }
    int status = 0;
    // A handled signal can interrupt the wait; giving up then would leave the child running or
    // unreaped.
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            lastError = "lost the child process " + args[0] + ": " + std::strerror(errno);
            return false;
        }
    }
    // Exit code 3 gives 3; an end by SIGKILL gives -9.
    exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    return true;
}

std::string processError() {
    return lastError;
}
