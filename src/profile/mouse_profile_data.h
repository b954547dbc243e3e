#pragma once

// The mouse's profile data: button assignments, DPI stages, pointer and report settings
// and the screen-correction entries.

#include "profile/profile_data.h"

#include <cstdint>
#include <vector>

namespace zarvix::profile {

class CMouseProfiledata : public CBasicProfiledata {
 public:
  using CBasicProfiledata::ReadKeyList;
  using CBasicProfiledata::ReadOtherKeyList;
  using CBasicProfiledata::WriteKeyList;
  using CBasicProfiledata::WriteOtherKeyList;

  // "DPIStages": the profile's stages laid over the default document's stages, so a
  // profile with fewer stages shows the defaults beyond its own, never the stages of the
  // profile that was active before. "StageActive" of the object (a stage index, clamped)
  // sets GetActiveDpiStage.
  std::vector<DpiStageEntry> ReadDpiStages();
  // Sets "StageDPIs"[i] for each given stage; elements beyond the list stay as they are.
  void WriteDpiStages(const std::vector<DpiStageEntry>& stages);
  void WriteActiveDpiStage(int32_t stage);
  int32_t GetActiveDpiStage() const { return activeDpiStage_; }

  // "SystemStages" and "ReportStages"."StageActive" (the latter only when the former is present).
  MouseSystemStages ReadMouseSystemStages();
  void WriteMouseSystemStages(const MouseSystemStages& stages);

  // "CorrectInfo" (read only).
  std::vector<CorrectInfoEntry> ReadCorrectInfo();

  const std::vector<DpiStageEntry>& GetDpiStages() const { return dpiStages_; }
  const MouseSystemStages& GetMouseSystemStages() const { return systemStages_; }
  const std::vector<CorrectInfoEntry>& GetCorrectInfo() const { return correctInfo_; }

 private:
  std::vector<DpiStageEntry> dpiStages_;
  int32_t activeDpiStage_ = 0;
  MouseSystemStages systemStages_;
  std::vector<CorrectInfoEntry> correctInfo_;
};

}  // namespace zarvix::profile
