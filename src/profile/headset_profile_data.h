#pragma once

// The headset's profile data: voice settings and the equaliser curves (preset curves,
// custom curve names and custom curves).

#include "profile/profile_data.h"

#include <string>
#include <vector>

namespace zarvix::profile {

class CHq7120Profiledata : public CBasicProfiledata {
 public:
  HeadsetSystemSetStages ReadSystemSetStages();
  void WriteSystemSetStages(const HeadsetSystemSetStages& stages);

  // "EQHzValueInfo" row of equaliser type `type`: 0 and anything above 13 use row 1,
  // 1..12 their own row; 13 (the custom curve) is not stored there: empty result,
  // nothing touched. A missing row reads as zeros and is created with zeros.
  std::vector<int32_t> ReadEqBands(int type);
  void WriteEqBands(int type, const EqBands& bands);

  // "CustomEQNameInfo": the writer rebuilds the array from `names`.
  std::vector<std::string> ReadCustomEqNames();
  void WriteCustomEqNames(const std::vector<std::string>& names);

  // "CustomEQHzValueInfo" row `n` (0..kMaxCustomEqCurves-1; others read as zeros and are not created).
  std::vector<int32_t> ReadCustomEqBands(int n);
  void WriteCustomEqBands(int n, const EqBands& bands);

  const HeadsetSystemSetStages& GetSystemSetStages() const { return systemSetStages_; }
  const std::vector<int32_t>& GetEqBands() const { return eqBands_; }

 private:
  HeadsetSystemSetStages systemSetStages_;
  std::vector<int32_t> eqBands_;
};

// Row of "EQHzValueInfo" used for equaliser type `type`; -1 for the custom curve.
int eqRowOfType(int type);

}  // namespace zarvix::profile
