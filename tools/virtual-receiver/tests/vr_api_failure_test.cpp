// A receiver that falls behind and is then pulled out, as rtl_power's reads
// see it: librtlsdr's return codes and the bytes that arrived. The
// configuration comes from the environment, set in main() before the first
// call reads it.
#include <cstdint>
#include <cstdlib>
#include <gtest/gtest.h>
#include <rtl-sdr.h>
#include <vector>

namespace {

constexpr int kLibusbErrorIo = -1;
constexpr int kLibusbErrorNoDevice = -4;
constexpr int kLibusbErrorTimeout = -7;

TEST(ApiFailure, ShortReadsThenTheReceiverIsGone) {
    rtlsdr_dev_t* dev = nullptr;
    ASSERT_EQ(rtlsdr_open(&dev, 0), 0);
    ASSERT_EQ(rtlsdr_set_center_freq(dev, 100000000), 0);
    std::vector<uint8_t> buf(4096);
    const int len = static_cast<int>(buf.size());
    struct Expected {
        int result;
        int nRead;
    };
    // Every second read times out half-way; after five reads the receiver is gone.
    const Expected reads[] = {{0, len},
                              {kLibusbErrorTimeout, len / 2},
                              {0, len},
                              {kLibusbErrorTimeout, len / 2},
                              {0, len},
                              {kLibusbErrorNoDevice, 0},
                              {kLibusbErrorNoDevice, 0}};
    int number = 0;
    for (const auto& expected : reads) {
        ++number;
        int nRead = -1;
        EXPECT_EQ(rtlsdr_read_sync(dev, buf.data(), len, &nRead), expected.result)
            << "read " << number;
        EXPECT_EQ(nRead, expected.nRead) << "read " << number;
    }
    EXPECT_EQ(rtlsdr_set_center_freq(dev, 101000000), kLibusbErrorIo)
        << "a receiver that is gone cannot be tuned";
    EXPECT_EQ(rtlsdr_close(dev), 0);
}

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    unsetenv("VIRTUAL_RECEIVER_CONFIG");
    setenv("VIRTUAL_RECEIVER_DEVICES", "1", 1);
    setenv("VIRTUAL_RECEIVER_STOP_AFTER_READS", "5", 1);
    setenv("VIRTUAL_RECEIVER_SHORT_READ_EVERY", "2", 1);
    setenv("VIRTUAL_RECEIVER_CARRIERS", "", 1);
    return RUN_ALL_TESTS();
}
