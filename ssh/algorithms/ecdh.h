// Elliptic-curve Diffie-Hellman for the key exchange: X25519 (RFC 8731) and the NIST curves P-256, P-384
// and P-521 (RFC 5656), with an ephemeral key made per exchange.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "ssh/algorithms/secure_bytes.h"
#include "ssh/wire/wire_reader.h"

namespace qs::ssh {

class EcdhKey {
  public:
    // `curve` is "X25519" or an OpenSSL group name ("P-256", ...). Null (with the error set) when the curve
    // is not available.
    static std::unique_ptr<EcdhKey> Create(const char *curve);
    ~EcdhKey();
    EcdhKey(const EcdhKey &) = delete;
    EcdhKey &operator=(const EcdhKey &) = delete;

    // Q_C as sent: 32 bytes for X25519, the uncompressed point for the NIST curves.
    const std::vector<std::uint8_t> &PublicValue() const { return public_; }
    // K from the server's Q_S, as a big-endian magnitude. Refuses (qsErrorInvalidServerResponse) a value of
    // the wrong length, a point not on the curve and an all-zero X25519 result. The private key is
    // dropped afterwards.
    [[nodiscard]] bool ComputeSecret(ByteView peer, SecureBytes &k);

  private:
    struct State;
    EcdhKey(std::unique_ptr<State> state, std::vector<std::uint8_t> publicValue);

    std::unique_ptr<State> state_;
    std::vector<std::uint8_t> public_;
};

}  // namespace qs::ssh
