#pragma once
// The names a browser may use to reach this server. A page on any other name that resolves to this
// machine's address (DNS rebinding) would otherwise be same-origin with its own Host and could print.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kirune::serve {

class HostNames {
 public:
  /// IP literals, localhost (and names under .localhost) and `names`, compared without case and
  /// without a trailing dot.
  explicit HostNames(const std::vector<std::string>& names);
  /// As above, with this machine's own names added: its host name, the short and fully qualified forms,
  /// and NAME.local for mDNS.
  static HostNames withMachineNames(const std::vector<std::string>& given);

  /// Whether `authority` (a Host header or the authority of an absolute target: "name", "name:port",
  /// "1.2.3.4:80", "[::1]:8080") names this server.
  bool allows(std::string_view authority) const;
  const std::vector<std::string>& names() const { return names_; }

 private:
  void add(std::string_view name);
  std::vector<std::string> names_;
};

/// Whether `name` can be given to --host-name: letters, digits, '-' and '.', 1..253 bytes.
bool validHostName(std::string_view name);

/// The host of an authority without its port and brackets, lower case, without a trailing dot; empty
/// when the authority is malformed (a bad port, unbalanced brackets, characters no host has).
std::optional<std::string> hostOfAuthority(std::string_view authority);

}  // namespace kirune::serve
