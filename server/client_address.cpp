/*
 * Picks the address a request counts as coming from and the group the per-client limits count it
 * in, parsing with Boost.Asio and falling back to the given text when parsing fails.
 */
#include "server/client_address.h"

#include <boost/asio/ip/address.hpp>

#include <algorithm>

namespace kirune::serve {
namespace {

namespace ip = boost::asio::ip;

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

std::string requestClient(const std::string& peer, std::string_view forwardedFor,
                          const std::vector<std::string>& trustedProxies) {
  if (forwardedFor.empty() ||
      std::find(trustedProxies.begin(), trustedProxies.end(), peer) == trustedProxies.end())
    return peer;
  const std::size_t comma = forwardedFor.rfind(',');
  const std::string_view last =
      trim(comma == std::string_view::npos ? forwardedFor : forwardedFor.substr(comma + 1));
  boost::system::error_code ec;
  ip::address address = ip::make_address(std::string(last), ec);
  if (ec) return peer;
  if (address.is_v6() && address.to_v6().is_v4_mapped())
    address = ip::make_address_v4(ip::v4_mapped, address.to_v6());
  return address.to_string();
}

std::string clientGroup(const std::string& address) {
  boost::system::error_code ec;
  const ip::address a = ip::make_address(address, ec);
  // Text that is not an address, "" included, comes back unchanged.
  if (ec || a.is_v4()) return address;
  ip::address_v6::bytes_type bytes = a.to_v6().to_bytes();
  // Zeroing bytes 8 to 15 keeps only the /64 prefix, e.g. 2001:db8::1:2:3:4 becomes 2001:db8::/64.
  std::fill(bytes.begin() + 8, bytes.end(), 0);
  return ip::make_address_v6(bytes).to_string() + "/64";
}

}  // namespace kirune::serve
