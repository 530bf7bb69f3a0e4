#pragma once
// The application identifier: the reverse-domain name the application declares,
// which is also the service name of every credential-store entry. One constant so
// that the stored keys stay reachable whoever reads them.
namespace varnel::keychain {

inline constexpr char kAppIdentifier[] = "io.varnel.desktop";

}  // namespace varnel::keychain
