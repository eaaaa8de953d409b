/*
 * Supplies a certificate and key pair from a directory and makes a new one only when the pair
 * there is not usable. The entry point tries to load the pair, generates and writes one if that
 * fails, then loads again to prove that the written files work. Callers get file paths back, not
 * loaded keys, and failures arrive as exceptions.
 */
#include "gameserver/Tls.h"

#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>

namespace gs {
namespace {

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// A pair that parses can still be refused: the key must belong to the certificate and the expiry
// must lie ahead. An expired or mismatched pair gives false just as missing files do, so it gets
// replaced.
bool Loads(const CertPair& pair) {
  File cf(std::fopen(pair.cert_file.c_str(), "r"));
  File kf(std::fopen(pair.key_file.c_str(), "r"));
  if (!cf || !kf) return false;
  X509* cert = PEM_read_X509(cf.get(), nullptr, nullptr, nullptr);
  EVP_PKEY* key = PEM_read_PrivateKey(kf.get(), nullptr, nullptr, nullptr);
  // The && chain keeps null pointers away from the checks. X509_cmp_current_time returns 0 for a
  // date it cannot read, which counts as unusable here.
  bool ok = cert && key && X509_check_private_key(cert, key) == 1 &&
            X509_cmp_current_time(X509_get0_notAfter(cert)) > 0;
  X509_free(cert);
  EVP_PKEY_free(key);
  return ok;
}

void AddExt(X509* cert, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (!ext) throw std::runtime_error("certificate extension failed");
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

void Make(const CertPair& pair) {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"), EVP_PKEY_free);
  std::unique_ptr<X509, decltype(&X509_free)> cert(X509_new(), X509_free);
  if (!key || !cert) throw std::runtime_error("key generation failed");
  // The version field counts from zero, so 2 means X.509 v3, which extensions require.
  X509_set_version(cert.get(), 2);
  unsigned char serial[16];
  std::FILE* rnd = std::fopen("/dev/urandom", "rb");
  if (!rnd || std::fread(serial, 1, sizeof serial, rnd) != sizeof serial) {
    if (rnd) std::fclose(rnd);
    throw std::runtime_error("no random source");
  }
  std::fclose(rnd);
  // A clear top bit keeps the serial positive.
  serial[0] &= 0x7F;
  BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
  BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
  BN_free(bn);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 10L * 365 * 24 * 3600);
  X509_set_pubkey(cert.get(), key.get());
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("localhost"), -1, -1, 0);
  X509_set_issuer_name(cert.get(), name);
  AddExt(cert.get(), NID_basic_constraints, "critical,CA:TRUE");
  // The "hash" value is computed from the certificate's public key, so X509_set_pubkey must have
  // run before this.
  AddExt(cert.get(), NID_subject_key_identifier, "hash");
  AddExt(cert.get(), NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1,IP:::1");
  if (X509_sign(cert.get(), key.get(), EVP_sha256()) == 0) {
    throw std::runtime_error("certificate signing failed");
  }
  // The key is written readable by its owner only.
  mode_t old = umask(077);
  File kf(std::fopen(pair.key_file.c_str(), "w"));
  // The umask belongs to the whole process, so it is restored as soon as the key file exists.
  umask(old);
  File cf(std::fopen(pair.cert_file.c_str(), "w"));
  if (!kf || !cf ||
      !PEM_write_PrivateKey(kf.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) ||
      !PEM_write_X509(cf.get(), cert.get())) {
    throw std::runtime_error("cannot write the certificate pair");
  }
}

}  // namespace

CertPair EnsureSelfSigned(const std::string& dir) {
  std::filesystem::create_directories(dir);
  CertPair pair{dir + "/cert.pem", dir + "/key.pem"};
  if (!Loads(pair)) {
    Make(pair);
    // Both files were closed, and so flushed, when Make returned.
    if (!Loads(pair)) throw std::runtime_error("the new certificate pair does not load");
  }
  return pair;
}

}  // namespace gs
