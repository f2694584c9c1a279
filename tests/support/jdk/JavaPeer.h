// The JDK as a test peer: compiles the Java classes under tests/support/jdk/java once per test
// process and runs their main classes. The JDK's ObjectOutputStream and ObjectInputStream are
// an independent implementation of the object stream protocol.
#pragma once

#include <string>
#include <vector>

namespace support::jdk {

struct JavaRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

class JavaPeer {
  public:
    // True when javac and java can be found.
    static bool available();
    // The compiled classes (compiled on first use; throws when javac fails).
    static const JavaPeer& get();

    // Runs `java -cp <classes> <mainClass> args...` and waits for it to end.
    JavaRun run(const std::string& mainClass, const std::vector<std::string>& args,
                const std::vector<std::string>& jvmOptions = {}) const;
    const std::string& classDir() const { return classDir_; }

  private:
    JavaPeer();
    std::string classDir_;
};

// A fresh directory under the build tree for one test's files.
std::string makeScratchDir(const std::string& name);
void writeFile(const std::string& path, const std::vector<unsigned char>& bytes);
std::vector<unsigned char> readFile(const std::string& path);

}  // namespace support::jdk
