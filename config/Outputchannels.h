#pragma once
// The engine unit's 30 output channels: which exist on the device model, which
// function has claimed each one, and the candidate runs the forms offer.
//
// A function claims an output with its kind (1-22, 0 = free); a higher kind may take
// over an output from a lower one.  A setting that names one output stores its index
// plus 1 (0 = none); the ignition and injector runs store key + 1 where the key is a
// start output 0-25 or a predefined list 64-114.

#include <cstdint>
#include <string>
#include <vector>

class Configuration;

constexpr int kOutputChannels = 30;
constexpr int kOutputListMax = 51;
constexpr int kPredefinedOutputLists = 51;
constexpr int kMaxModelWithOutputs = 70;

enum OutputKind : int32_t {
    kOutputFree = 0,
    kOutputAction = 1,
    kOutputStarter = 2,
    kOutputFuelPump = 3,
    kOutputPower = 4,
    kOutputNitro = 5,
    kOutputVvt3 = 6,
    kOutputVvt1 = 7,
    kOutputVvt2 = 8,
    kOutputVvt0 = 9,
    kOutputClutchRelease = 10,
    kOutputBurnout1 = 12,
    kOutputBurnout2 = 13,
    kOutputProtection = 14,
    kOutputFan = 15,
    kOutputTachometer = 16,
    kOutputBoost2 = 17,
    kOutputBoost1 = 18,
    kOutputIac = 19,
    kOutputInjectorsRail2 = 20,
    kOutputInjectorsRail1 = 21,
    kOutputIgnitionCoils = 22,
};

struct TOutputDescriptionAndAvailability {
    std::string shortName;
    std::string description;
    bool available;
    int32_t claimedBy; // output kind, 0 = free
};

extern TOutputDescriptionAndAvailability outputChannels[kOutputChannels];

// Output indices; the first -1 ends the list (a full list of 51 has no end mark).
struct output_list_t {
    int32_t key;
    int32_t outputs[kOutputListMax];
};

extern const output_list_t predefinedOutputSequences[kPredefinedOutputLists];

// A candidate run offered by a form for one function.
struct TOutputSequence {
    int32_t first; // start output, or the predefined key
    int32_t count;
    int32_t outputs[kOutputListMax];
    std::string text; // short names joined by ", "
};

// ---- device models
bool isKnownModelCode(int code);
bool isFourOutputModelCode(int code);
bool isSixOutputModelCode(int code);
bool isIacModelCode(int code);
bool isModelCodeE(int code);
// Whether output `index` exists on `model` (false for a model without outputs).
bool outputAvailabilityByModel(int model, int index);

// ---- availability and claims
void loadOutputAvailability(int model);
bool outputUsableFor(int index, int kind);
bool outputListUsableFor(const output_list_t& list, int kind);
int outputListLength(const output_list_t& list);
bool iacValveOutputsAvailable();
bool iacStepperOutputsAvailable();
int maxInjectorOutputs(int model);
int maxIgnitionOutputs(int model);
int consecutiveAvailableOutputs(int key);
bool outputRangeAllowed(int start, int kind);
output_list_t makeOutputList(int key, int count);
int buildOutputSequences(int count, std::vector<TOutputSequence>& list, int kind, int first, int last);

// ---- the claims of the pass, in the pass's order (each writes through `cfg`)
void claimIgnitionOutputs(Configuration& cfg);
void claimInjectorOutputs1(Configuration& cfg);
void claimInjectorOutputs2(Configuration& cfg);
void claimIacOutputs(Configuration& cfg);
void claimBoostOutputs(Configuration& cfg);
void claimTachometerOutput(Configuration& cfg);
void claimOilSafetyOutput(Configuration& cfg);
void claimTurboSafetyOutput(Configuration& cfg);
void claimLambdaSafetyOutput(Configuration& cfg);
void claimCoolantSafetyOutput(Configuration& cfg);
void claimBurnoutOutputs(Configuration& cfg);
void claimStarterOutput(Configuration& cfg);
void claimFanOutputs(Configuration& cfg);
void claimVvtOutputs(Configuration& cfg);
void claimNitroOutput(Configuration& cfg);
void claimActionOutputs(Configuration& cfg);
void claimPowerOutputs(Configuration& cfg);
