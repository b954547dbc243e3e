#pragma once

// One opened top-level collection of a HID interface. Reads deliver only the input
// reports of this collection's report IDs (a node carries every collection of its
// interface) and always start with the report ID byte, 0 when the device has none.

#include "transport/hid_node.h"
#include "transport/hid_report_decoder.h"
#include "transport/hid_report_descriptor.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace zarvix::transport {

inline constexpr std::size_t kMaxPathLength = 259;
inline constexpr int kWaitForever = -1;

class HidDevice {
 public:
  HidDevice() = default;
  ~HidDevice();
  HidDevice(const HidDevice&) = delete;
  HidDevice& operator=(const HidDevice&) = delete;

  // `overlapped` and `exclusive` are kept for reopening; reads and writes always wait with
  // poll(), and hidraw has no share modes.
  bool open(std::string_view path, bool read, bool write, bool overlapped, bool exclusive);
  bool reopen();
  // Ends any pending read or write at once, from any thread.
  void close();
  bool isOpen() const;

  // One input report of this collection. Returns false on time-out, cancel, or loss of the
  // device. Reports longer than `length` are cut.
  bool read(uint8_t* buffer, std::size_t length, std::size_t* transferred, int timeoutMs);
  bool write(const uint8_t* buffer, std::size_t length, std::size_t* transferred, int timeoutMs);
  bool sendOutputReport(const uint8_t* buffer, std::size_t length);
  // Ends a pending read or write without closing (a reader thread that must stop).
  void cancelPendingIo();

  bool decodeInput(const uint8_t* report, std::size_t length);
  const std::vector<HidDataItem>& inputData() const { return inputData_; }

  const std::string& path() const { return path_; }
  uint16_t vendorId() const { return vendorId_; }
  uint16_t productId() const { return productId_; }
  uint16_t interfaceNumber() const { return interfaceNumber_; }
  uint16_t collectionNumber() const { return collectionNumber_; }
  // Capabilities of the opened collection; null while closed.
  std::shared_ptr<const HidCollectionCaps> caps() const { return session().caps; }

 private:
  struct CancelToken;
  struct Session {
    std::shared_ptr<HidNode> node;
    std::shared_ptr<CancelToken> cancel;
    std::shared_ptr<const HidCollectionCaps> caps;
  };
  Session session() const;
  bool fillDeviceInformation(const HidNode& node, Session& session);
  void endSession();

  std::string path_;
  bool readAccess_ = false, writeAccess_ = false, overlapped_ = false, exclusive_ = false;

  // close() and cancelPendingIo() may run on another thread than read() and write():
  // those work on a snapshot of the session, so a close never pulls a descriptor from
  // under them. open() and reopen() must not race with the other calls.
  mutable std::mutex sessionMutex_;
  Session session_;

  uint16_t vendorId_ = 0, productId_ = 0, interfaceNumber_ = 0, collectionNumber_ = 0;
  std::vector<HidDataItem> inputData_, outputData_, featureData_;
};

}  // namespace zarvix::transport
