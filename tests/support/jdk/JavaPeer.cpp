#include "support/jdk/JavaPeer.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace support::jdk {

namespace fs = std::filesystem;

namespace {

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs a program with stdout and stderr in files; returns its exit code.
JavaRun spawnAndWait(const std::vector<std::string>& argv, const std::string& scratch) {
    const std::string outPath = scratch + "/stdout";
    const std::string errPath = scratch + "/stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    JavaRun run;
    if (rc != 0) {
        run.err = "cannot start " + argv[0];
        return run;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.out = slurp(outPath);
    run.err = slurp(errPath);
    return run;
}

bool onPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    if (!path) return false;
    std::stringstream dirs(path);
    std::string dir;
    while (std::getline(dirs, dir, ':'))
        if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return true;
    return false;
}

}  // namespace

bool JavaPeer::available() {
    return onPath("javac") && onPath("java");
}

const JavaPeer& JavaPeer::get() {
    static const JavaPeer peer;
    return peer;
}

JavaPeer::JavaPeer() {
    const std::string scratch = makeScratchDir("javac");
    classDir_ = scratch + "/classes";
    fs::create_directories(classDir_);
    std::vector<std::string> argv{"javac", "-nowarn", "-encoding", "UTF-8", "-d", classDir_};
    for (const auto& entry : fs::recursive_directory_iterator(std::string(AGENT_SOURCE_DIR) +
                                                              "/tests/support/jdk/java"))
        if (entry.path().extension() == ".java") argv.push_back(entry.path().string());
    const JavaRun result = spawnAndWait(argv, scratch);
    if (result.exitCode != 0) throw std::runtime_error("javac failed:\n" + result.out + result.err);
}

JavaRun JavaPeer::run(const std::string& mainClass, const std::vector<std::string>& args,
                      const std::vector<std::string>& jvmOptions) const {
    std::vector<std::string> argv{"java", "-Xshare:auto", "-cp", classDir_};
    argv.insert(argv.end(), jvmOptions.begin(), jvmOptions.end());
    argv.push_back(mainClass);
    argv.insert(argv.end(), args.begin(), args.end());
    return spawnAndWait(argv, makeScratchDir("java-run"));
}

std::string makeScratchDir(const std::string& name) {
    static int counter = 0;
    const fs::path dir = fs::path(AGENT_BINARY_DIR) / "test-scratch" /
                         (name + "-" + std::to_string(getpid()) + "-" + std::to_string(++counter));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir.string();
}

void writeFile(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::vector<unsigned char> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace support::jdk
