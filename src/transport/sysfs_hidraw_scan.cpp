/*
 * Reads what sysfs holds about hidraw nodes under a root that the caller passes, so a fixture tree
 * can stand in for /sys. listHidrawNames lists the class directory. readHidrawEntry reads one
 * node's uevent for bus, vendor and product, then for USB nodes the interface number from the
 * parent directory, then the report descriptor. hidrawInstanceKey keeps the last component of the
 * node's device link. Every file goes through readSmallFile, which stops at kMaxSysfsFile bytes.
 */
#include "transport/sysfs_hidraw_scan.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>

namespace zarvix::transport {
namespace {

// A longer file is cut to this size without an error. This bound also applies to the report
// descriptor.
inline constexpr std::size_t kMaxSysfsFile = 8192;

// sysfs attributes are small; read at most kMaxSysfsFile bytes.
bool readSmallFile(const std::string& path, std::string& out) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  out.resize(kMaxSysfsFile);
  std::size_t used = 0;
  bool ok = true;
  // The loop ends at the cap or at end of file. A read error keeps the bytes read so far, but the
  // function returns false.
  while (used < out.size()) {
    ssize_t n = ::read(fd, out.data() + used, out.size() - used);
    if (n < 0) {
      ok = false;
      break;
    }
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
  }
  ::close(fd);
  out.resize(used);
  return ok;
}

bool parseHex(std::string_view text, uint32_t& value) {
  if (text.empty()) return false;
  // Base 16 takes neither a "0x" prefix nor a sign. "320F" gives 0x320F. "0x320F" stops at 'x' and
  // fails the end check, and a value past 32 bits fails through ec.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  return ec == std::errc() && end == text.data() + text.size();
}

std::string classDir(const HidRoots& roots, std::string_view name) {
  std::string dir = roots.sys;
  dir += "/class/hidraw/";
  dir += name;
  return dir;
}

}  // namespace

std::optional<std::vector<std::string>> listHidrawNames(const HidRoots& roots) {
  std::vector<std::string> names;
  DIR* dir = ::opendir((roots.sys + "/class/hidraw").c_str());
  if (!dir) {
    // ENOENT: the hidraw class is not registered (driver not loaded, a container without
    // /sys/class/hidraw): no node can exist, so that is a true empty list. Anything else
    // (EACCES, EMFILE, ENOMEM, ...) says nothing about the nodes, and an empty list would
    // detach every device only to attach it again at the next good scan.
    if (errno == ENOENT) return names;
    return std::nullopt;
  }
  for (;;) {
    // errno is cleared so that a null from readdir can tell the end of the directory (errno still
    // 0) from a read error.
    errno = 0;
    dirent* e = ::readdir(dir);
    if (!e) break;
    std::string_view n = e->d_name;
    // "." and ".." are dropped, along with any other name without the prefix.
    if (n.starts_with("hidraw")) names.emplace_back(n);
  }
  const bool complete = errno == 0;
  ::closedir(dir);
  if (!complete) return std::nullopt;
  return names;
}

std::string hidrawInstanceKey(const HidRoots& roots, std::string_view name) {
  char target[512];
  ssize_t n = ::readlink((classDir(roots, name) + "/device").c_str(), target, sizeof target);
  // readlink does not terminate the string, so its length is used. A result that fills the whole
  // buffer may be cut short, so it is rejected like a missing link.
  if (n <= 0 || n == static_cast<ssize_t>(sizeof target)) return {};
  std::string_view t(target, static_cast<std::size_t>(n));
  std::size_t slash = t.rfind('/');
  // "../../../0003:320F:505B.0007" gives "0003:320F:505B.0007". A link without a slash is kept
  // whole.
  return std::string(slash == std::string_view::npos ? t : t.substr(slash + 1));
}

bool parseHidId(std::string_view uevent, uint16_t& bus, uint16_t& vendor, uint16_t& product) {
  constexpr std::string_view kKey = "HID_ID=";
  std::size_t at = 0;
  while (at < uevent.size()) {
    std::size_t end = uevent.find('\n', at);
    if (end == std::string_view::npos) end = uevent.size();
    std::string_view line = uevent.substr(at, end - at);
    // At the last line, which has no newline, end is the text size, so at passes the size and the
    // loop stops.
    at = end + 1;
    if (!line.starts_with(kKey)) continue;
    line.remove_prefix(kKey.size());
    std::size_t c1 = line.find(':');
    // Both colons must be present. "0003:0000320F:0000505B" gives bus 3, vendor 0x320F and product
    // 0x505B. Each field is parsed as 32 bits and checked against 0xFFFF, so the eight-digit
    // fields with leading zeros fit.
    std::size_t c2 = c1 == std::string_view::npos ? c1 : line.find(':', c1 + 1);
    if (c2 == std::string_view::npos) return false;
    uint32_t b, v, p;
    if (!parseHex(line.substr(0, c1), b) || !parseHex(line.substr(c1 + 1, c2 - c1 - 1), v) ||
        !parseHex(line.substr(c2 + 1), p) || b > 0xFFFF || v > 0xFFFF || p > 0xFFFF)
      return false;
    bus = static_cast<uint16_t>(b);
    vendor = static_cast<uint16_t>(v);
    product = static_cast<uint16_t>(p);
    // Only the first HID_ID line counts. A malformed one returns false at once instead of
    // searching further.
    return true;
  }
  return false;
}

std::optional<SysfsHidrawEntry> readHidrawEntry(const HidRoots& roots, std::string_view name) {
  const std::string device = classDir(roots, name) + "/device";
  SysfsHidrawEntry entry;
  entry.name = name;
  entry.devNode = roots.dev + "/" + std::string(name);

  std::string text;
  if (!readSmallFile(device + "/uevent", text) ||
      !parseHidId(text, entry.bus, entry.vendor, entry.product))
    return std::nullopt;

  // The HID device sits below its USB interface, whose directory carries the number.
  if (entry.bus == kBusUsb && readSmallFile(device + "/../bInterfaceNumber", text)) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    uint32_t number;
    // A value that does not parse, one above 0xFF, or a failed read leaves interfaceNumber at -1.
    if (parseHex(text, number) && number <= 0xFF) entry.interfaceNumber = static_cast<int>(number);
  }

  // text is reused here. An empty descriptor is refused just like an unreadable one.
  if (!readSmallFile(device + "/report_descriptor", text) || text.empty()) return std::nullopt;
  entry.reportDescriptor.assign(text.begin(), text.end());
  return entry;
}

}  // namespace zarvix::transport
