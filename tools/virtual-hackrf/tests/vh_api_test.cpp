// The library's entry points as hackrf_sweep calls them: boards found by
// serial number, the library's error names, the checks of gains and sweep
// settings, and the streaming thread that hands transfers to the receive
// callback until the board is closed. The configuration comes from the
// environment, set in main() before the first call reads it.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <gtest/gtest.h>
#include <libhackrf/hackrf.h>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

// This is the second board's full serial number. "0001" is its end, so both strings claim the same
// board in the test below.
const char* kBoard1 = "0000000000000000564841434b520001";

// Needs the two boards that main() configures. A null serial number names no board, and the open
// with "0001" must then give a different one.
TEST(HackrfBoards, OpenedBySerialNumberOrItsEnd) {
    ASSERT_EQ(hackrf_init(), HACKRF_SUCCESS);
    hackrf_device* first = nullptr;
    hackrf_device* second = nullptr;
    ASSERT_EQ(hackrf_open_by_serial(nullptr, &first), HACKRF_SUCCESS);
    ASSERT_EQ(hackrf_open_by_serial("0001", &second), HACKRF_SUCCESS);
    EXPECT_NE(first, second);
    // While a board is open, hackrf_exit refuses and leaves the library usable. The same call at
    // the end of the test succeeds because both boards are closed by then.
    EXPECT_EQ(hackrf_exit(), HACKRF_ERROR_NOT_LAST_DEVICE);

    // Both boards are claimed now: a second opener finds them busy.
    hackrf_device* again = nullptr;
    EXPECT_EQ(hackrf_open_by_serial(kBoard1, &again), HACKRF_ERROR_LIBUSB);
    EXPECT_EQ(again, nullptr);
    // HACKRF_ERROR_LIBUSB covers many causes, and its text describes the latest libusb failure.
    // Keep this check right after the refused open, or another error could supply the text.
    EXPECT_STREQ(hackrf_error_name(HACKRF_ERROR_LIBUSB), "Resource busy");

    // Only the second board is released while the first stays claimed, so the next open shows that
    // claims are held per board.
    EXPECT_EQ(hackrf_close(second), HACKRF_SUCCESS);
    EXPECT_EQ(hackrf_open_by_serial(kBoard1, &again), HACKRF_SUCCESS);
    EXPECT_EQ(hackrf_close(again), HACKRF_SUCCESS);
    EXPECT_EQ(hackrf_close(first), HACKRF_SUCCESS);
    EXPECT_EQ(hackrf_exit(), HACKRF_SUCCESS);
}

TEST(HackrfBoards, UnknownSerialNumbersAreNotFound) {
    // The third string is kBoard1 with one more zero in front, 33 digits instead of 32. A serial
    // number may be shortened to its end but never lengthened, so it matches no board.
    for (const char* serial : {"0002", "ffff", "00000000000000000564841434b520001"}) {
        hackrf_device* dev = nullptr;
        EXPECT_EQ(hackrf_open_by_serial(serial, &dev), HACKRF_ERROR_NOT_FOUND) << serial;
        EXPECT_EQ(dev, nullptr);
    }
}

// The code is an int rather than a hackrf_error so that the table can also hold -3, a value the
// library does not define.
struct ErrorName {
    int code;
    const char* text;
};

// GoogleTest finds this by argument type and uses it to show the parameter. Without it the struct
// would be printed as raw bytes, pointer included.
void PrintTo(const ErrorName& row, std::ostream* os) {
    *os << row.code;
}

class ErrorNameTest : public ::testing::TestWithParam<ErrorName> {};

// The texts of Debian 12's libhackrf 2022.09.1.
TEST_P(ErrorNameTest, IsTheLibrarysText) {
    EXPECT_STREQ(hackrf_error_name(static_cast<hackrf_error>(GetParam().code)), GetParam().text);
}

// HACKRF_ERROR_LIBUSB has no row because its text is not fixed: it follows the last libusb failure
// and is checked in the first test. The -3 row checks the fallback text.
const ErrorName kErrorNames[] = {
    {HACKRF_SUCCESS, "HACKRF_SUCCESS"},
    {HACKRF_TRUE, "HACKRF_TRUE"},
    {HACKRF_ERROR_INVALID_PARAM, "invalid parameter(s)"},
    {HACKRF_ERROR_NOT_FOUND, "HackRF not found"},
    {HACKRF_ERROR_BUSY, "HackRF busy"},
    {HACKRF_ERROR_NO_MEM, "insufficient memory"},
    {HACKRF_ERROR_THREAD, "transfer thread error"},
    {HACKRF_ERROR_STREAMING_THREAD_ERR, "streaming thread encountered an error"},
    {HACKRF_ERROR_STREAMING_STOPPED, "streaming stopped"},
    {HACKRF_ERROR_STREAMING_EXIT_CALLED, "streaming terminated"},
    {HACKRF_ERROR_USB_API_VERSION, "feature not supported by installed firmware"},
    {HACKRF_ERROR_NOT_LAST_DEVICE, "one or more HackRFs still in use"},
    {HACKRF_ERROR_OTHER, "unspecified error"},
    {-3, "unknown error code"},
};

// Test names may not contain a minus sign, so they are built from the row index and not from the
// code.
INSTANTIATE_TEST_SUITE_P(Codes, ErrorNameTest, ::testing::ValuesIn(kErrorNames),
                         [](const auto& row) { return "Code" + std::to_string(row.index); });

class HackrfBoard : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no body runs with a null dev.
    void SetUp() override { ASSERT_EQ(hackrf_open_by_serial(nullptr, &dev), HACKRF_SUCCESS); }
    void TearDown() override { EXPECT_EQ(hackrf_close(dev), HACKRF_SUCCESS); }
    hackrf_device* dev = nullptr;
};

TEST_F(HackrfBoard, GainsOutsideTheirRangeAreRefused) {
    // 40 and 62 are the highest gains accepted. One more is refused with an error rather than
    // lowered to the limit.
    EXPECT_EQ(hackrf_set_lna_gain(dev, 40), HACKRF_SUCCESS);
    EXPECT_EQ(hackrf_set_lna_gain(dev, 41), HACKRF_ERROR_INVALID_PARAM);
    EXPECT_EQ(hackrf_set_vga_gain(dev, 62), HACKRF_SUCCESS);
    EXPECT_EQ(hackrf_set_vga_gain(dev, 63), HACKRF_ERROR_INVALID_PARAM);
    EXPECT_EQ(hackrf_set_amp_enable(dev, 1), HACKRF_SUCCESS);
    EXPECT_EQ(hackrf_set_antenna_enable(dev, 0), HACKRF_SUCCESS);
    EXPECT_EQ(hackrf_set_baseband_filter_bandwidth(dev, 15000000), HACKRF_SUCCESS);
    // The last argument divides the frequency, so 0 would give no sample rate. startSweep passes
    // 1, which gives 20000000 / 1 = 20 MHz.
    EXPECT_EQ(hackrf_set_sample_rate_manual(dev, 20000000, 0), HACKRF_ERROR_INVALID_PARAM);
}

int ignoreTransfer(hackrf_transfer*) {
    return 0;
}

TEST_F(HackrfBoard, StreamingNeedsASweepPlan) {
    // A board that has never streamed answers with this error code, not with 0. Callers therefore
    // have to compare with HACKRF_TRUE instead of testing for nonzero.
    EXPECT_EQ(hackrf_is_streaming(dev), HACKRF_ERROR_STREAMING_THREAD_ERR);
    EXPECT_EQ(hackrf_start_rx_sweep(dev, ignoreTransfer, nullptr), HACKRF_ERROR_INVALID_PARAM);
    // The range is one pair, start then end in MHz, and the count of 1 passed below counts pairs,
    // not array elements.
    const uint16_t falling[] = {2500, 2400};
    EXPECT_EQ(hackrf_init_sweep(dev, falling, 1, BYTES_PER_BLOCK, 20000000, 7500000, INTERLEAVED),
              HACKRF_ERROR_INVALID_PARAM);
    // A refused plan must leave the board without one, so starting fails just as it did before
    // hackrf_init_sweep.
    EXPECT_EQ(hackrf_start_rx_sweep(dev, ignoreTransfer, nullptr), HACKRF_ERROR_INVALID_PARAM);
}

// What the receive callback saw, shared with the streaming thread.
struct Received {
    // Guards the fields below while the stream runs: record() writes them on the streaming thread
    // and waitFor() reads transfers on the test's thread.
    std::mutex lock;
    std::condition_variable arrived;
    std::vector<uint64_t> blockFrequencies;
    // Two entries per transfer, buffer_length and then valid_length. Both are expected to be a
    // full transfer.
    std::vector<int> lengths;
    void* context = nullptr;
    hackrf_device* device = nullptr;
    int stopAfter = -1; // the callback asks for no more after this many transfers
    int transfers = 0;

    // Returns false if count transfers have not arrived within ten seconds, so a silent stream
    // fails the test instead of hanging it. The condition is tested before sleeping, so transfers
    // that came earlier count too.
    bool waitFor(int count) {
        std::unique_lock<std::mutex> guard(lock);
        return arrived.wait_for(guard, std::chrono::seconds(10),
                                [&] { return transfers >= count; });
    }
};

int record(hackrf_transfer* transfer) {
    // rx_ctx is the pointer given to hackrf_start_rx_sweep. It is used on each transfer, so the
    // Received has to outlive the stream.
    auto* received = static_cast<Received*>(transfer->rx_ctx);
    std::lock_guard<std::mutex> guard(received->lock);
    received->context = transfer->rx_ctx;
    received->device = transfer->device;
    received->lengths.push_back(transfer->buffer_length);
    received->lengths.push_back(transfer->valid_length);
    for (int offset = 0; offset < transfer->valid_length; offset += BYTES_PER_BLOCK) {
        const uint8_t* block = transfer->buffer + offset;
        uint64_t hz = 0;
        // The frequency is stored lowest byte first in bytes 2 to 9, so the loop starts at the
        // highest byte and shifts each earlier one in below it.
        for (int i = 7; i >= 0; --i)
            hz = (hz << 8) | block[2 + i];
        // A block without both markers is recorded as 0, which is no frequency of the sweep, so
        // the later comparison fails at that block.
        received->blockFrequencies.push_back(block[0] == 0x7F && block[1] == 0x7F ? hz : 0);
    }
    ++received->transfers;
    received->arrived.notify_all();
    // Returning 1 asks the library to stop. The count is already 1 at the first check, so a
    // stopAfter of -1 never matches. The waiter is notified before this return, so it can wake
    // while the board still counts as streaming.
    return received->transfers == received->stopAfter ? 1 : 0;
}

// A failed ASSERT leaves only this helper, not the calling test. If the stream did not start, the
// caller then fails in waitFor because no transfer arrives.
void startSweep(hackrf_device* dev, Received& received) {
    // 40 MHz in interleaved steps of 20 MHz gives four tunings: 2400, 2405, 2420 and 2425 MHz.
    const uint16_t range[] = {2400, 2440};
    ASSERT_EQ(hackrf_set_sample_rate_manual(dev, 20000000, 1), HACKRF_SUCCESS);
    ASSERT_EQ(hackrf_init_sweep(dev, range, 1, BYTES_PER_BLOCK, 20000000, 7500000, INTERLEAVED),
              HACKRF_SUCCESS);
    ASSERT_EQ(hackrf_start_rx_sweep(dev, record, &received), HACKRF_SUCCESS);
}

TEST(HackrfStreaming, TransfersOfSixteenBlocksUntilTheBoardIsClosed) {
    hackrf_device* dev = nullptr;
    ASSERT_EQ(hackrf_open_by_serial(nullptr, &dev), HACKRF_SUCCESS);
    Received received;
    startSweep(dev, received);
    ASSERT_TRUE(received.waitFor(2));
    EXPECT_EQ(hackrf_is_streaming(dev), HACKRF_TRUE);
    // A second start is refused while the first stream runs.
    EXPECT_EQ(hackrf_start_rx_sweep(dev, record, &received), HACKRF_ERROR_BUSY);
    ASSERT_EQ(hackrf_close(dev), HACKRF_SUCCESS);

    // Once hackrf_close has returned, the callback is not called again.
    std::lock_guard<std::mutex> guard(received.lock);
    const int transfersAtClose = received.transfers;
    EXPECT_EQ(received.context, &received);
    EXPECT_EQ(received.device, dev);
    for (int length : received.lengths)
        EXPECT_EQ(length, 16 * BYTES_PER_BLOCK);
    const std::vector<uint64_t> expected{2400000000, 2405000000, 2420000000, 2425000000};
    ASSERT_EQ(received.blockFrequencies.size(), 16u * static_cast<size_t>(transfersAtClose));
    // Each transfer holds 16 blocks, four whole sweeps of four tunings, so the pattern continues
    // across transfer boundaries and i % 4 picks the tuning.
    for (size_t i = 0; i < received.blockFrequencies.size(); ++i)
        ASSERT_EQ(received.blockFrequencies[i], expected[i % 4]) << "block " << i;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(received.transfers, transfersAtClose);
}

TEST(HackrfStreaming, CallbackThatAsksForNoMoreStopsTheStream) {
    hackrf_device* dev = nullptr;
    ASSERT_EQ(hackrf_open_by_serial(nullptr, &dev), HACKRF_SUCCESS);
    Received received;
    received.stopAfter = 3;
    startSweep(dev, received);
    ASSERT_TRUE(received.waitFor(3));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // waitFor(3) can return before the library has acted on the callback's 1, so the state is
    // polled. The deadline keeps a stream that never stops from hanging the test.
    while (hackrf_is_streaming(dev) == HACKRF_TRUE && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(hackrf_is_streaming(dev), HACKRF_ERROR_STREAMING_STOPPED);
    ASSERT_EQ(hackrf_close(dev), HACKRF_SUCCESS);
    EXPECT_EQ(received.transfers, 3);
}

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // A configuration file named in the developer's environment could change the results, so the
    // variable is removed. The final 1 in the setenv calls replaces values already set.
    unsetenv("VIRTUAL_HACKRF_CONFIG");
    setenv("VIRTUAL_HACKRF_BOARDS", "2", 1);
    setenv("VIRTUAL_HACKRF_SEED", "5", 1);
    setenv("VIRTUAL_HACKRF_NOISE_DBFS", "-50", 1);
    setenv("VIRTUAL_HACKRF_CARRIERS", "2410.5M:-20", 1);
    return RUN_ALL_TESTS();
}
