// Live values and interface data as the callers read them.

#include "test_qxcomm_fixture.h"

// Both words are set before the panel is plugged in. Values reach the callers through polling, so
// each is waited for with pumpUntil before it is compared.
TEST_F(QxcommTest, LiveWordsAndTheirRanges)
{
    sim->setSystemVar(kStationEngine, 71, 0xBEEF);
    sim->setSystemVar2(kStationPanel, 5, 0x1234);
    sim->plugStation(kStationPanel);
    ASSERT_TRUE(onLine(kStationPanel));
    ASSERT_TRUE(pumpUntil([&] { return comm->GetSystemVar(71) == 0xBEEF; }));
    ASSERT_TRUE(pumpUntil([&] { return comm->GetPanelSystemVar2(5) == 0x1234; }));
    EXPECT_EQ(comm->GetStationSystemVar(kStationEngine, 71), 0xBEEF);
    // A word nobody set, an index below or past the range, and a station outside those served all
    // have to read as 0.
    EXPECT_EQ(comm->GetSystemVar(72), 0);
    EXPECT_EQ(comm->GetSystemVar(-1), 0);
    EXPECT_EQ(comm->GetSystemVar2(128), 0);
    EXPECT_EQ(comm->GetStationSystemVar(4, 0), 0);
    EXPECT_EQ(comm->GetStationSystemVar2(kStationUsb, 0), 0);
    EXPECT_EQ(comm->GetSystemVar2(kVar2Firmware), sim->systemVar2(kStationEngine, kVar2Firmware));
}

TEST_F(QxcommTest, ExhaustTemperatureAndSupervisionStates)
{
    // Bytes of words 87-90, low byte first: 0, 219, 220, 250, then zeros.
    sim->setSystemVar2(kStationEngine, 87, 219 << 8);
    // Byte 220 goes into the low half of word 88 and 250 into the high half, so both sit at or
    // above the limit that excludes a reading.
    sim->setSystemVar2(kStationEngine, 88, 220 | (250 << 8));
    // Each state takes four bits, lowest first: 0x0321 gives 1, 2, 3 and 0 for indexes 0 to 3.
    sim->setSystemVar2(kStationEngine, kVar2Supervision, 0x0321);
    ASSERT_TRUE(onLine(kStationEngine));
    ASSERT_TRUE(var2Shows(kStationEngine, 88, 220 | (250 << 8)));
    // The largest byte below 220 is 219, and 219 * 5 = 1095. The bytes 220 and 250 must not win.
    EXPECT_EQ(comm->GetMaxExhaustTemp(), 1095);
    EXPECT_EQ(comm->GetSupervisionState(0), 1);
    EXPECT_EQ(comm->GetSupervisionState(1), 2);
    EXPECT_EQ(comm->GetSupervisionState(2), 3);
    EXPECT_EQ(comm->GetSupervisionState(3), 0);

    // 0xFFDC holds the bytes 220 and 255, so with word 88 cleared no usable reading is left.
    sim->setSystemVar2(kStationEngine, 87, 0xFFDC);
    sim->setSystemVar2(kStationEngine, 88, 0);
    ASSERT_TRUE(var2Shows(kStationEngine, 88, 0));
    EXPECT_EQ(comm->GetMaxExhaustTemp(), 0) << "every byte 0 or at least 220";

    sim->unplugStation(kStationEngine);
    // Once the unplugged station shows link state 1, the state that read 2 before must read 0 and
    // not its last value.
    ASSERT_TRUE(pumpUntil([&] { return comm->GetLinkState(kStationEngine) == 1; }));
    EXPECT_EQ(comm->GetSupervisionState(1), 0);
}

TEST_F(QxcommTest, InterfaceInformationAndPlatform)
{
    uint8_t info[kInfoBytes];
    // The 0xEE filling shows that the call overwrites the whole buffer with zeros and does not
    // just leave it alone.
    std::fill(std::begin(info), std::end(info), 0xEE);
    comm->GetQxConnectInfo(info);
    EXPECT_TRUE(std::all_of(std::begin(info), std::end(info), [](uint8_t b) { return b == 0; })) << "no interface";

    sim->setInterfaceSerial(0x11223344);
    // Numbers 70 and 43 come through unchanged, while 71 is reported as 0.
    for (const auto& [platform, expected] : {std::pair{70, 70}, std::pair{71, 0}, std::pair{43, 43}}) {
        sim->setInterfacePlatform(static_cast<uint16_t>(platform));
        // The init capture gives the lambda a plain variable, because C++17 does not let a lambda
        // capture a structured binding.
        ASSERT_TRUE(pumpUntil([&, p = platform] {
            uint8_t i[kInfoBytes];
            comm->GetQxConnectInfo(i);
            return getLe16(i + kInfoPlatformOffset) == p;
        }));
        EXPECT_EQ(comm->GetPlatformNumber(), expected);
    }
    comm->GetQxConnectInfo(info);
    EXPECT_EQ(getLe32(info + kInfoSerialOffset), 0x11223344u);
    // The loop ends on platform 43, so the whole block is compared with the simulator's state at
    // that point.
    EXPECT_TRUE(std::equal(std::begin(info), std::end(info), sim->info().begin()));
}
