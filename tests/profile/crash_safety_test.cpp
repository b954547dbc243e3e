// Real saves run in a child process that is killed with SIGKILL part way through. Whatever
// the kill interrupts (reading, writing the temporary file, flushing it, the rename, or
// nothing because the save was done), the target holds the old or the new document, whole.
//
// Each run aims at a step not interrupted yet, at a random delay after the step before it;
// the delays come from a seed that a failure prints, and ZARVIX_CRASH_SEED=<n> repeats a
// run. The child is a fork of this single-threaded test process without Qt, so it may run
// the save itself; it reports each step of the write over a pipe and ends with _exit.

#include "macro/macro_store.h"
#include "profile/json_file_store.h"
#include "profile/profile_data.h"
#include "profile/profile_list.h"
#include "profile/profile_list_store.h"
#include "profile_test_support.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace zarvix::profile {
namespace {

using testing::TempFolder;
using testing::writeFile;

// Where the kill landed: after which step of the target's write the child last reported.
enum Phase { Preparing, WritingTemporary, Flushing, Renaming, Finished, kPhaseCount };
constexpr const char* kPhaseNames[kPhaseCount] = {"preparing", "writing the temporary file", "flushing it",
                                                  "renaming it", "finished"};

Phase phaseAfter(WriteStep step) {
  switch (step) {
    case WriteStep::TemporaryCreated: return WritingTemporary;
    case WriteStep::TemporaryWritten: return Flushing;
    case WriteStep::TemporaryFlushed: return Renaming;
    case WriteStep::Renamed: return Finished;
  }
  return Preparing;
}

int64_t monotonicNanoseconds() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// One message from the child: the start of its save, or a step of the target's write.
struct Report {
  int32_t step = -1;  // -1: started; else a WriteStep
  int64_t nanoseconds = 0;
};

// When the child is killed: `delay` nanoseconds after it reported `afterStep` (a
// WriteStep, or -1 for its start).
struct KillPlan {
  bool kill = true;
  int afterStep = -1;
  int64_t delay = 0;
};

// The child's side (set after the fork, in the child only).
int gReportFd = -1;
const std::string* gReportedTarget = nullptr;
KillPlan gKillPlan;
timer_t gKillTimer{};

void sendReport(int32_t step) {
  const Report report{step, monotonicNanoseconds()};
  // Smaller than PIPE_BUF: one write, never torn.
  [[maybe_unused]] const ssize_t n = ::write(gReportFd, &report, sizeof report);
  if (gKillPlan.kill && step == gKillPlan.afterStep) {
    // A kernel timer, not the parent, sends the kill: it lands on time however busy the
    // machine is, also in the middle of a system call.
    itimerspec when{};
    when.it_value.tv_sec = gKillPlan.delay / 1'000'000'000;
    when.it_value.tv_nsec = std::max<int64_t>(1, gKillPlan.delay % 1'000'000'000);
    ::timer_settime(gKillTimer, 0, &when, nullptr);
  }
}

void reportStep(WriteStep step, const std::string& path) {
  if (path == *gReportedTarget) sendReport(static_cast<int32_t>(step));
}

// A save through one of the program's stores: the documents before it, the one it writes.
struct SaveCase {
  const char* name;
  const char* target;  // file name in the folder
  std::function<void(const TempFolder&)> writeOldFiles;
  std::function<bool(const TempFolder&)> save;
  std::string oldText;
  std::string newText;
  // The target spans many pages, so a kill can cut the write of the temporary file short.
  bool canTearTheTemporary = false;
};

// A profile with a member long enough that writing it takes many pages; one long text
// keeps reading and writing it cheap in the sanitizer builds.
SaveCase profileSave() {
  Json::Value old(Json::objectValue);
  old["profilename"] = "profile1";
  old["profileUUID"] = "2024_03_05_07_08_09_045";
  std::string notes;
  for (int i = 0; notes.size() < 256 * 1024; ++i) notes += "line " + std::to_string(i) + " of the notes. ";
  old["notes"] = notes;
  Json::Value& section = old["Device"][0];
  section["LightInfo"]["SelectItem"] = 2;
  section["LightInfo"]["Light"] = 1;
  for (int i = 0; i < 100; ++i) section["KeyList"][i]["Assignment"] = 2097152 + i;

  auto changeLight = [](CBasicProfiledata& data, const std::string& path) {
    data.SetProfilePath(path);
    data.LoadSection(path);
    LightInfo light = data.ReadLightInfo();
    light.light = 4;
    light.red = 200;
    data.WriteLightInfo(light);
  };
  SaveCase c{"ProfileDocument", "doc.Json", {}, {}, styledText(old), {}, true};
  c.writeOldFiles = [text = c.oldText](const TempFolder& folder) { writeFile(folder.file("doc.Json"), text); };
  c.save = [changeLight](const TempFolder& folder) {
    CBasicProfiledata data;
    changeLight(data, folder.file("doc.Json"));
    return data.Save();
  };
  // The new document is the old one with the section as the object holds it before saving.
  TempFolder scratch;
  c.writeOldFiles(scratch);
  CBasicProfiledata data;
  changeLight(data, scratch.file("doc.Json"));
  Json::Value expected = old;
  expected["Device"][0] = data.GetSection();
  c.newText = styledText(expected);
  return c;
}

SaveCase macroListRename() {
  auto list = [](const char* firstName) {
    Json::Value document(Json::objectValue);
    document["MacroInfo"][0]["MacroName"] = firstName;
    document["MacroInfo"][0]["Guid"] = "2024_03_05_07_08_09_045";
    document["MacroInfo"][1]["MacroName"] = "Fire";
    document["MacroInfo"][1]["Guid"] = "2024_03_05_07_08_10_001";
    return styledText(document);
  };
  SaveCase c{"MacroList", macro::kMacroListFileName, {}, {}, list("macro_1"), list("Burst"), false};
  c.writeOldFiles = [text = c.oldText](const TempFolder& folder) {
    writeFile(folder.file(macro::kMacroListFileName), text);
  };
  c.save = [](const TempFolder& folder) {
    macro::MacroStore store(folder.path());
    store.LoadMacroList();
    return store.RenameMacro(0, "Burst").outcome == macro::RenameOutcome::Renamed;
  };
  return c;
}

// Renaming writes the list, then the profile's document: only the list is the target here.
SaveCase profileListRename() {
  const ProfileEntry first{"profile1", "2024_03_05_07_08_09_045"};
  const ProfileEntry second{"Games", "2024_03_05_07_08_10_001"};
  auto listText = [&](const std::string& firstName) {
    ProfileList list;
    list.entries = {{firstName, first.uuid}, second};
    list.select = 1;
    return styledText(profileListDocument(list));
  };
  SaveCase c{"ProfileList", "ProfileList.ini", {}, {}, listText(first.name), listText("Work"), false};
  c.writeOldFiles = [text = c.oldText, first, second](const TempFolder& folder) {
    writeFile(folder.file("ProfileList.ini"), text);
    for (const ProfileEntry& entry : {first, second}) {
      Json::Value document(Json::objectValue);
      document["profilename"] = entry.name;
      document["profileUUID"] = entry.uuid;
      writeFile(folder.file(entry.uuid + ".Json"), styledText(document));
    }
  };
  c.save = [uuid = first.uuid](const TempFolder& folder) {
    ProfileListStore store(folder.path(), folder.file("default.Json"));
    return store.rename(uuid, "Work").ok();
  };
  return c;
}

struct SaveRun {
  bool started = false;
  bool killed = false;
  int exitCode = -1;  // when it ended by itself
  pid_t pid = 0;
  Phase phase = Preparing;
  std::array<int64_t, 4> stepTimes{};  // nanoseconds after the start, for the steps reached
};

// One save in a child process.
SaveRun runSave(const SaveCase& c, const TempFolder& folder, const KillPlan& plan) {
  SaveRun run;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return run;
  const std::string target = folder.file(c.target);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    gReportFd = fds[1];
    gReportedTarget = &target;
    gKillPlan = plan;
    sigevent event{};
    event.sigev_notify = SIGEV_SIGNAL;
    event.sigev_signo = SIGKILL;
    if (::timer_create(CLOCK_MONOTONIC, &event, &gKillTimer) != 0) ::_exit(2);
    sendReport(-1);
    setWriteStepObserver(reportStep);
    ::_exit(c.save(folder) ? 0 : 1);
  }
  ::close(fds[1]);
  if (pid < 0) {
    ::close(fds[0]);
    return run;
  }
  run.pid = pid;
  Report report;
  run.started = ::read(fds[0], &report, sizeof report) == ssize_t(sizeof report) && report.step == -1;
  const int64_t start = report.nanoseconds;
  // Until the child is gone: its end closes the pipe.
  while (run.started && ::read(fds[0], &report, sizeof report) == ssize_t(sizeof report)) {
    if (report.step < 0 || report.step > 3) continue;
    run.phase = std::max(run.phase, phaseAfter(static_cast<WriteStep>(report.step)));
    run.stepTimes[std::size_t(report.step)] = report.nanoseconds - start;
  }
  ::close(fds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  run.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  return run;
}

// The temporary files that writes of `target` left in the folder.
std::vector<std::string> temporariesOf(const TempFolder& folder, const std::string& target) {
  std::vector<std::string> found;
  const std::string prefix = "." + target + ".";
  for (const std::string& name : folder.entries())
    if (name.rfind(prefix, 0) == 0 && name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0)
      found.push_back(name);
  return found;
}

// The bytes of the file (read whole, not a character at a time: the sanitizer builds are slow).
std::string contentsOf(const std::string& path) { return JsonFileStore().ReadFile(path).text; }

void removeAll(const TempFolder& folder) {
  for (const std::string& name : folder.entries()) std::filesystem::remove_all(folder.file(name));
}

uint64_t seedForThisRun() {
  if (const char* given = std::getenv("ZARVIX_CRASH_SEED")) return std::strtoull(given, nullptr, 10);
  return std::random_device{}();
}

// Made in the test, not when the cases are listed: the profile case writes a file.
struct NamedCase {
  const char* name;
  SaveCase (*make)();
};
void PrintTo(const NamedCase& c, std::ostream* out) { *out << c.name; }

class CrashSafety : public ::testing::TestWithParam<NamedCase> {};

TEST_P(CrashSafety, AKilledSaveLeavesTheOldOrTheNewDocumentWhole) {
  const SaveCase c = GetParam().make();
  ASSERT_NE(c.oldText, c.newText);
  ASSERT_TRUE(JsonFileStore().Parse(c.oldText).isObject());
  ASSERT_TRUE(JsonFileStore().Parse(c.newText).isObject());
  const uint64_t seed = seedForThisRun();
  SCOPED_TRACE("ZARVIX_CRASH_SEED=" + std::to_string(seed));
  std::mt19937_64 random(seed);

  TempFolder folder;
  const std::string target = folder.file(c.target);

  // A save left alone writes the new document and shows how long each step takes.
  c.writeOldFiles(folder);
  SaveRun calibration = runSave(c, folder, KillPlan{false});
  ASSERT_TRUE(calibration.started);
  ASSERT_EQ(calibration.exitCode, 0);
  ASSERT_EQ(calibration.phase, Finished);
  ASSERT_EQ(contentsOf(target), c.newText);
  ASSERT_TRUE(temporariesOf(folder, c.target).empty());
  // How long each phase lasted when last seen; a kill in the finished phase comes soon
  // after the rename, before the child is gone.
  std::array<int64_t, kPhaseCount> durations{};
  auto learnDurations = [&](const SaveRun& run) {
    for (std::size_t p = 0; p < Finished; ++p) {
      if (run.phase <= int(p)) break;
      durations[p] = run.stepTimes[p] - (p == 0 ? 0 : run.stepTimes[p - 1]);
    }
  };
  learnDurations(calibration);
  durations[Finished] = 50'000;

  std::array<int, kPhaseCount> hits{};
  int tornTemporaries = 0;
  auto everyPhaseHit = [&] {
    for (int h : hits)
      if (h == 0) return false;
    return !c.canTearTheTemporary || tornTemporaries > 0;
  };
  // Bounded in attempts and in time; mostly a run per phase does.
  constexpr int kMaxAttempts = 600;
  const int64_t deadline = monotonicNanoseconds() + 4'000'000'000;
  int attempts = 0;
  for (; attempts < kMaxAttempts && monotonicNanoseconds() < deadline && !everyPhaseHit(); ++attempts) {
    // Aim at a phase not hit yet: a random moment within the time it took last, counted
    // from the step that begins it.
    std::vector<int> wanted;
    for (int p = 0; p < kPhaseCount; ++p)
      if (hits[std::size_t(p)] == 0 || (p == WritingTemporary && c.canTearTheTemporary && tornTemporaries == 0))
        wanted.push_back(p);
    const int phase = wanted[std::uniform_int_distribution<std::size_t>(0, wanted.size() - 1)(random)];
    KillPlan plan;
    plan.afterStep = phase - 1;
    plan.delay = std::uniform_int_distribution<int64_t>(0, std::max<int64_t>(0, durations[std::size_t(phase)]))(random);

    removeAll(folder);
    c.writeOldFiles(folder);
    const SaveRun run = runSave(c, folder, plan);
    ASSERT_TRUE(run.started);
    SCOPED_TRACE(std::string("killed while ") + kPhaseNames[run.phase] + ", aimed at " + kPhaseNames[phase] +
                 " after " + std::to_string(plan.delay) + " ns");
    if (!run.killed) {
      ASSERT_EQ(run.exitCode, 0) << "the save failed without being killed";
    }
    learnDurations(run);

    const std::string text = contentsOf(target);
    ASSERT_TRUE(text == c.oldText || text == c.newText) << "torn target: " << text.size() << " bytes";
    // The rename is the only step that changes the target.
    if (run.phase < Renaming) {
      ASSERT_EQ(text, c.oldText);
    }
    if (run.phase == Finished) {
      ASSERT_EQ(text, c.newText);
    }

    // At most the killed write's temporary file is left, holding a part of the new text.
    const std::vector<std::string> left = temporariesOf(folder, c.target);
    if (run.phase == Finished) {
      ASSERT_TRUE(left.empty());
    }
    ASSERT_LE(left.size(), 1u);
    for (const std::string& name : left) {
      EXPECT_NE(name.find("." + std::to_string(run.pid) + "-"), std::string::npos) << name;
      const std::string written = contentsOf(folder.file(name));
      ASSERT_EQ(written, c.newText.substr(0, written.size())) << name;
      if (run.phase == Preparing) {
        ASSERT_TRUE(written.empty()) << name;
      }
      if (run.phase >= Flushing) {
        ASSERT_EQ(written.size(), c.newText.size()) << name;
      }
      if (!written.empty() && written.size() < c.newText.size()) ++tornTemporaries;
    }
    if (run.killed) ++hits[std::size_t(run.phase)];
  }

  std::ostringstream summary;
  for (int p = 0; p < kPhaseCount; ++p) summary << kPhaseNames[p] << ": " << hits[std::size_t(p)] << ", ";
  summary << "cut short temporary files: " << tornTemporaries << ", attempts: " << attempts;
  EXPECT_TRUE(everyPhaseHit()) << "some step was never interrupted: " << summary.str();
  ::testing::Test::RecordProperty("interruptions", summary.str());
}

INSTANTIATE_TEST_SUITE_P(Saves, CrashSafety,
                         ::testing::Values(NamedCase{"ProfileDocument", profileSave},
                                           NamedCase{"MacroList", macroListRename},
                                           NamedCase{"ProfileList", profileListRename}),
                         [](const ::testing::TestParamInfo<NamedCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zarvix::profile
