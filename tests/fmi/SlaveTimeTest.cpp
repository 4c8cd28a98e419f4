// The slave's own time, which no master can read: these tests link the slave's sources and
// look into the instance record. fmiDoStep starts from the communication point and reaches
// its end by ten additions of a tenth of the step, so the time ends where ten additions land,
// not at the exact sum.
#include <gtest/gtest.h>

#include "fmi/Guid.hpp"
#include "fmi/SlaveInstance.hpp"
#include "fmi/fmiFunctions.h"
#include "tests/fmi/TestMaster.hpp"

namespace {

double tenAdditions(double start, double stepSize) {
  const double h = stepSize / 10.0;
  double time = start;
  for (int i = 0; i < 10; ++i) time = time + h;
  return time;
}

TEST(SlaveTimeTest, AStepReachesItsEndByTenAdditions) {
  testmaster::resetAllocator();
  testmaster::UnitFolder unit;
  fmiComponent c;
  {
    testmaster::StdoutCapture quiet;
    c = Quillmere_fmiInstantiateSlave("unit", kUnitGuid, unit.location().c_str(), "", 0.0, fmiFalse,
                                      fmiFalse, testmaster::callbacks(), fmiFalse);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(Quillmere_fmiInitializeSlave(c, 0.0, fmiFalse, 0.0), fmiOK);
  }
  const auto* instance = static_cast<const SlaveInstance*>(c);

  ASSERT_EQ(Quillmere_fmiDoStep(c, 0.0, 1.0, fmiTrue), fmiOK);
  EXPECT_EQ(instance->time, tenAdditions(0.0, 1.0));
  EXPECT_LT(instance->time, 1.0) << "ten additions of 0.1 end one unit in the last place below 1";

  // The next step starts from its communication point, not from where the last one ended.
  ASSERT_EQ(Quillmere_fmiDoStep(c, 5.0, 300.0, fmiTrue), fmiOK);
  EXPECT_EQ(instance->time, tenAdditions(5.0, 300.0));

  // A step of size zero leaves the time alone.
  const double before = instance->time;
  ASSERT_EQ(Quillmere_fmiDoStep(c, 1000.0, 0.0, fmiTrue), fmiOK);
  EXPECT_EQ(instance->time, before);

  EXPECT_EQ(Quillmere_fmiTerminateSlave(c), fmiOK);
  Quillmere_fmiFreeSlaveInstance(c);
  EXPECT_TRUE(testmaster::allocatorState().liveBlocks.empty());
}

}  // namespace
