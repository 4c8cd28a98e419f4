// The instance's memory comes from the master and goes back to it: every request is paired
// with a release, a failed request at any point of instantiation leaves nothing behind, and
// the instance keeps its own copies of the texts it was given.
#include <cstring>
#include <string>
#include <vector>

#include "tests/fmi/FmiTest.hpp"

namespace {

const std::vector<testmaster::LogRecord> outOfMemory(const char* name) {
  return {{nullptr, name, fmiError, "error", "fmiInstantiateSlave: Out of memory."}};
}

TEST_F(FmiTest, InstantiationAsksForRecordArraysAndTextCopiesInOrder) {
  fmiComponent c = instantiate("unit");
  ASSERT_NE(c, nullptr);
  const auto& requests = testmaster::allocatorState().requestLog;
  ASSERT_EQ(requests.size(), 8u);
  EXPECT_EQ(requests[0].count, 1u);  // the record
  const std::vector<std::pair<std::size_t, std::size_t>> expected = {
      {20, sizeof(fmiReal)},          {0, sizeof(fmiInteger)},      {0, sizeof(fmiBoolean)},
      {0, sizeof(fmiString)},         {std::strlen("unit") + 1, 1}, {std::strlen(kUnitGuid) + 1, 1},
      {unit.location().size() + 1, 1}};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE("request " + std::to_string(i + 2));
    EXPECT_EQ(requests[i + 1].count, expected[i].first);
    EXPECT_EQ(requests[i + 1].size, expected[i].second);
  }
}

TEST_F(FmiTest, EveryRequestIsReleasedAfterFree) {
  fmiComponent c = initialized("unit", fmiTrue);
  release(c);
  const auto& memory = testmaster::allocatorState();
  EXPECT_EQ(memory.requests, 8u);
  EXPECT_EQ(memory.releases, memory.requests);
  EXPECT_TRUE(memory.liveBlocks.empty());
  EXPECT_EQ(memory.unknownReleases, 0u);
}

TEST_F(FmiTest, AllocatorRefusingEmptyRequestsMakesEveryInstantiationFail) {
  testmaster::resetAllocator({testmaster::FillMode::Zero, 0, 0, true});
  for (const char* name : {"first", "second"}) {
    SCOPED_TRACE(name);
    testmaster::clearLog();
    EXPECT_EQ(instantiate(name, fmiTrue), nullptr);
    EXPECT_EQ(log(), outOfMemory(name));
    EXPECT_TRUE(testmaster::allocatorState().liveBlocks.empty());
  }
}

class FailedRequestTest : public FmiTest, public ::testing::WithParamInterface<std::size_t> {};

// Whichever request of instantiation fails, the result is null with the out-of-memory
// report, and every block granted before has gone back.
TEST_P(FailedRequestTest, LeavesNothingAllocated) {
  testmaster::resetAllocator({testmaster::FillMode::Pattern, 0xA5, GetParam(), false});
  EXPECT_EQ(instantiate("unit", fmiTrue), nullptr);
  EXPECT_EQ(log(), outOfMemory("unit"));
  const auto& memory = testmaster::allocatorState();
  EXPECT_GE(memory.requests, GetParam());
  EXPECT_TRUE(memory.liveBlocks.empty());
  EXPECT_EQ(memory.releases, memory.requests - 1);
  EXPECT_EQ(memory.unknownReleases, 0u);
}

INSTANTIATE_TEST_SUITE_P(EachRequestOfInstantiation, FailedRequestTest,
                         ::testing::Range<std::size_t>(1, 9),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                           return "Request" + std::to_string(info.param);
                         });

// FMPy and other masters free the texts they pass as soon as fmiInstantiateSlave returns.
TEST_F(FmiTest, InstanceKeepsItsOwnCopiesOfTheTexts) {
  std::vector<char> name(std::begin("borrowed"), std::end("borrowed"));
  std::vector<char> guid(kUnitGuid, kUnitGuid + std::strlen(kUnitGuid) + 1);
  std::vector<char> location(unit.location().begin(), unit.location().end());
  location.push_back('\0');
  fmiComponent c;
  {
    testmaster::StdoutCapture quiet;
    c = f.fmiInstantiateSlave(name.data(), guid.data(), location.data(), "", 0.0, fmiFalse,
                              fmiFalse, testmaster::callbacks(), fmiTrue);
  }
  ASSERT_NE(c, nullptr);
  std::memset(name.data(), 'x', name.size() - 1);
  std::memset(location.data(), 'y', location.size() - 1);
  name = {};
  guid = {};
  location = {};
  name.shrink_to_fit();
  location.shrink_to_fit();

  testmaster::clearLog();
  EXPECT_EQ(f.fmiDoStep(c, 0.0, 1.0, fmiTrue), fmiError);
  EXPECT_EQ(log(), (std::vector<testmaster::LogRecord>{record(
                       c, "borrowed", fmiError, "error", "fmiDoStep: Illegal call sequence.")}));
  testmaster::StdoutCapture output;
  EXPECT_EQ(f.fmiInitializeSlave(c, 0.0, fmiFalse, 1.0), fmiError);
  EXPECT_EQ(output.finish(), "fmiInitializeSlave: fmuLocation= " + unit.location());
}

}  // namespace
