// TLS material made fresh for a test run: a certificate authority and a server certificate it
// issued, or a self-signed server certificate, as PEM files in a temporary folder that goes
// away with the object. Keys are EC P-256, so making them costs a few milliseconds.
#pragma once

#include <string>
#include <vector>

namespace support::http {

class TestCertificates {
  public:
    // A CA and a server certificate for the names, each "IP:127.0.0.1" or "DNS:name".
    static TestCertificates issued(const std::vector<std::string>& subjectAltNames);
    // A server certificate signed by its own key; caFile() holds that certificate.
    static TestCertificates selfSigned(const std::vector<std::string>& subjectAltNames);

    TestCertificates(TestCertificates&& other) noexcept;
    TestCertificates& operator=(TestCertificates&&) = delete;
    ~TestCertificates();

    const std::string& caFile() const { return caFile_; }      // trust this to verify
    const std::string& certFile() const { return certFile_; }  // the server's chain
    const std::string& keyFile() const { return keyFile_; }    // the server's key

  private:
    TestCertificates() = default;
    std::string directory_;
    std::string caFile_;
    std::string certFile_;
    std::string keyFile_;
};

}  // namespace support::http
