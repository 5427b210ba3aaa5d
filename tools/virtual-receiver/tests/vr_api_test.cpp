// The library's entry points as rtl_power calls them. The configuration comes
// from the environment, set in main() before the first call reads it.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <rtl-sdr.h>
#include <vector>

namespace {

// Opens the second of the two receivers that main() configures, and closes it after each test. A
// failed open is fatal in SetUp, so the test body does not run without a handle.
class ApiTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(rtlsdr_open(&dev, 1), 0); }
    void TearDown() override { EXPECT_EQ(rtlsdr_close(dev), 0); }
    rtlsdr_dev_t* dev = nullptr;
};

TEST(ApiDevices, CountNamesAndUsbStringsFollowTheConfiguration) {
    EXPECT_EQ(rtlsdr_get_device_count(), 2u);
    EXPECT_STREQ(rtlsdr_get_device_name(1), "Virtual RTL2832U receiver");
    // Index 2 is one past the last receiver: the name is then an empty string, not null, while the
    // USB strings call reports an error.
    EXPECT_STREQ(rtlsdr_get_device_name(2), "");
    char manufacturer[256], product[256], serial[256];
    ASSERT_EQ(rtlsdr_get_device_usb_strings(1, manufacturer, product, serial), 0);
    EXPECT_STREQ(serial, "VR000001");
    EXPECT_NE(rtlsdr_get_device_usb_strings(2, manufacturer, product, serial), 0);
    EXPECT_EQ(rtlsdr_get_device_usb_strings(0, nullptr, nullptr, nullptr), 0);
}

TEST(ApiDevices, OpeningAMissingReceiverFails) {
    // The address of errno merely serves as a non-null start value. Had dev been null already, the
    // check below would pass even if the failed open left it untouched.
    rtlsdr_dev_t* dev = reinterpret_cast<rtlsdr_dev_t*>(&errno);
    EXPECT_LT(rtlsdr_open(&dev, 2), 0);
    EXPECT_EQ(dev, nullptr);
}

TEST_F(ApiTest, GainTableIsTheR820tOne) {
    // A null buffer asks for the count alone. The second call fills a vector one element longer
    // than the table, whose last -1 reveals a write past the end.
    const int count = rtlsdr_get_tuner_gains(dev, nullptr);
    ASSERT_EQ(count, 29);
    std::vector<int> gains(static_cast<size_t>(count) + 1, -1);
    EXPECT_EQ(rtlsdr_get_tuner_gains(dev, gains.data()), count);
    EXPECT_EQ(gains.front(), 0);
    EXPECT_EQ(gains[19], 364); // 36.4 dB
    EXPECT_EQ(gains[28], 496);
    EXPECT_EQ(gains[29], -1) << "nothing written past the table";
    for (size_t i = 1; i < 29; ++i)
        EXPECT_LT(gains[i - 1], gains[i]);
}

TEST_F(ApiTest, CentreFrequencyReadsBackExactly) {
    // 88000001 would come back as 88000000 if it passed through a 32-bit float, and 4294967295 is
    // the largest uint32_t, which a signed int cannot hold.
    for (uint32_t hz : {24000000u, 88000001u, 1766000000u, 4294967295u, 1u}) {
        ASSERT_EQ(rtlsdr_set_center_freq(dev, hz), 0);
        EXPECT_EQ(rtlsdr_get_center_freq(dev), hz);
    }
}

TEST_F(ApiTest, SampleRateOutsideTheResamplerBandsIsRefused) {
    // The accepted rates run from 225001 to 300000 and from 900001 to 3200000. This list takes
    // values at those edges, the next one their neighbours just outside.
    for (uint32_t rate : {225001u, 300000u, 900001u, 2048000u, 3200000u})
        EXPECT_EQ(rtlsdr_set_sample_rate(dev, rate), 0);
    for (uint32_t rate : {0u, 225000u, 300001u, 900000u, 3200001u})
        EXPECT_EQ(rtlsdr_set_sample_rate(dev, rate), -EINVAL);
}

TEST_F(ApiTest, SettingsThatTheSignalIgnoresAreAccepted) {
    // Only the return codes are checked; no samples are read here.
    EXPECT_EQ(rtlsdr_set_tuner_gain_mode(dev, 1), 0);
    EXPECT_EQ(rtlsdr_set_tuner_gain(dev, 364), 0);
    EXPECT_EQ(rtlsdr_set_freq_correction(dev, -12), 0);
    EXPECT_EQ(rtlsdr_set_direct_sampling(dev, 2), 0);
    EXPECT_EQ(rtlsdr_set_offset_tuning(dev, 1), 0);
    EXPECT_EQ(rtlsdr_set_bias_tee(dev, 1), 0);
    EXPECT_EQ(rtlsdr_reset_buffer(dev), 0);
}

TEST_F(ApiTest, ReadFillsExactlyTheRequestedLength) {
    ASSERT_EQ(rtlsdr_set_center_freq(dev, 100000000), 0);
    for (int len : {16384, 4096, 1, 3, 0}) {
        std::vector<uint8_t> buf(static_cast<size_t>(len) + 16, 0xA5);
        int n_read = -1;
        ASSERT_EQ(rtlsdr_read_sync(dev, buf.data(), len, &n_read), 0);
        EXPECT_EQ(n_read, len);
        for (size_t i = static_cast<size_t>(len); i < buf.size(); ++i)
            ASSERT_EQ(buf[i], 0xA5) << "byte " << i;
    }
    // A -10 dBFS carrier dominates: the bytes are a signal, not a fill pattern.
    std::vector<uint8_t> buf(16384);
    int n_read = 0;
    ASSERT_EQ(rtlsdr_read_sync(dev, buf.data(), static_cast<int>(buf.size()), &n_read), 0);
    uint8_t lowest = 255, highest = 0;
    for (uint8_t b : buf) {
        lowest = std::min(lowest, b);
        highest = std::max(highest, b);
    }
    // Codes centre on 127.5, so both limits lie 27.5 steps away. Against a full scale of 127.5
    // steps, -10 dBFS is a factor of 0.316, or about 40 steps, while the -40 dBFS noise is only
    // about one.
    EXPECT_LT(lowest, 100);
    EXPECT_GT(highest, 155);
}

TEST(ApiDevices, NullHandleIsAnError) {
    int n_read = 0;
    char byte = 0;
    EXPECT_LT(rtlsdr_read_sync(nullptr, &byte, 1, &n_read), 0);
    // The return type is unsigned, so 0 stands for the error here, not a negative code.
    EXPECT_EQ(rtlsdr_get_center_freq(nullptr), 0u);
    EXPECT_LT(rtlsdr_set_center_freq(nullptr, 100000000), 0);
    EXPECT_LT(rtlsdr_close(nullptr), 0);
}

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    unsetenv("VIRTUAL_RECEIVER_CONFIG");
    // Two receivers make index 1 valid and index 2 the first missing one. The carrier below lies
    // 250 kHz above the 100 MHz that the read test tunes to.
    setenv("VIRTUAL_RECEIVER_DEVICES", "2", 1);
    setenv("VIRTUAL_RECEIVER_SEED", "3", 1);
    setenv("VIRTUAL_RECEIVER_NOISE_DBFS", "-40", 1);
    setenv("VIRTUAL_RECEIVER_DETERMINISTIC", "0", 1);
    setenv("VIRTUAL_RECEIVER_CARRIERS", "100.25M:-10", 1);
    return RUN_ALL_TESTS();
}
