#include "shell/simulation/Demonstration.h"

#include <vector>

#include "config/Configuration.h"
#include "config/Outputchannels.h"
#include "config/Settings.h"

namespace {

constexpr int kWheelWord = 11;        // teeth bits 0-6, missing teeth bits 12-13
constexpr unsigned kWheelBits = 0x307F;
constexpr unsigned kWheel60Minus2 = 60 | (2u << 12);
constexpr int kCoilsWord = 10, kCoilRunWord = 20; // run: its first output + 1 in bits 0-7

// The coils on the first run of free outputs the engine set-up offers for them, as
// picking it under "Conexiones a Usar" does.
void chooseCoilOutputs(Configuration& c)
{
    c.RebuildOutputAssignments();
    std::vector<TOutputSequence> runs;
    if (buildOutputSequences(c.GetVcnf(kCoilsWord), runs, kOutputIgnitionCoils, 0, 19) == 0)
        return;
    const unsigned word = uint16_t(c.GetVcnf(kCoilRunWord));
    c.SetVcnf(kCoilRunWord, int16_t((word & 0xFF00) | (unsigned(runs.front().first + 1) & 0xFF)));
    c.RebuildOutputAssignments();
}

// An output a function of `kind` may claim, from the last ones (the ignition and injector
// runs start at the first); -1 for none.  An output already set (`current`, index + 1)
// stays while the function may keep it, so rewriting the file changes nothing.
int outputFor(Configuration& c, int kind, int current)
{
    c.RebuildOutputAssignments();
    if (current != 0 && outputUsableFor(current - 1, kind))
        return current - 1;
    std::vector<TOutputSequence> offered;
    buildOutputSequences(1, offered, kind, 0, 30);
    return offered.empty() ? -1 : offered.back().first;
}

// Valve timing on both cams, closed on the cam angle read on GA1-GA4, from 500 to 6500
// RPM: the cams advance with the speed up to the torque peak and come back above it.
void setUpValveTiming(Configuration& c)
{
    const int kinds[4] = {kOutputVvt0, kOutputVvt1, kOutputVvt2, kOutputVvt3};
    for (int ch = 0; ch < 4; ++ch) {
        vvt_config_t v{};
        c.GetVvtConfig(ch, &v);
        const int output = outputFor(c, kinds[ch], v.output);
        if (output < 0)
            return;
        v.output = uint16_t(output + 1);
        v.mode = uint16_t(ch < 2 ? VVT_MODE_CLOSED_LOOP_INTAKE : VVT_MODE_CLOSED_LOOP_EXHAUST);
        v.pwm = 25;  // an initial 50 %
        v.reserved2 = v.reserved4 = 0;
        v.rpm_min = 5;
        v.rpm_max = 65;
        v.input = uint8_t(ch + 1);
        c.SetVvtConfig(ch, &v);
    }
    c.RebuildOutputAssignments();
    // Half degrees over the RPM axis; nothing from the load.
    const uint8_t intake[16] = {16, 16, 16, 20, 30, 40, 55, 70, 70, 70, 65, 55, 45, 35, 30, 30};
    const uint8_t exhaust[16] = {10, 10, 10, 14, 20, 26, 34, 40, 40, 36, 30, 24, 20, 16, 14, 14};
    for (int i = 0; i < 16; ++i) {
        c.SetMapCell(2, 15, i, intake[i]);
        c.SetMapCell(5, 9, i, exhaust[i]);
    }
}

// Boost control on its pressure output, open loop, from 2000 RPM: under load the manifold
// pressure rises above the atmosphere.
void setUpBoostControl(Configuration& c)
{
    constexpr int kOutputWord = 40, kOutputShift = 10;
    const uint16_t word = uint16_t(c.GetVcnf2(kOutputWord));
    const int output = outputFor(c, kOutputBoost1, word >> kOutputShift);
    if (output < 0)
        return;
    if ((word >> kOutputShift) == 0) {
        // What the boost form writes when an output is first chosen.
        c.SetVcnf2(41, 0);
        c.SetVcnf2(42, 5);
        c.SetVcnf2(43, int16_t(20 + 110 * 256));
        boost_config_t b{};
        Configuration::DefaultBoostControl(&b);
        c.SetBoostControl(&b);
    }
    c.SetVcnf2(kOutputWord, int16_t(100 | (output + 1) << kOutputShift));
    c.RebuildOutputAssignments();
}

} // namespace

void applyDemonstration(Configuration& c)
{
    // Engine unit: a 60 - 2 wheel, one of the twelve the engine set-up lists.
    const unsigned wheel = uint16_t(c.GetVcnf(kWheelWord));
    c.SetVcnf(kWheelWord, int16_t((wheel & ~kWheelBits) | kWheel60Minus2));
    // Closed loop: PID terms, a +/- 15 % correction limit, and where it works: from
    // 1200 RPM and -0.5 bar up to 6500 RPM and 1.0 bar, giving up after 10 s of a lambda
    // error.
    c.SetVcnf(53, 200);
    c.SetVcnf(54, 10);
    c.SetVcnf(55, 50);
    c.SetVcnf(56, 150);
    c.SetVcnf(39, int16_t((12 << 8) | 5));
    c.SetVcnf2(49, int16_t((65 << 8) | 20));
    c.SetVcnf(40, int16_t((uint16_t(c.GetVcnf(40)) & 0xFF00) | 10));
    // Ignition: a coil per cylinder, on outputs of their own.
    chooseCoilOutputs(c);

    // Throttle module: engine temperature and speed from the engine unit over CAN, the
    // start and running rest-position curves and closed-loop idle control in use.
    c.SetEcnf(2, 126);
    c.SetEcnf(11, 127);
    c.SetEcnf(25, 0x0001 | 0x0004 | 0x0008);
    // A calibrated module: its TPS end stops, closed and open on both tracks, in mV.
    c.SetEcnf(7, 500);
    c.SetEcnf(8, 4500);
    c.SetEcnf(9, 4500);
    c.SetEcnf(10, 500);

    // Records sound as a unit keeps them (nitrous without a solenoid, its timers' check
    // byte right): the forms repair a damaged one as they load it, which would be a write.
    nitro_config_t nitro{};
    c.GetNitroConfig(&nitro);
    c.SetNitroConfig(&nitro);

    setUpValveTiming(c);
    setUpBoostControl(c);
}

int rewriteDemonstration(const std::string& path)
{
    Configuration c;
    const int read = readSettingsFileFrom(c, path);
    if (read != kSettingsOk)
        return read;
    applyDemonstration(c);
    return writeSettingsFileTo(c, path, true, true);
}
