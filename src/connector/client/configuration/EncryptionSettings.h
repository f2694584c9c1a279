// The two installation settings of the password cipher: the pass phrase and the salt from which
// its key is derived. Every installation that shares a stored password must use the same two
// values, so they are read once per process from one place, the environment:
//   CORVANTA_AGENT_CIPHER_PASSPHRASE   (default "Tq8#nVd!Rz3mLp&Yw")
//   CORVANTA_AGENT_CIPHER_SALT         (default "Gx5%Pj2!Kw9@Rm4z")
// A variable that is unset or empty means the default. The values are secrets: nothing prints
// or logs them.
#pragma once

#include <string>
#include <string_view>

namespace connector::client::configuration {

class EncryptionSettings {
  public:
    static constexpr std::string_view PASS_PHRASE_VARIABLE = "CORVANTA_AGENT_CIPHER_PASSPHRASE";
    static constexpr std::string_view SALT_VARIABLE = "CORVANTA_AGENT_CIPHER_SALT";
    static constexpr std::string_view DEFAULT_PASS_PHRASE = "Tq8#nVd!Rz3mLp&Yw";
    static constexpr std::string_view DEFAULT_SALT = "Gx5%Pj2!Kw9@Rm4z";

    EncryptionSettings(std::string passPhrase, std::string salt)
        : passPhrase_(std::move(passPhrase)), salt_(std::move(salt)) {}

    // The settings of this installation, read from the environment on first use and kept for
    // the process's lifetime.
    static const EncryptionSettings& installed();
    // The settings the environment gives now.
    static EncryptionSettings fromEnvironment();

    const std::string& getPassPhrase() const noexcept { return passPhrase_; }
    const std::string& getSalt() const noexcept { return salt_; }

  private:
    std::string passPhrase_;
    std::string salt_;
};

}  // namespace connector::client::configuration
