#pragma once
#include <string>

namespace gs {

struct CertPair {
  std::string cert_file;
  std::string key_file;
};

// DIR/cert.pem and DIR/key.pem: reused when both load, otherwise made anew (P-256 key, valid
// ten years for localhost and 127.0.0.1). Throws on failure.
CertPair EnsureSelfSigned(const std::string& dir);

}  // namespace gs
