#pragma once

#include "transport/hid_node.h"

namespace zarvix::transport {

// /dev/hidrawN opened non-blocking; identity and descriptor come from sysfs so that a
// fixture tree can stand in for the kernel.
class HidrawNode final : public HidNode {
 public:
  static std::unique_ptr<HidNode> open(std::string_view node, bool read, bool write,
                                       const HidRoots& roots, std::string* error);
  ~HidrawNode() override;

  const HidNodeInfo& info() const override { return info_; }
  int pollFd() const override { return fd_; }
  NodeReadStatus readReport(std::span<uint8_t> buffer, std::size_t& length) override;
  bool writeReport(std::span<const uint8_t> report, int timeoutMs, int cancelFd) override;
  bool sendOutputReport(std::span<const uint8_t> report) override;

 private:
  HidrawNode(int fd, HidNodeInfo info) : fd_(fd), info_(std::move(info)) {}
  int fd_;
  HidNodeInfo info_;
};

// Waits until `fd` is ready for `events` or `cancelFd` is readable. Returns 1 when ready,
// 0 on time-out, -1 when cancelled or on error. A time-out of -1 waits without limit.
int waitReady(int fd, short events, int timeoutMs, int cancelFd);

}  // namespace zarvix::transport
