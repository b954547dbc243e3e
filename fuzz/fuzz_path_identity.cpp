// Feeds the input to the path readers as a string, then builds a path from identity
// numbers taken from the input and checks that the readers give them back.

#include "transport/hid_path_identity.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace zarvix::transport;

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

// Any node name without '#' (which ends the node part), markers included: the identity
// is read after the node only.
std::string nodeFrom(std::string_view bytes) {
  static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789/.-_&ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string node = "/dev/";
  for (char c : bytes) node += kAlphabet[static_cast<unsigned char>(c) % (sizeof kAlphabet - 1)];
  return node;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  (void)pathVendor(text);
  (void)pathProduct(text);
  (void)pathInterface(text);
  (void)pathCollection(text);
  const std::string_view node = pathNode(text);
  require(node.size() <= text.size() && text.substr(0, node.size()) == node);
  require(node.find('#') == std::string_view::npos);

  if (size < 7) return 0;
  const uint16_t vendor = static_cast<uint16_t>(data[0] | data[1] << 8);
  const uint16_t product = static_cast<uint16_t>(data[2] | data[3] << 8);
  const int interfaceNumber = data[4] == 0xFF ? -1 : data[4];  // -1: not a USB interface
  const int collection = data[5] | data[6] << 8;               // 0: single collection
  const std::string builtNode = nodeFrom(text.substr(7));

  const std::string path = makeInterfacePath(builtNode, vendor, product, interfaceNumber, collection);
  require(pathNode(path) == builtNode);
  require(pathVendor(path) == vendor);
  require(pathProduct(path) == product);
  require(pathInterface(path) == (interfaceNumber < 0 ? 0 : interfaceNumber));
  require(pathCollection(path) == collection);
  return 0;
}
