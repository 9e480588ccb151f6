#pragma once
// Who a request comes from: the peer's address, or behind a trusted proxy the last address the proxy
// added to X-Forwarded-For; and the group that address counts in for the per-client limits.

#include <string>
#include <string_view>
#include <vector>

namespace kirune::serve {

/// The address a request is from, in text form: `peer`, or when `peer` is one of `trustedProxies` and
/// `forwardedFor` (X-Forwarded-For) ends in a valid address, that last address. Earlier entries are
/// the client's own words and never read.
std::string requestClient(const std::string& peer, std::string_view forwardedFor,
                          const std::vector<std::string>& trustedProxies);

/// The group an address counts in for per-client limits: an IPv4 address itself, an IPv6 address its
/// /64 (one device may take any address of its network's /64), "" for none.
std::string clientGroup(const std::string& address);

}  // namespace kirune::serve
