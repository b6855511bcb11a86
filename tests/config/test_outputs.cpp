#include <cstring>
#include <memory>
#include <vector>

#include "ConfigFixture.h"
#include "OutputsFixture.h"

namespace {

std::vector<int> availableOutputs()
{
    std::vector<int> v;
    for (int i = 0; i < kOutputChannels; ++i)
        if (outputChannels[i].available)
            v.push_back(i);
    return v;
}

} // namespace

TEST_F(OutputsTest, AvailabilityFollowsTheModel)
{
    const std::vector<int> four = {0, 1, 2, 3, 8, 9, 10, 11, 16, 17, 18, 19, 24, 25, 26, 27, 28, 29};
    const std::vector<int> six = {0, 1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13, 16, 17, 18, 19, 24, 25, 26, 27, 28, 29};
    struct Row {
        int model;
        const std::vector<int>* expect;
    } rows[] = {{40, &four}, {47, &four}, {62, &four}, {63, &four}, {64, &four}, {41, &six},
                {48, &six},  {67, &six},  {44, nullptr}, {65, nullptr}, {69, nullptr}, {1, nullptr},
                {70, nullptr}, {71, nullptr}, {255, nullptr}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.model);
        runPass(r.model);
        EXPECT_EQ(deviceModelCode, r.model);
        EXPECT_EQ(availableOutputs(), r.expect ? *r.expect : std::vector<int>{});
    }
}

TEST_F(OutputsTest, ModelWordIsValidatedBeforeClaiming)
{
    // A code 1-255 is taken as it stands.
    runPass(200);
    EXPECT_EQ(deviceModelCode, 200);

    // Otherwise the last valid code goes back into word 34 as a change.
    runPass(48);
    imageVcnf[34] = 0;
    cfg->RebuildOutputAssignments();
    EXPECT_EQ(imageVcnf[34], 48);
    EXPECT_EQ(pendingVcnf[34], 1);

    imageVcnf[34] = -3;
    cfg->RebuildOutputAssignments();
    EXPECT_EQ(imageVcnf[34], 48);

    // With no code known, 41 is used and the word is left as it is.
    imageVcnf[34] = 300;
    deviceModelCode = 0;
    cfg->RebuildOutputAssignments();
    EXPECT_EQ(deviceModelCode, 41);
    EXPECT_EQ(imageVcnf[34], 300);
}

TEST_F(OutputsTest, DefaultImageChangesNothing)
{
    // The defaults name only the two supplies; every other setting is 0 (none), which
    // the pass rewrites as it stands.
    EXPECT_EQ(deviceModelCode, 40);
    EXPECT_EQ(claimedBy(kOutputFuelPump), std::vector<int>{25});
    EXPECT_EQ(claimedBy(kOutputPower), std::vector<int>{24});
    EXPECT_EQ(claimedBy(kOutputFree).size(), kOutputChannels - 2u);
    EXPECT_FALSE(isImageModified());
    EXPECT_FALSE(anyPending(pendingVcnf, kBank1Words));
    EXPECT_FALSE(anyPending(pendingVcnf2, kBank2Words));
    EXPECT_FALSE(anyPending(&pendingMaps[0][0], kEngineMapCount * kMapCells));
}

TEST_F(OutputsTest, IgnitionAndInjectorRuns)
{
    struct Row {
        const char* name;
        int model;
        int16_t w9, w10, w19, w20;
        std::vector<int> ignition, rail1, rail2;
        int16_t expect9, expect10, expect19, expect20;
    } rows[] = {
        {"predefined key 64 shorter than its list, model 40", 40, 0, 4, 0, 65, {8, 9, 10, 11}, {}, {},
         0, 4, 0, 65},
        {"predefined key 64, model 41", 41, 0, 4, 0, 65, {8, 9, 10, 11}, {}, {}, 0, 4, 0, 65},
        {"consecutive run from output 0", 40, 0, 4, 0, 1, {0, 1, 2, 3}, {}, {}, 0, 4, 0, 1},
        {"count larger than the free run is cleared", 40, 0, 4, 0, 3, {}, {}, {}, 0, 0, 0, 0},
        {"run past a bank's end is cleared", 41, 0, 3, 0, 13, {}, {}, {}, 0, 0, 0, 0},
        {"predefined list with a missing output is cleared", 40, 0, 6, 0, 69 + 1, {}, {}, {}, 0, 0, 0, 0},
        {"rail 1 over the coils is cleared, rail 2 stays", 40, 0x22, 2, (9 << 8) | 1, 1, {0, 1}, {}, {8, 9},
         0x20, 2, 9 << 8, 1},
        {"rails side by side", 41, 0x24, 0, (11 << 8) | 1, 0, {}, {0, 1, 2, 3}, {10, 11}, 0x24, 0,
         (11 << 8) | 1, 0},
        {"first byte 0 with a count claims and clears nothing", 40, 0x04, 4, 0, 0, {}, {}, {}, 0x04, 4, 0, 0},
        {"start output beyond the runs is cleared", 40, 0, 2, 0, 30, {}, {}, {}, 0, 0, 0, 0},
        {"huge count is cleared", 40, 0, 1000, 0, 1, {}, {}, {}, 0, 0, 0, 0},
        {"negative count claims nothing", 40, 0, -5, 0, 1, {}, {}, {}, 0, -5, 0, 1},
        {"model without outputs clears the runs", 65, 0x02, 2, 9, 1, {}, {}, {}, 0, 0, 0, 0},
        {"so does the engine model 69", 69, 0x02, 2, 9, 1, {}, {}, {}, 0, 0, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        fresh();
        cfg->SetVcnf(9, r.w9);
        cfg->SetVcnf(10, r.w10);
        cfg->SetVcnf(19, r.w19);
        cfg->SetVcnf(20, r.w20);
        runPass(r.model);
        EXPECT_EQ(claimedBy(kOutputIgnitionCoils), r.ignition);
        EXPECT_EQ(claimedBy(kOutputInjectorsRail1), r.rail1);
        EXPECT_EQ(claimedBy(kOutputInjectorsRail2), r.rail2);
        EXPECT_EQ(imageVcnf[9], r.expect9);
        EXPECT_EQ(imageVcnf[10], r.expect10);
        EXPECT_EQ(imageVcnf[19], r.expect19);
        EXPECT_EQ(imageVcnf[20], r.expect20);
    }
}

TEST_F(OutputsTest, SingleOutputsClaimByIndexAndKind)
{
    // Tachometer on output 3 (kind 16), fans on the tachometer's output and on output 2.
    cfg->SetVcnf(79, static_cast<int16_t>(0x0300 | 4));
    cfg->SetVcnf2(62, static_cast<int16_t>(((3 + 1) << 11) | 0x0123));
    cfg->SetVcnf2(63, static_cast<int16_t>((2 + 1) << 11));
    cfg->SetVcnf(27, static_cast<int16_t>(((16 + 1) << 11) | 0x55)); // oil protection, output 16
    cfg->SetVcnf(29, static_cast<int16_t>((31 << 11) | 0x66));       // output 30 does not exist
    runPass(40);
    EXPECT_EQ(outputChannels[3].claimedBy, kOutputTachometer);
    EXPECT_EQ(imageVcnf[79], 0x0304);
    // The fan on the tachometer's output loses it; its other bits stay.
    EXPECT_EQ(imageVcnf2[62], 0x0123);
    EXPECT_EQ(outputChannels[2].claimedBy, kOutputFan);
    EXPECT_EQ(imageVcnf2[63], (2 + 1) << 11);
    EXPECT_EQ(outputChannels[16].claimedBy, kOutputProtection);
    EXPECT_EQ(imageVcnf[29], 0x66);
}

TEST_F(OutputsTest, ModelWithoutOutputsKeepsSingleOutputs)
{
    cfg->SetVcnf(79, 4);
    cfg->SetVcnf(31, static_cast<int16_t>((5 + 1) << 11));
    runPass(65);
    EXPECT_EQ(availableOutputs(), std::vector<int>{});
    EXPECT_EQ(outputChannels[3].claimedBy, kOutputTachometer);
    EXPECT_EQ(outputChannels[5].claimedBy, kOutputProtection);
    EXPECT_EQ(imageVcnf[79], 4);
}

TEST_F(OutputsTest, TachometerNoneClearsTheWholeWord)
{
    // Pulses choice in the high byte goes back to automatic with no output.
    cfg->SetVcnf(79, 0x0200);
    runPass(40);
    EXPECT_EQ(imageVcnf[79], 0);
}

TEST_F(OutputsTest, BurnoutFieldsAreSigned)
{
    // Output 1 field 2 (output 1), output 2 field 63 (-1 read signed: invalid).
    cfg->SetVcnf2(16, static_cast<int16_t>((63 << 10) | (2 << 4) | 0x5));
    runPass(40);
    EXPECT_EQ(outputChannels[1].claimedBy, kOutputBurnout1);
    EXPECT_EQ(imageVcnf2[16], (2 << 4) | 0x5);

    // An output already held by a higher kind clears only its own field.
    fresh();
    cfg->SetVcnf(79, 2);                                      // tachometer on output 1
    cfg->SetVcnf2(16, static_cast<int16_t>((4 << 10) | (2 << 4)));
    runPass(40);
    EXPECT_EQ(imageVcnf2[16], 4 << 10);
    EXPECT_EQ(outputChannels[3].claimedBy, kOutputBurnout2);
}

TEST_F(OutputsTest, ActionsClaimTheirIndexOnly)
{
    // Action 0 switches output 9 (stored as the index itself), action 1 names 4000.
    cfg->SetVcnf2(53, static_cast<int16_t>((9 << 4) | 1));
    cfg->SetVcnf2(56, static_cast<int16_t>((4000 << 4) | 1));
    runPass(40);
    EXPECT_EQ(claimedBy(kOutputAction), std::vector<int>{9});
    EXPECT_EQ(imageVcnf2[56], static_cast<int16_t>((4000 << 4) | 1));
}

TEST_F(OutputsTest, ClearingIsRefusedWhileEditsAreNotAllowed)
{
    cfg->SetVcnf(10, 4);
    cfg->SetVcnf(20, 3);
    editAllowedStation0 = false;
    editRefusedFlag = false;
    runPass(40);
    EXPECT_EQ(imageVcnf[10], 4);
    EXPECT_TRUE(editRefusedFlag);
}

TEST_F(OutputsTest, BuildOutputSequences)
{
    runPass(40);
    std::vector<TOutputSequence> list;
    ASSERT_EQ(buildOutputSequences(2, list, kOutputTachometer, 16, 23), 3);
    EXPECT_EQ(list[0].first, 16);
    EXPECT_EQ(list[0].text, "NC5, NC6");
    EXPECT_EQ(list[1].text, "NC6, NC7");
    EXPECT_EQ(list[2].text, "NC7, NA6");
    EXPECT_EQ(list[2].outputs[0], 18);
    EXPECT_EQ(list[2].outputs[1], 19);
    EXPECT_EQ(list[2].outputs[2], -1);

    // A count outside 1-8 leaves the list as it was.
    EXPECT_EQ(buildOutputSequences(9, list, kOutputTachometer, 0, 29), 0);
    EXPECT_EQ(list.size(), 3u);
    EXPECT_EQ(buildOutputSequences(0, list, kOutputTachometer, 0, 29), 0);
    EXPECT_EQ(list.size(), 3u);

    // Single outputs: 24 and 25 only for the fuel pump and the power output (the
    // defaults put the power output on 24, so the fuel pump is offered only 25).
    auto starts = [&](int kind) {
        buildOutputSequences(1, list, kind, 0, 40);
        std::vector<int> v;
        for (const TOutputSequence& s : list)
            v.push_back(s.first);
        return v;
    };
    EXPECT_EQ(starts(kOutputFuelPump), (std::vector<int>{0, 1, 2, 3, 8, 9, 10, 11, 16, 17, 18, 19, 25}));
    EXPECT_EQ(starts(kOutputPower), (std::vector<int>{0, 1, 2, 3, 8, 9, 10, 11, 16, 17, 18, 19, 24}));
    EXPECT_EQ(starts(kOutputBoost1), (std::vector<int>{0, 1, 2, 3, 8, 9, 10, 11, 16, 17, 18, 19, 28, 29}));
    EXPECT_EQ(starts(kOutputVvt0), (std::vector<int>{0, 1, 2, 3, 8, 9, 10, 11, 16, 17, 18, 19, 26, 27, 28, 29}));
    EXPECT_EQ(starts(kOutputTachometer), (std::vector<int>{0, 1, 2, 3, 8, 9, 10, 11, 16, 17, 18, 19, 26, 27, 28, 29}));

    // Runs for the coils add the usable predefined lists of that length; an output held
    // by another function drops every candidate that uses it.
    outputChannels[9].claimedBy = kOutputTachometer;
    buildOutputSequences(4, list, kOutputIgnitionCoils, 0, 29);
    std::vector<int> firsts;
    for (const TOutputSequence& s : list)
        firsts.push_back(s.first);
    EXPECT_EQ(firsts, (std::vector<int>{0, 16, 26, 89, 91, 92, 94}));
    EXPECT_EQ(list.back().text, "NC5, NC6, NC7, NA6");
}

TEST_F(OutputsTest, ListHelpers)
{
    runPass(40);
    EXPECT_EQ(maxInjectorOutputs(40), 8);
    EXPECT_EQ(maxIgnitionOutputs(67), 8);
    EXPECT_EQ(maxInjectorOutputs(44), 0);
    struct Row {
        int key, expect;
    } rows[] = {{0, 4}, {2, 2}, {4, 0}, {8, 4}, {11, 1}, {16, 4}, {20, 0}, {23, 0}, {24, 0}, {-1, 0},
                {64, 6}, {66, 8}, {69, 0}, {114, 6}, {115, 0}, {1000, 0}};
    for (const Row& r : rows)
        EXPECT_EQ(consecutiveAvailableOutputs(r.key), r.expect) << r.key;

    output_list_t l = makeOutputList(25, 100);
    EXPECT_EQ(l.key, 25);
    EXPECT_EQ(outputListLength(l), kOutputListMax);
    l = makeOutputList(70, 2);
    EXPECT_EQ(l.key, 70);
    EXPECT_EQ(outputListLength(l), 7);
    EXPECT_EQ(makeOutputList(30, 2).key, -1);

    EXPECT_FALSE(outputUsableFor(30, kOutputFan));
    EXPECT_FALSE(outputUsableFor(-1, kOutputFan));
    EXPECT_FALSE(iacStepperOutputsAvailable()); // outputs 4 and 5 do not exist on model 40
    runPass(67);
    EXPECT_TRUE(iacStepperOutputsAvailable());
    outputChannels[12].claimedBy = kOutputFan;
    EXPECT_FALSE(iacValveOutputsAvailable());
}

// ---- claims on settings records

namespace {

void setBoost(Configuration& c, int output1, int output2)
{
    c.SetVcnf2(40, static_cast<int16_t>((output1 << 10) | 0x155));
    boost_config_t b{};
    c.GetBoostControl(&b);
    b.reliefOutput = static_cast<uint8_t>(output2);
    c.SetBoostControl(&b);
}

int boostOutput2(Configuration& c)
{
    boost_config_t b{};
    c.GetBoostControl(&b);
    return b.reliefOutput;
}

void setStarter(Configuration& c, int output)
{
    cranking_config_t k{};
    c.GetCrankingConfig(&k);
    k.crank_output = static_cast<uint8_t>(output);
    c.SetCrankingConfig(&k);
}

int starterOutput(Configuration& c)
{
    cranking_config_t k{};
    c.GetCrankingConfig(&k);
    return k.crank_output;
}

} // namespace

TEST_F(OutputsTest, BoostCases)
{
    struct Row {
        const char* name;
        int output1, output2; // 1-based as stored
        int16_t expectWord40;
        int expectOutput2;
        std::vector<int> boost1, boost2;
    } rows[] = {
        {"no output 1: output 2 neither claimed nor cleared", 0, 5, 0x155, 5, {}, {}},
        {"output 1 beyond the table: the same", 40, 5, static_cast<int16_t>((40 << 10) | 0x155), 5, {}, {}},
        {"output 1 on the coils clears both", 2, 5, 0x155, 0, {}, {}},
        {"output 2 takes a coil output without clearing", 9, 3, (9 << 10) | 0x155, 3, {8}, {2}},
        {"no output 2 is written back as none", 9, 0, (9 << 10) | 0x155, 0, {8}, {}},
        {"output 2 beyond the table is cleared", 9, 31, (9 << 10) | 0x155, 0, {8}, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        fresh();
        cfg->SetVcnf(10, 4); // coils on outputs 0-3
        cfg->SetVcnf(20, 1);
        setBoost(*cfg, r.output1, r.output2);
        runPass(40);
        EXPECT_EQ(imageVcnf2[40], r.expectWord40);
        EXPECT_EQ(boostOutput2(*cfg), r.expectOutput2);
        EXPECT_EQ(claimedBy(kOutputBoost1), r.boost1);
        EXPECT_EQ(claimedBy(kOutputBoost2), r.boost2);
        EXPECT_EQ(imageVcnf[10], 4);
        EXPECT_EQ(imageVcnf[20], 1);
    }
}

TEST_F(OutputsTest, ClearingARecordThatFailsItsCheckStoresItsDefaults)
{
    cfg->SetVcnf2(40, static_cast<int16_t>(9 << 10));
    imageMaps[slotStorageIndex(2)][11 * 16 + 15] ^= 0xFF; // boost record's check byte
    runPass(40);
    boost_config_t stored{}, defaults{};
    cfg->GetBoostControl(&stored);
    Configuration::DefaultBoostControl(&defaults);
    EXPECT_EQ(std::memcmp(&stored, &defaults, sizeof(stored)), 0);
    EXPECT_EQ(pendingMaps[slotStorageIndex(2)][11 * 16 + 15], 1);
    EXPECT_EQ(claimedBy(kOutputBoost1), std::vector<int>{8});
}

TEST_F(OutputsTest, FanOverStarterTakesItOver)
{
    // Starter (kind 2) and fan 1 (kind 15) on output 8: the fan takes the output and
    // the starter keeps its setting.  A starter on the tachometer's output is cleared.
    setStarter(*cfg, 9);
    cfg->SetVcnf2(62, static_cast<int16_t>(9 << 11));
    runPass(40);
    EXPECT_EQ(outputChannels[8].claimedBy, kOutputFan);
    EXPECT_EQ(starterOutput(*cfg), 9);
    EXPECT_EQ(imageVcnf2[62], 9 << 11);

    cfg->SetVcnf(79, 9);
    runPass(40);
    EXPECT_EQ(outputChannels[8].claimedBy, kOutputTachometer);
    EXPECT_EQ(starterOutput(*cfg), 0);
    EXPECT_EQ(imageVcnf2[62], 0);
}

TEST_F(OutputsTest, VvtNitroAndSupplies)
{
    cfg->SetVcnf(79, 11); // tachometer on output 10
    vvt_config_t v{};
    cfg->GetVvtConfig(0, &v);
    v.output = 9;      // channel 0 on output 8
    v.rpm_min = 33;
    cfg->SetVvtConfig(0, &v);
    cfg->GetVvtConfig(1, &v);
    v.output = 11;     // channel 1 on the tachometer's output
    v.rpm_min = 44;
    cfg->SetVvtConfig(1, &v);
    nitro_config_t n{};
    n.nitro_output = 11;
    n.nitro_rpm_lo = 30;
    cfg->SetNitroConfig(&n);
    power_outputs_config_t p{27, 25, 27, 25}; // both supplies on output 26, which they cannot use
    cfg->SetPowerOutputs(&p);
    runPass(40);

    EXPECT_EQ(outputChannels[8].claimedBy, kOutputVvt0);
    cfg->GetVvtConfig(0, &v);
    EXPECT_EQ(v.rpm_min, 33);
    // The losing channel goes back to its defaults.
    vvt_config_t reset{};
    cfg->GetVvtConfig(1, &v);
    cfg->ResetVvtConfig(3, &reset);
    EXPECT_EQ(v.output, 0);
    EXPECT_EQ(v.rpm_min, reset.rpm_min);
    cfg->GetNitroConfig(&n);
    EXPECT_EQ(n.nitro_output, 0);
    EXPECT_EQ(n.nitro_rpm_lo, 30);
    cfg->GetPowerOutputs(&p);
    EXPECT_EQ(p.fuelPumpOutput, 0);
    EXPECT_EQ(p.injectorCoilPowerOutput, 0);
    EXPECT_EQ(p.fuelPumpTimer, 25);

    // The fuel pump takes the starter's output; the power output then takes the pump's,
    // while a supply on a fan's output is cleared.
    fresh();
    setStarter(*cfg, 1);
    p = {1, 25, 1, 25};
    cfg->SetPowerOutputs(&p);
    runPass(40);
    EXPECT_EQ(outputChannels[0].claimedBy, kOutputPower);
    EXPECT_EQ(starterOutput(*cfg), 1);
    cfg->GetPowerOutputs(&p);
    EXPECT_EQ(p.fuelPumpOutput, 1);
    EXPECT_EQ(p.injectorCoilPowerOutput, 1);

    cfg->SetVcnf2(63, static_cast<int16_t>(1 << 11));
    runPass(40);
    cfg->GetPowerOutputs(&p);
    EXPECT_EQ(p.fuelPumpOutput, 0);
    EXPECT_EQ(p.injectorCoilPowerOutput, 0);
}

TEST_F(OutputsTest, CancelRestoresWhatThePassClearedForTheForm)
{
    // As a form opens: nitro on output 11 (index 10), the image saved, the form's snapshot.
    nitro_config_t n{};
    n.nitro_output = 11;
    n.nitro_rpm_lo = 30;
    cfg->SetNitroConfig(&n);
    runPass(40);
    markImageSaved();
    cfg->TakeSnapshot();
    const int16_t count = imageVcnf[10], start = imageVcnf[20];
    // The user puts the coils on outputs 9-12; the pass the form runs takes output 11
    // from the nitro.
    cfg->SetVcnf(10, 4);
    cfg->SetVcnf(20, 9);
    cfg->RebuildOutputAssignments();
    cfg->GetNitroConfig(&n);
    ASSERT_EQ(n.nitro_output, 0);
    ASSERT_EQ(claimedBy(kOutputIgnitionCoils), (std::vector<int>{8, 9, 10, 11}));

    cfg->RevertChanges();
    cfg->GetNitroConfig(&n);
    EXPECT_EQ(n.nitro_output, 11) << "Cancel undoes the clear of the pass too";
    EXPECT_EQ(imageVcnf[10], count);
    EXPECT_EQ(imageVcnf[20], start);
    EXPECT_FALSE(isImageModified());
}

TEST_F(OutputsTest, IdleAirControlOnlyOnItsModel)
{
    struct Row {
        const char* name;
        int model, mode;
        bool coilsOn12;
        std::vector<int> expect;
    } rows[] = {
        {"stepper", 67, IAC_MODE_STEPPER, false, {4, 5, 12, 13}},
        {"valve", 67, IAC_MODE_SOLENOID, false, {12, 13}},
        {"disabled", 67, IAC_MODE_DISABLED, false, {}},
        {"another model", 41, IAC_MODE_STEPPER, false, {}},
        {"an output held by the coils", 67, IAC_MODE_STEPPER, true, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        fresh();
        iac_config_t iac{};
        cfg->GetIacConfig(&iac);
        iac.mode = static_cast<uint8_t>(r.mode);
        cfg->SetIacConfig(&iac);
        if (r.coilsOn12) {
            cfg->SetVcnf(10, 2);
            cfg->SetVcnf(20, 13);
        }
        runPass(r.model);
        EXPECT_EQ(claimedBy(kOutputIac), r.expect);
        cfg->GetIacConfig(&iac);
        EXPECT_EQ(iac.mode, r.mode); // never cleared
    }
}
