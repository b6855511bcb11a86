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

    // Records sound as a unit keeps them (nitrous without a solenoid, its timers' check
    // byte right): the forms repair a damaged one as they load it, which would be a write.
    nitro_config_t nitro{};
    c.GetNitroConfig(&nitro);
    c.SetNitroConfig(&nitro);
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
