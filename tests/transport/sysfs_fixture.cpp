/*
 * Builds a throwaway directory tree under /tmp that copies the kernel's sysfs and /dev layout for
 * hidraw nodes, so discovery code runs against real files, symlinks and FIFOs. The constructor
 * creates the root, and the destructor deletes the whole tree while ignoring errors. addNode
 * writes each node's device directory with its uevent and report_descriptor, both symlinks and a
 * FIFO, then records the node in nodes_ so removeNode, replugNode and breakNode can find its HID
 * directory later. instance_ only grows, so every add, a replug included, gets a fresh instance
 * number and directory name.
 */
#include "transport/sysfs_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace zarvix::testing {
namespace {

void writeFile(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

SysfsFixture::SysfsFixture() {
  char tmpl[] = "/tmp/zarvix-sysfs-XXXXXX";
  // mkdtemp fills in the XXXXXX in place, so tmpl then holds the real path; throwing here means no
  // destructor runs.
  if (!::mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
  root_ = tmpl;
  fs::create_directories(root_ + "/sys/class/hidraw");
  fs::create_directories(root_ + "/dev");
}

SysfsFixture::~SysfsFixture() {
  std::error_code ec;
  fs::remove_all(root_, ec);
}

void SysfsFixture::addNode(const std::string& name, uint16_t bus, uint16_t vendor, uint16_t product,
                           int interfaceNumber, std::span<const uint8_t> descriptor) {
  // Incremented before use, so the first node gets instance 1: bus 3, vendor 0x1234, product
  // 0x5678 gives "0003:1234:5678.0001".
  ++instance_;
  char hidName[32];
  std::snprintf(hidName, sizeof hidName, "%04X:%04X:%04X.%04X", bus, vendor, product, instance_);
  fs::path parent;
  if (bus == 3) {
    char usb[64];
    // For instance 2 and interface 0 this gives usb1/1-2/1-2:1.0; bInterfaceNumber is then written
    // as two lowercase hex digits, e.g. 10 becomes "0a\n".
    std::snprintf(usb, sizeof usb, "usb1/1-%d/1-%d:1.%d", instance_, instance_, interfaceNumber);
    parent = fs::path(root_) / "sys/devices/pci0000:00/0000:00:14.0" / usb;
    fs::create_directories(parent);
    char number[8];
    std::snprintf(number, sizeof number, "%02x\n", interfaceNumber);
    writeFile(parent / "bInterfaceNumber", number);
  } else {
    parent = fs::path(root_) / "sys/devices/platform/bt" / std::to_string(instance_);
    fs::create_directories(parent);
  }
  fs::path hid = parent / hidName;
  fs::create_directories(hid / "hidraw" / name);
  char uevent[128];
  std::snprintf(uevent, sizeof uevent, "DRIVER=hid-generic\nHID_ID=%04X:%08X:%08X\nHID_NAME=Fixture\n", bus,
                vendor, product);
  writeFile(hid / "uevent", uevent);
  writeFile(hid / "report_descriptor",
            std::string_view(reinterpret_cast<const char*>(descriptor.data()), descriptor.size()));
  // From hid/hidraw/name/device, three ".." steps lead back to parent, and hidName then reaches
  // the HID directory.
  fs::create_directory_symlink(fs::path("../../..") / hidName, hid / "hidraw" / name / "device");

  fs::path classLink = fs::path(root_) / "sys/class/hidraw" / name;
  // Clears any link left by an earlier add under the same name, since creating the symlink would
  // otherwise throw.
  fs::remove(classLink);
  fs::create_directory_symlink(fs::relative(hid / "hidraw" / name, classLink.parent_path()), classLink);

  std::string dev = devNode(name);
  ::unlink(dev.c_str());
  // The unlink above drops any old FIFO so mkfifo does not fail on an existing path.
  if (::mkfifo(dev.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
  nodes_[name] = {bus, vendor, product, interfaceNumber, hid.string()};
}

void SysfsFixture::replugNode(const std::string& name, std::span<const uint8_t> descriptor) {
  // Copied before removeNode erases the entry; at throws for an unknown name.
  Node r = nodes_.at(name);
  removeNode(name);
  addNode(name, r.bus, r.vendor, r.product, r.interfaceNumber, descriptor);
}

void SysfsFixture::removeNode(const std::string& name) {
  fs::remove(fs::path(root_) / "sys/class/hidraw" / name);
  fs::remove_all(nodes_.at(name).hidDir);
  fs::remove(devNode(name));
  nodes_.erase(name);
}

// The FIFO and nodes_ entry stay, so removeNode still works on a broken node.
void SysfsFixture::breakNode(const std::string& name) {
  fs::remove(fs::path(nodes_.at(name).hidDir) / "uevent");
  fs::remove(fs::path(nodes_.at(name).hidDir) / "report_descriptor");
}

}  // namespace zarvix::testing
