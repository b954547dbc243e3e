#pragma once

// A virtual firmware for tests: records what the program sends and answers through a
// function the test sets (by default: echo).

#include "transport/virtual_bus.h"

#include <functional>
#include <mutex>
#include <vector>

namespace zarvix::testing {

struct ReceivedReport {
  std::vector<uint8_t> bytes;
  bool outputReport;
};

class RecordingModel : public transport::VirtualDeviceModel {
 public:
  using Answer = std::function<void(transport::VirtualDevice&, std::span<const uint8_t>)>;

  void answerWith(Answer answer) {
    std::lock_guard lock(mutex_);
    answer_ = std::move(answer);
  }

  void onReport(transport::VirtualDevice& device, std::span<const uint8_t> report, bool outputReport) override {
    Answer answer;
    {
      std::lock_guard lock(mutex_);
      received_.push_back({{report.begin(), report.end()}, outputReport});
      answer = answer_;
    }
    if (outputReport) return;
    if (answer)
      answer(device, report);
    else
      device.reply(report);
  }

  std::vector<ReceivedReport> received() const {
    std::lock_guard lock(mutex_);
    return received_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<ReceivedReport> received_;
  Answer answer_;
};

// A 64-byte command frame: report ID 4, command byte at 3, payload from byte 8.
inline std::vector<uint8_t> commandFrame(uint8_t command, uint8_t payload = 0) {
  std::vector<uint8_t> frame(64, 0);
  frame[0] = 0x04;
  frame[3] = command;
  frame[8] = payload;
  return frame;
}

}  // namespace zarvix::testing
