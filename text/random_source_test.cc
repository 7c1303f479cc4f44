#include "text/random_source.h"

#include <time.h>

#include <cstdlib>
#include <fstream>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Pins the clock and restores a fresh generator around each test.
class RandomSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetReseedCounter(0);
    SetGeneratorState(1);
  }
  void TearDown() override { PinClock(std::nullopt); }
};

TEST_F(RandomSourceTest, FirstRawValueFromStateOneIs41) {
  EXPECT_EQ(DrawRaw(), 41u);
  EXPECT_EQ(GeneratorState(), 1u * 214013u + 2531011u);
}

TEST_F(RandomSourceTest, DrawInRangeFromStateOne) {
  EXPECT_EQ(DrawInRange(1, 3), 3);  // 1 + 41 % 3
}

TEST_F(RandomSourceTest, EqualBoundsDrawNothing) {
  SetGeneratorState(12345);
  EXPECT_EQ(DrawInRange(1, 1), 1);
  EXPECT_EQ(DrawInRange(7, 7), 7);
  EXPECT_EQ(GeneratorState(), 12345u);
}

TEST_F(RandomSourceTest, BoundsAreClampedAndSwapped) {
  struct Case {
    int low, high, expected_low, expected_high;
  };
  const Case cases[] = {{5, 2, 2, 5}, {-3, 2, 0, 2}, {2, -3, 0, 2}, {-5, -1, 0, 0}};
  for (const Case& c : cases) {
    SetGeneratorState(777);
    int drawn = DrawInRange(c.low, c.high);
    SetGeneratorState(777);
    EXPECT_EQ(drawn, DrawInRange(c.expected_low, c.expected_high)) << c.low << ", " << c.high;
    EXPECT_GE(drawn, c.expected_low);
    EXPECT_LE(drawn, c.expected_high);
  }
}

TEST_F(RandomSourceTest, WidestRangeDoesNotOverflow) {
  for (int i = 0; i < 1000; ++i) {
    int drawn = DrawInRange(0, 2147483647);
    EXPECT_GE(drawn, 0);
    EXPECT_LE(drawn, 32767);  // only the first 32768 values of a wide range can come up
  }
}

TEST_F(RandomSourceTest, ReseedFoldsTheCounterIntoTheSeed) {
  PinClock(1000);
  Reseed();
  EXPECT_EQ(GeneratorState(), 1000u);
  EXPECT_EQ(ReseedCounter(), 1000u % 256 + 100);  // 332
  Reseed();                                       // same millisecond, different seed
  EXPECT_EQ(GeneratorState(), 1332u);
  EXPECT_EQ(ReseedCounter(), 332u + (1332u & 0xFF) + 100);
}

TEST_F(RandomSourceTest, SeedAndCounterWrapModulo2To32) {
  SetReseedCounter(0xFFFFFFF0u);
  PinClock(0x20);
  Reseed();
  EXPECT_EQ(GeneratorState(), 0x10u);
  EXPECT_EQ(ReseedCounter(), 100u);  // 0xFFFFFFF0 + 0x10 + 100 wraps
}

// A clock read here, independently of the code under test: milliseconds, wrapping at 2^32.
uint32_t Milliseconds(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000 +
                               static_cast<uint64_t>(now.tv_nsec) / 1000000);
}
uint32_t BootMilliseconds() {
  return Milliseconds(CLOCK_BOOTTIME);
}

TEST_F(RandomSourceTest, ClockIsMillisecondsSinceBoot) {
  const uint32_t before = BootMilliseconds();
  const uint32_t clock = MillisecondsSinceBoot();
  const uint32_t after = BootMilliseconds();
  EXPECT_LE(clock - before, after - before) << "clock " << clock << ", boot clock " << before;

  // /proc/uptime counts seconds since boot in hundredths.
  std::ifstream uptime_file("/proc/uptime");
  double uptime = 0;
  ASSERT_TRUE(uptime_file >> uptime);
  const uint32_t uptime_ms = static_cast<uint32_t>(static_cast<uint64_t>(uptime * 1000));
  const int32_t difference = static_cast<int32_t>(MillisecondsSinceBoot() - uptime_ms);
  EXPECT_LE(std::abs(difference), 100) << "clock vs /proc/uptime, in ms";
}

// The monotonic clock stops while the machine sleeps; the boot clock counts the sleep too. The
// clock tests above can tell the two apart only where they differ: after a suspend, or in the
// time namespace of the test random_source_boot_clock, which sets TESSIVANE_EXPECT_CLOCKS_APART.
TEST_F(RandomSourceTest, BootAndMonotonicClocksDifferHere) {
  const uint32_t apart = BootMilliseconds() - Milliseconds(CLOCK_MONOTONIC);
  if (apart < 10000) {
    if (std::getenv("TESSIVANE_EXPECT_CLOCKS_APART")) {
      FAIL() << "the time namespace did not set the boot clock apart (" << apart << " ms)";
    }
    GTEST_SKIP()
        << "the boot and monotonic clocks are " << apart
        << " ms apart here; random_source_boot_clock runs the clock tests where they differ";
  }
  const uint32_t clock = MillisecondsSinceBoot();
  EXPECT_GE(clock - Milliseconds(CLOCK_MONOTONIC), apart - 1000)
      << "the clock follows the monotonic one";
}

TEST_F(RandomSourceTest, UnpinnedReseedReadsTheBootClock) {
  PinClock(std::nullopt);
  const uint32_t before = BootMilliseconds();
  Reseed();
  const uint32_t after = BootMilliseconds();
  const uint32_t seed = GeneratorState();  // counter was 0
  EXPECT_LE(seed - before, after - before) << "seed " << seed << ", boot clock " << before;
}

// Raw values written down from known states, not computed: the first ten from state 1 (the classic
// rand() sequence), and the two that follow each reseed of the sample's worked example.
TEST_F(RandomSourceTest, RawValuesFromKnownStates) {
  struct Case {
    uint32_t state;
    std::vector<uint32_t> raw;
  } cases[] = {
      {1, {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464}},
      {1000, {3304, 8221}},
      {1332, {4388, 4980}},
      {1484, {4884, 338}},
      {1788, {5877, 23822}},
  };
  for (const Case& c : cases) {
    SetGeneratorState(c.state);
    std::vector<uint32_t> drawn;
    for (size_t i = 0; i < c.raw.size(); ++i) drawn.push_back(DrawRaw());
    EXPECT_EQ(drawn, c.raw) << "from state " << c.state;
  }
}

}  // namespace
