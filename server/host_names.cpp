/*
 * Decides whether the host a browser names in a request is one this server answers to.
 * hostOfAuthority strips the port and IPv6 brackets, lowers the case and drops a trailing dot;
 * HostNames keeps a list of names in that same form without duplicates, so allows can compare
 * exactly. IP literals and localhost names pass without the list; withMachineNames fills it from
 * gethostname and the resolver's canonical name.
 */
#include "server/host_names.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>

namespace kirune::serve {
namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// inet_pton returns 1 only for a well-formed literal of that family.
bool isIpv4(const std::string& host) {
  in_addr a{};
  return inet_pton(AF_INET, host.c_str(), &a) == 1;
}

bool isIpv6(const std::string& host) {
  in6_addr a{};
  return inet_pton(AF_INET6, host.c_str(), &a) == 1;
}

}  // namespace

bool validHostName(std::string_view name) {
  // A trailing dot passes here: "example.org." is accepted, and the dot is dropped later.
  if (name.empty() || name.size() > 253 || name.front() == '.' || name.front() == '-') return false;
  return std::all_of(name.begin(), name.end(),
                     [](unsigned char c) { return std::isalnum(c) != 0 || c == '-' || c == '.'; });
}

std::optional<std::string> hostOfAuthority(std::string_view authority) {
  std::string_view host = authority;
  std::string_view port;
  // "[::1]:8080" gives host "::1" and port "8080"; any text after ']' must begin with ':'.
  if (!authority.empty() && authority.front() == '[') {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = authority.substr(1, close - 1);
    const std::string_view rest = authority.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return std::nullopt;
      port = rest.substr(1);
    }
    if (!isIpv6(std::string(host))) return std::nullopt;
  } else {
    // The split is at the first colon, so an unbracketed "::1" leaves an empty host, which
    // validHostName refuses.
    const std::size_t colon = authority.find(':');
    if (colon != std::string_view::npos) {
      host = authority.substr(0, colon);
      port = authority.substr(colon + 1);
    }
    if (!validHostName(host)) return std::nullopt;
  }
  // The port must be digits only, at most five of them, and may be empty, as in "name:".
  if (port.size() > 5 ||
      !std::all_of(port.begin(), port.end(), [](unsigned char c) { return std::isdigit(c); }))
    return std::nullopt;
  std::string out = lower(host);
  if (out.size() > 1 && out.back() == '.') out.pop_back();
  return out;
}

HostNames::HostNames(const std::vector<std::string>& names) {
  for (const std::string& n : names) add(n);
}

void HostNames::add(std::string_view name) {
  std::string n = lower(name);
  // This is the same form hostOfAuthority returns, so allows can compare with ==; empty and
  // repeated names are skipped.
  if (!n.empty() && n.back() == '.') n.pop_back();
  if (n.empty() || std::find(names_.begin(), names_.end(), n) != names_.end()) return;
  names_.push_back(std::move(n));
}

HostNames HostNames::withMachineNames(const std::vector<std::string>& given) {
  HostNames hosts(given);
  std::array<char, 256> buffer{};
  // Passing size - 1 to a zeroed buffer keeps a final NUL even when the name is cut short.
  if (gethostname(buffer.data(), buffer.size() - 1) != 0 || buffer[0] == '\0') return hosts;
  const std::string name = buffer.data();
  // "box.example.org" adds "box" and "box.local"; for a name without dots the short form repeats
  // it, and add drops the repeat.
  const std::string shortName = name.substr(0, name.find('.'));
  hosts.add(name);
  hosts.add(shortName);
  hosts.add(shortName + ".local");
  // The fully qualified name, as the resolver knows it (/etc/hosts first on most systems).
  addrinfo hints{};
  hints.ai_flags = AI_CANONNAME;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(name.c_str(), nullptr, &hints, &found) == 0) {
    if (found != nullptr && found->ai_canonname != nullptr && validHostName(found->ai_canonname))
      hosts.add(found->ai_canonname);
    freeaddrinfo(found);
  }
  return hosts;
}

bool HostNames::allows(std::string_view authority) const {
  const auto host = hostOfAuthority(authority);
  // A malformed authority or an empty host is refused.
  if (!host || host->empty()) return false;
  // An address typed in: no name to rebind.
  if (isIpv4(*host) || isIpv6(*host)) return true;
  // Browsers resolve localhost and its subdomains to loopback themselves, never through DNS.
  if (*host == "localhost" || host->ends_with(".localhost")) return true;
  return std::find(names_.begin(), names_.end(), *host) != names_.end();
}

}  // namespace kirune::serve
