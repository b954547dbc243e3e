#include "transport/hid_path_identity.h"

#include <cstdio>

namespace zarvix::transport {
namespace {

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = lower(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::size_t findMarker(std::string_view text, std::string_view marker) {
  if (marker.size() > text.size()) return std::string_view::npos;
  for (std::size_t i = 0; i + marker.size() <= text.size(); ++i) {
    std::size_t k = 0;
    while (k < marker.size() && lower(text[i + k]) == marker[k]) ++k;
    if (k == marker.size()) return i;
  }
  return std::string_view::npos;
}

// The hexadecimal number right after the marker, kept to its low 16 bits as the
// 16-bit fields it is stored into would keep it.
uint16_t numberAfter(std::string_view path, std::string_view marker) {
  // Only the identity part counts: a node name such as a settable device root must not
  // be mistaken for a marker.
  std::size_t hash = path.find('#');
  if (hash != std::string_view::npos) path.remove_prefix(hash);
  std::size_t at = findMarker(path, marker);
  if (at == std::string_view::npos) return 0;
  uint32_t value = 0;
  for (std::size_t i = at + marker.size(); i < path.size(); ++i) {
    int d = hexDigit(path[i]);
    if (d < 0) break;
    value = ((value << 4) | static_cast<uint32_t>(d)) & 0xFFFFFFFFu;
  }
  return static_cast<uint16_t>(value);
}

}  // namespace

uint16_t pathVendor(std::string_view path) { return numberAfter(path, "vid_"); }
uint16_t pathProduct(std::string_view path) { return numberAfter(path, "pid_"); }
uint16_t pathInterface(std::string_view path) { return numberAfter(path, "&mi_"); }
uint16_t pathCollection(std::string_view path) { return numberAfter(path, "&col"); }

std::string_view pathNode(std::string_view path) { return path.substr(0, path.find('#')); }

std::string makeInterfacePath(std::string_view node, uint16_t vendor, uint16_t product,
                              int interfaceNumber, int collection) {
  char identity[64];
  int n = std::snprintf(identity, sizeof identity, "#vid_%04x&pid_%04x", vendor, product);
  if (interfaceNumber >= 0)
    n += std::snprintf(identity + n, sizeof identity - n, "&mi_%02x", interfaceNumber & 0xFF);
  if (collection > 0)
    std::snprintf(identity + n, sizeof identity - n, "&col%02x", collection & 0xFFFF);
  std::string path(node);
  path += identity;
  return path;
}

}  // namespace zarvix::transport
