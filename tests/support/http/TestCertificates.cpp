#include "support/http/TestCertificates.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <stdexcept>

namespace support::http {

namespace {

struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertFree {
    void operator()(X509* cert) const { X509_free(cert); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

void check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("test certificate: ") + what);
}

Key newKey() {
    Key key(EVP_EC_gen("P-256"));
    check(key != nullptr, "key generation");
    return key;
}

void addExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
    check(extension != nullptr, "extension");
    X509_add_ext(cert, extension, -1);
    X509_EXTENSION_free(extension);
}

// Signed by `issuerKey`; `issuer` null means self-issued.
Cert makeCertificate(EVP_PKEY* key, const std::string& commonName, X509* issuer,
                     EVP_PKEY* issuerKey, bool authority, const std::string& altNames) {
    static std::atomic<long> serial{1};
    Cert cert(X509_new());
    check(cert != nullptr, "allocation");
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial++ + std::time(nullptr));
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 86400);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1,
                               0);
    X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : name);
    X509* signer = issuer ? issuer : cert.get();
    addExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
    addExtension(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
    if (authority) {
        addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
        addExtension(cert.get(), signer, NID_key_usage, "critical,digitalSignature");
        addExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
        if (!altNames.empty()) addExtension(cert.get(), signer, NID_subject_alt_name, altNames);
    }
    check(X509_sign(cert.get(), issuerKey, EVP_sha256()) > 0, "signing");
    return cert;
}

void writeCertificate(const std::string& path, X509* cert) {
    FILE* file = std::fopen(path.c_str(), "w");
    check(file != nullptr, "writing");
    const bool ok = PEM_write_X509(file, cert) == 1;
    std::fclose(file);
    check(ok, "writing");
}

void writeKey(const std::string& path, EVP_PKEY* key) {
    FILE* file = std::fopen(path.c_str(), "w");
    check(file != nullptr, "writing");
    const bool ok = PEM_write_PrivateKey(file, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    std::fclose(file);
    check(ok, "writing");
}

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : ",") + name;
    return text;
}

std::string makeDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "agent-tls-XXXXXX").string();
    check(mkdtemp(pattern.data()) != nullptr, "temporary folder");
    return pattern;
}

}  // namespace

TestCertificates TestCertificates::issued(const std::vector<std::string>& subjectAltNames) {
    TestCertificates result;
    result.directory_ = makeDirectory();
    result.caFile_ = result.directory_ + "/ca.pem";
    result.certFile_ = result.directory_ + "/server.pem";
    result.keyFile_ = result.directory_ + "/server.key";
    Key caKey = newKey();
    Cert ca = makeCertificate(caKey.get(), "Agent Test CA", nullptr, caKey.get(), true, "");
    Key serverKey = newKey();
    Cert server = makeCertificate(serverKey.get(), "agent test server", ca.get(), caKey.get(),
                                  false, joined(subjectAltNames));
    writeCertificate(result.caFile_, ca.get());
    writeCertificate(result.certFile_, server.get());
    writeKey(result.keyFile_, serverKey.get());
    return result;
}

TestCertificates TestCertificates::selfSigned(const std::vector<std::string>& subjectAltNames) {
    TestCertificates result;
    result.directory_ = makeDirectory();
    result.caFile_ = result.directory_ + "/server.pem";
    result.certFile_ = result.caFile_;
    result.keyFile_ = result.directory_ + "/server.key";
    Key key = newKey();
    Cert cert = makeCertificate(key.get(), "self-signed test server", nullptr, key.get(), false,
                                joined(subjectAltNames));
    writeCertificate(result.certFile_, cert.get());
    writeKey(result.keyFile_, key.get());
    return result;
}

TestCertificates::TestCertificates(TestCertificates&& other) noexcept
    : directory_(std::move(other.directory_)),
      caFile_(std::move(other.caFile_)),
      certFile_(std::move(other.certFile_)),
      keyFile_(std::move(other.keyFile_)) {
    other.directory_.clear();
}

TestCertificates::~TestCertificates() {
    if (directory_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
}

}  // namespace support::http
