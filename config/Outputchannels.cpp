/*
 * Keeps one shared table of outputs and decides which engine function holds each of them.
 * RebuildOutputAssignments settles the device model, reloads the table for it with no claims, then
 * runs the claim functions, which decode output numbers from the configuration, mark claimedBy and
 * can clear a setting whose output is refused. The query functions and buildOutputSequences read
 * the same table, so their answers reflect the model last loaded and the claims made since.
 * Loading must come before claiming, because it wipes the claims.
 */
#include "config/Outputchannels.h"

#include <algorithm>

#include "config/Configuration.h"

// ---- device models

bool isKnownModelCode(int code)
{
    switch (code) {
    case 40: case 41: case 44: case 47: case 48: case 62: case 63: case 64: case 65: case 67: case 69:
        return true;
    default:
        return false;
    }
}

bool isFourOutputModelCode(int code)
{
    switch (code) {
    case 40: case 47: case 62: case 63: case 64:
        return true;
    default:
        return false;
    }
}

bool isSixOutputModelCode(int code) { return code == 41 || code == 48; }

bool isIacModelCode(int code) { return code == 67; }

bool isModelCodeE(int code) { return code == 69; }

namespace {

// Which outputs a unit with four or six outputs per bank has: the first four or six
// of banks 0-7 and 8-15, four of bank 16-23 and every output from 24 up.
bool bankOutputPresent(int index, int perBank)
{
    // Rejects bad indices first, since a negative one would also give a negative remainder below.
    // With four per bank, index 5 is absent and index 10 present; with six, both are present.
    // Index 20 is absent either way, being fifth in its bank.
    if (index < 0 || index >= kOutputChannels)
        return false;
    if (index >= 24)
        return true;
    int inBank = index % 8;
    return index >= 16 ? inBank < 4 : inBank < perBank;
}

// Returns 0 for a model without bank outputs. That includes codes 44, 65 and 69, which
// isKnownModelCode accepts, so a known code does not imply outputs.
int outputsPerBank(int model)
{
    if (isFourOutputModelCode(model))
        return 4;
    if (isSixOutputModelCode(model) || isIacModelCode(model))
        return 6;
    return 0;
}

} // namespace

bool outputAvailabilityByModel(int model, int index)
{
    if (model < 1 || model > kMaxModelWithOutputs)
        return false;
    int perBank = outputsPerBank(model);
    // The perBank test is needed: with 0 per bank, bankOutputPresent would still report outputs
    // 16-19 and 24 up as present.
    return perBank > 0 && bankOutputPresent(index, perBank);
}

// ---- the table of outputs

namespace {
const char* const kDash = "---------------------------";
} // namespace

// The position in this table is the output index used by settings, lists and claims, so rows must
// not be reordered. Short names are no substitute for it: GC8 stands at both 7 and 24. The initial
// flags match a model with six outputs per bank and hold until loadOutputAvailability replaces
// them.
TOutputDescriptionAndAvailability outputChannels[kOutputChannels] = {
    {"GC1", "Salida 1 (GC1, hasta 2 A)", true, 0},
    {"GC2", "Salida 2 (GC2, hasta 2 A)", true, 0},
    {"GC3", "Salida 3 (GC3, hasta 2 A)", true, 0},
    {"GC4", "Salida 4 (GC4, hasta 2 A)", true, 0},
    {"GC5", "Salida 5 (GC5, hasta 2 A)", true, 0},
    {"GC6", "Salida 6 (GC6, hasta 2 A)", true, 0},
    {"GC7", "Salida 7 (GC7, hasta 2 A)", false, 0},
    {"GC8", "Salida 8 (GC8, hasta 2 A)", false, 0},
    {"GB1", "Salida 1 (GB1, hasta 0.4 A)", true, 0},
    {"GB2", "Salida 2 (GB2, hasta 0.4 A)", true, 0},
    {"GB3", "Salida 3 (GB3, hasta 0.4 A)", true, 0},
    {"GB4", "Salida 4 (GB4, hasta 0.4 A)", true, 0},
    {"GB5", "Salida 5 (GB5, hasta 0.4 A)", true, 0},
    {"GB6", "Salida 6 (GB6, hasta 0.4 A)", true, 0},
    {"GB7", "Salida 7 (GB7, hasta 0.4 A)", false, 0},
    {"GB8", "Salida 8 (GB8, hasta 0.4 A)", false, 0},
    {"NC5", "Salida 1 (NC5, Hasta 0,5 A)", true, 0},
    {"NC6", "Salida 2 (NC6, Hasta 0,1 A)", true, 0},
    {"NC7", "Salida 3 (NC7, Hasta 0,1 A)", true, 0},
    {"NA6", "Salida 4 (NA6, Hasta 0,1 A)", true, 0},
    {"---", kDash, false, 0},
    {"---", kDash, false, 0},
    {"---", kDash, false, 0},
    {"---", kDash, false, 0},
    {"GC8", "Salida Activo a 12 V Nro 2, hasta 2 A", true, 0},
    {"NB1", "Salida Activo a 12 V Nro 1, hasta 2 A", true, 0},
    {"P-8 Ac.12V", "Panel: Salida 1 Activo a 12 V", true, 0},
    {"P-6 Ac.12V", "Panel: Salida 2 Activo a 12 V", true, 0},
    {"P-4", "Panel: Salida 1 Activo bajo", true, 0},
    {"P-2", "Panel: Salida 2 Activo bajo", true, 0},
};

namespace {

// Builds one table entry, leaving the unused tail at -1 so that outputListLength finds the end.
constexpr output_list_t L(int key, std::initializer_list<int> outs)
{
    output_list_t l{key, {}};
    // The braces above leave zeros, and 0 is a real output, so the whole array is set to -1 before
    // the outputs are copied in.
    for (int& o : l.outputs)
        o = -1;
    int i = 0;
    for (int o : outs)
        l.outputs[i++] = o;
    return l;
}

} // namespace

// Keys start at 64, clear of the start outputs, so one number can name either kind of run. The
// order inside a list is significant: 95 and 96 hold the same three outputs in different orders.
// The array size must match the number of entries, because a missing one would be filled with
// zeros and read as 51 times output 0.
const output_list_t predefinedOutputSequences[kPredefinedOutputLists] = {
    L(64, {8, 9, 10, 11, 0, 1}),
    L(65, {0, 1, 2, 3, 8, 9}),
    L(66, {8, 9, 10, 11, 0, 1, 2, 3}),
    L(67, {0, 1, 2, 3, 8, 9, 10, 11}),
    L(68, {8, 9, 10, 11, 12, 13, 0, 1}),
    L(69, {0, 1, 2, 3, 4, 5, 8, 9}),
    L(70, {8, 9, 10, 11, 0, 1, 2}),
    L(71, {9, 10, 11, 0, 1, 2, 3}),
    L(72, {8, 9, 10, 11, 12, 13, 4, 5}),
    L(73, {0, 1, 2, 3, 4, 5, 12, 13}),
    L(74, {10, 11, 12, 13, 16, 17, 18, 19}),
    L(75, {2, 3, 4, 5, 16, 17, 18, 19}),
    L(76, {8, 9, 10, 11, 16, 17, 18, 19}),
    L(77, {0, 1, 2, 3, 16, 17, 18, 19}),
    L(78, {8, 9, 10, 11, 0, 1, 16, 17}),
    L(79, {8, 9, 10, 11, 0, 1, 18, 19}),
    L(80, {0, 1, 2, 3, 8, 9, 16, 17}),
    L(81, {0, 1, 2, 3, 8, 9, 18, 19}),
    L(82, {8, 9, 10, 11, 18, 19}),
    L(83, {10, 11, 16, 17, 18, 19}),
    L(84, {10, 11, 12, 13, 18, 19}),
    L(85, {0, 1, 2, 3, 18, 19}),
    L(86, {2, 3, 16, 17, 18, 19}),
    L(87, {2, 3, 4, 5, 18, 19}),
    L(88, {8, 9, 18, 19}),
    L(89, {10, 11, 18, 19}),
    L(90, {12, 13, 18, 19}),
    L(91, {1, 3, 18, 19}),
    L(92, {2, 3, 18, 19}),
    L(93, {4, 5, 18, 19}),
    L(94, {16, 17, 18, 19}),
    L(95, {0, 1, 11}),
    L(96, {11, 0, 1}),
    L(97, {0, 1, 18}),
    L(98, {0, 1, 19}),
    L(99, {12, 13, 0, 1}),
    L(100, {4, 5, 8, 9}),
    L(101, {8, 9, 0, 1}),
    L(102, {12, 13, 4, 5}),
    L(103, {8, 9, 10, 11, 18, 3}),
    L(104, {8, 9, 10, 11, 3, 18}),
    L(105, {0, 1, 3}),
    L(106, {0, 2, 3}),
    L(107, {8, 9, 11}),
    L(108, {8, 10, 11}),
    L(109, {3, 18, 11, 10, 9, 8}),
    L(110, {18, 3, 11, 10, 9, 8}),
    L(111, {8, 9, 10, 0, 1, 2}),
    L(112, {0, 1, 2, 8, 9, 10}),
    L(113, {8, 9, 10, 16, 17, 18}),
    L(114, {0, 1, 2, 16, 17, 18}),
};

namespace {

bool validOutput(int index) { return index >= 0 && index < kOutputChannels; }

const output_list_t* findPredefined(int key)
{
    for (const output_list_t& l : predefinedOutputSequences)
        if (l.key == key)
            return &l;
    return nullptr;
}

// Stricter than claimOne: the output must exist on the model and be free or already held by this
// very kind. An output held by kind 9 is not usable for kind 14, although claimOne would let 14
// take it over.
bool usable(int index, int kind)
{
    if (!validOutput(index))
        return false;
    const TOutputDescriptionAndAvailability& ch = outputChannels[index];
    return ch.available && (ch.claimedBy == 0 || ch.claimedBy == kind);
}

// Indexes the table without a check, so callers pass only validated outputs. {8, 9} gives "GB1,
// GB2", and n = 0 gives an empty text.
std::string joinNames(const int32_t* outputs, int n)
{
    std::string text;
    for (int k = 0; k < n; ++k) {
        if (k)
            text += ", ";
        text += outputChannels[outputs[k]].shortName;
    }
    return text;
}

// n must not exceed kOutputListMax. `first` is stored as given, so it can be a start output or a
// predefined key, while `outputs` always holds the resolved indices followed by -1.
TOutputSequence makeSequence(int first, const int32_t* outputs, int n)
{
    TOutputSequence s{};
    s.first = first;
    s.count = n;
    std::fill(std::begin(s.outputs), std::end(s.outputs), -1);
    std::copy(outputs, outputs + n, s.outputs);
    s.text = joinNames(outputs, n);
    return s;
}

} // namespace

// Also drops every claim, so calling it outside the pass leaves all outputs free until the claims
// run again.
void loadOutputAvailability(int model)
{
    for (int i = 0; i < kOutputChannels; ++i) {
        outputChannels[i].available = outputAvailabilityByModel(model, i);
        outputChannels[i].claimedBy = 0;
    }
}

bool outputUsableFor(int index, int kind) { return usable(index, kind); }

int outputListLength(const output_list_t& list)
{
    int n = 0;
    // The bound is tested before the element, so a full list without an end mark is not read past
    // its end.
    while (n < kOutputListMax && list.outputs[n] != -1)
        ++n;
    return n;
}

bool outputListUsableFor(const output_list_t& list, int kind)
{
    // An empty list counts as usable, as there is nothing to refuse.
    int n = outputListLength(list);
    for (int k = 0; k < n; ++k)
        if (!usable(list.outputs[k], kind))
            return false;
    return true;
}

// Outputs 12 and 13 are also the valve pair in claimIacOutputs; the two places must agree. The
// stepper check below matches its four outputs in the same way.
bool iacValveOutputsAvailable() { return usable(12, kOutputIac) && usable(13, kOutputIac); }

bool iacStepperOutputsAvailable()
{
    return usable(4, kOutputIac) && usable(5, kOutputIac) && usable(12, kOutputIac) && usable(13, kOutputIac);
}

namespace {
// Gives 8 with the present table, and so sets the limit for injectors and ignition on models with
// bank outputs.
int longestPredefinedList()
{
    int n = 0;
    for (const output_list_t& l : predefinedOutputSequences)
        n = std::max(n, outputListLength(l));
    return n;
}

bool modelHasRunOutputs(int model) { return outputsPerBank(model) > 0; }
} // namespace

int maxInjectorOutputs(int model) { return modelHasRunOutputs(model) ? longestPredefinedList() : 0; }

int maxIgnitionOutputs(int model) { return modelHasRunOutputs(model) ? longestPredefinedList() : 0; }

// Longest run that `key` can supply on the loaded model. Claims are ignored here; claimRun checks
// them separately. Keys 24-63, negative keys and unknown predefined keys give 0.
int consecutiveAvailableOutputs(int key)
{
    if (key >= 0 && key < 24) {
        // A run stops at the end of its bank of eight. Key 10 gives 10 / 8 * 8 + 8 = 16, and with
        // six outputs per bank the loop counts 10-13 and returns 4.
        int bankEnd = key / 8 * 8 + 8;
        int n = 0;
        for (int i = key; i < bankEnd && outputChannels[i].available; ++i)
            ++n;
        return n;
    }
    // A predefined list is all or nothing: key 74 contains outputs 12 and 13, so it gives 0 on a
    // model with four per bank, while key 76 gives 8.
    if (const output_list_t* l = key >= 64 ? findPredefined(key) : nullptr) {
        int n = outputListLength(*l);
        for (int k = 0; k < n; ++k)
            if (!validOutput(l->outputs[k]) || !outputChannels[l->outputs[k]].available)
                return 0;
        return n;
    }
    return 0;
}

// Judges only the start output against the kind. The default case sets no bounds, so the index
// range is the caller's job; buildOutputSequences passes starts within the table.
bool outputRangeAllowed(int start, int kind)
{
    switch (kind) {
    case kOutputFuelPump:
    case kOutputPower:
        return start >= 0 && start <= 25;
    case kOutputVvt3:
    case kOutputVvt1:
    case kOutputVvt2:
    case kOutputVvt0:
        return (start >= 0 && start <= 23) || (start >= 26 && start <= 29);
    case kOutputBoost2:
    case kOutputBoost1:
        return (start >= 0 && start <= 23) || (start >= 28 && start <= 29);
    default:
        return start != 24 && start != 25;
    }
}

// Turns a key into concrete outputs; key -1 in the result means that it names nothing. `count`
// applies only to start outputs, as a predefined list comes back whole.
output_list_t makeOutputList(int key, int count)
{
    output_list_t l{};
    std::fill(std::begin(l.outputs), std::end(l.outputs), -1);
    if (key >= 0 && key <= 25) {
        l.key = key;
        int n = std::clamp(count, 0, kOutputListMax);
        // Neither presence nor the table's end is checked here: key 25 with count 6 yields 25-30,
        // and 30 is no output. Callers must validate each index, as claimRun does.
        for (int k = 0; k < n; ++k)
            l.outputs[k] = key + k;
        return l;
    }
    if (const output_list_t* p = findPredefined(key))
        return *p;
    l.key = -1;
    return l;
}

// Lists the runs of `count` outputs that `kind` could use now, plain runs first and then matching
// predefined lists. `first` and `last` bound only the plain runs.
int buildOutputSequences(int count, std::vector<TOutputSequence>& list, int kind, int first, int last)
{
    last = std::min(last, kOutputChannels - 1);
    // Returns before the clear, so a bad count leaves the caller's list as it was. The limit of 8
    // also protects the size of `outs`.
    if (count < 1 || count > 8)
        return 0;
    list.clear();
    for (int i = std::max(first, 0); i <= last; ++i) {
        int32_t outs[8];
        int k = 0;
        for (; k < count; ++k) {
            int o = i + k;
            if (o > last || !usable(o, kind))
                break;
            outs[k] = o;
        }
        // k reaches count only when no output broke the run. With six free outputs per bank and
        // count 4, start 2 gives 2-5, but start 3 fails at 6.
        if (k == count && outputRangeAllowed(i, kind))
            list.push_back(makeSequence(i, outs, count));
    }
    if (kind == kOutputInjectorsRail2 || kind == kOutputInjectorsRail1 || kind == kOutputIgnitionCoils) {
        // Only list lengths equal to `count` match, so count 4 offers key 88 but never a shortened
        // key 64.
        for (const output_list_t& l : predefinedOutputSequences)
            if (outputListLength(l) == count && outputListUsableFor(l, kind))
                list.push_back(makeSequence(l.key, l.outputs, count));
    }
    return static_cast<int>(list.size());
}

// ---- the claim pass

namespace {

// Working on the unsigned value makes right shifts bring in zeros. A word with bit 15 set would
// otherwise shift as a negative number, which matters where the result is not masked, as in
// claimActionOutputs.
uint16_t u16(int16_t v) { return static_cast<uint16_t>(v); }
int16_t s16(unsigned v) { return static_cast<int16_t>(static_cast<uint16_t>(v)); }

// A single output: valid index and not held by a higher kind (for the fuel pump and
// the power output, not held by the same kind either).
bool claimOne(int index, int kind)
{
    if (!validOutput(index))
        return false;
    // Taking over a lower kind's output changes only claimedBy; the setting of the previous holder
    // is not touched here.
    int32_t& by = outputChannels[index].claimedBy;
    bool strict = kind == kOutputFuelPump || kind == kOutputPower;
    if (strict ? by >= kind : by > kind)
        return false;
    by = kind;
    return true;
}

// A run of `count` outputs from `first` (start output or predefined key, -1 none).
// False when the setting must be cleared.
bool claimRun(int first, int count, int kind)
{
    // A start of -1 skips this test and ends at the key check below as success with nothing
    // claimed, so an unset run is not treated as a failure.
    if (first != -1 && consecutiveAvailableOutputs(first) < count)
        return false;
    output_list_t l = makeOutputList(first, count);
    if (l.key == -1)
        return true;
    // The count can be shorter than a predefined list: key 64 with count 4 claims only 8, 9, 10
    // and 11.
    int n = std::clamp(count, 0, kOutputListMax);
    // All outputs are checked before the first is marked, so a refused run leaves no partial
    // claims behind.
    for (int k = 0; k < n; ++k) {
        int o = l.outputs[k];
        if (!validOutput(o) || outputChannels[o].claimedBy > kind)
            return false;
    }
    for (int k = 0; k < n; ++k)
        outputChannels[l.outputs[k]].claimedBy = kind;
    return true;
}

// 5-bit output field in bits 11-15 of a word; cleared when its claim fails.
void claimTopFiveBits(int16_t word, int kind, auto&& clear)
{
    // 0x2855 holds 5 in its top bits, which gives index 4. A field of 0 gives -1 and 31 gives 30;
    // both fail claimOne, and `clear` receives the word with the field zeroed and the low 11 bits
    // kept.
    int index = static_cast<int>((u16(word) >> 11) & 0x1F) - 1;
    if (!claimOne(index, kind))
        clear(s16(u16(word) & 0x07FFu));
}

} // namespace

// Runs first with the highest kind, so in the pass only the model's outputs can make it fail, not
// another claim. Count and start each have a word of their own here, and both are zeroed together.
void claimIgnitionOutputs(Configuration& cfg)
{
    int count = cfg.GetVcnf(10);
    int first = static_cast<int>(u16(cfg.GetVcnf(20)) & 0xFF) - 1;
    if (!claimRun(first, count, kOutputIgnitionCoils)) {
        cfg.SetVcnf(10, 0);
        cfg.SetVcnf(20, 0);
    }
}

// The two rails share words 9 and 19: rail 1 has the low four bits of the count word and the low
// byte of the start word. A failure must therefore keep the other rail's bits.
void claimInjectorOutputs1(Configuration& cfg)
{
    int count = u16(cfg.GetVcnf(9)) & 0x0F;
    int first = static_cast<int>(u16(cfg.GetVcnf(19)) & 0xFF) - 1;
    if (!claimRun(first, count, kOutputInjectorsRail1)) {
        cfg.SetVcnf(9, s16(u16(cfg.GetVcnf(9)) & ~0x000Fu), 0x000F);
        cfg.SetVcnf(19, s16(u16(cfg.GetVcnf(19)) & 0xFF00u), 0x00FF);
    }
}

// Uses the next four bits of word 9 and the high byte of word 19. With words 0x0044 and 0x4109,
// rail 1 takes 8-11; rail 2 asks for key 64, meets output 8 held by kind 21, and is cleared to
// leave 0x0004 and 0x0009.
void claimInjectorOutputs2(Configuration& cfg)
{
    int count = (u16(cfg.GetVcnf(9)) >> 4) & 0x0F;
    int first = static_cast<int>((u16(cfg.GetVcnf(19)) >> 8) & 0xFF) - 1;
    if (!claimRun(first, count, kOutputInjectorsRail2)) {
        cfg.SetVcnf(9, s16(u16(cfg.GetVcnf(9)) & ~0x00F0u), 0x00F0);
        cfg.SetVcnf(19, s16(u16(cfg.GetVcnf(19)) & 0x00FFu), 0xFF00);
    }
}

void claimTachometerOutput(Configuration& cfg)
{
    int index = static_cast<int>(u16(cfg.GetVcnf(79)) & 0xFF) - 1;
    if (!claimOne(index, kOutputTachometer))
        cfg.SetVcnf(79, 0);
}

void claimOilSafetyOutput(Configuration& cfg)
{
    claimTopFiveBits(cfg.GetVcnf(27), kOutputProtection, [&](int16_t w) { cfg.SetVcnf(27, w, 0xF800); });
}

void claimTurboSafetyOutput(Configuration& cfg)
{
    claimTopFiveBits(cfg.GetVcnf(29), kOutputProtection, [&](int16_t w) { cfg.SetVcnf(29, w, 0xF800); });
}

void claimLambdaSafetyOutput(Configuration& cfg)
{
    claimTopFiveBits(cfg.GetVcnf2(23), kOutputProtection, [&](int16_t w) { cfg.SetVcnf2(23, w, 0xF800); });
}

void claimCoolantSafetyOutput(Configuration& cfg)
{
    claimTopFiveBits(cfg.GetVcnf(31), kOutputProtection, [&](int16_t w) { cfg.SetVcnf(31, w, 0xF800); });
}

void claimBurnoutOutputs(Configuration& cfg)
{
    uint16_t w = u16(cfg.GetVcnf2(16));
    uint16_t result = w;
    // Two 6-bit fields read as signed numbers: 32-63 name no output.
    auto field = [&](int shift, int kind) {
        // A field of 40 becomes -24, hence index -25, which claimOne rejects, so the field is
        // zeroed. Plain 6-bit reading would reject it too, but the sign keeps the stored meaning.
        int v = (w >> shift) & 0x3F;
        if (v >= 32)
            v -= 64;
        if (!claimOne(v - 1, kind))
            result = static_cast<uint16_t>(result & ~(0x3Fu << shift));
    };
    field(4, kOutputBurnout1);
    field(10, kOutputBurnout2);
    // Both fields are settled on the local copy first, so the word is written at most once and
    // only if a bit changed.
    if (result != w)
        cfg.SetVcnf2(16, s16(result));
}

void claimFanOutputs(Configuration& cfg)
{
    claimTopFiveBits(cfg.GetVcnf2(62), kOutputFan, [&](int16_t w) { cfg.SetVcnf2(62, w, 0xF800); });
    claimTopFiveBits(cfg.GetVcnf2(63), kOutputFan, [&](int16_t w) { cfg.SetVcnf2(63, w, 0xF800); });
}

void claimActionOutputs(Configuration& cfg)
{
    for (int k = 0; k < 2; ++k) {
        uint16_t w1 = u16(cfg.GetVcnf2(53 + 3 * k));
        // Only type 1 names an output. The target in the upper 12 bits is the index itself,
        // without the plus 1 of other settings: 0x0081 means output 8. Being the lowest kind, an
        // action gets only an output that is free or held by another action, and a refusal leaves
        // its word unchanged.
        if ((w1 & 0x0F) == 1)
            claimOne(w1 >> 4, kOutputAction);
    }
}

// ---- claims on settings records

void claimIacOutputs(Configuration& cfg)
{
    // Depends on deviceModelCode, which RebuildOutputAssignments sets before the claims.
    if (!isIacModelCode(deviceModelCode))
        return;
    iac_config_t iac{};
    cfg.GetIacConfig(&iac);
    static const int stepper[] = {4, 5, 12, 13};
    static const int valve[] = {12, 13};
    const int* outs = iac.mode == IAC_MODE_STEPPER ? stepper : valve;
    // A mode other than stepper or solenoid gives n = 0, so neither loop runs and nothing is
    // claimed.
    int n = iac.mode == IAC_MODE_STEPPER ? 4 : iac.mode == IAC_MODE_SOLENOID ? 2 : 0;
    // Ignition and injectors outrank this kind and have already claimed. One conflict abandons the
    // whole set, with no output marked and the stored mode unchanged.
    for (int k = 0; k < n; ++k)
        if (outputChannels[outs[k]].claimedBy > kOutputIac)
            return;
    for (int k = 0; k < n; ++k)
        outputChannels[outs[k]].claimedBy = kOutputIac;
}

void claimBoostOutputs(Configuration& cfg)
{
    uint16_t w40 = u16(cfg.GetVcnf2(40));
    // The first output sits in the top six bits of the word: 0x2400 gives 9, so index 8. The
    // relief output is kept apart, in the boost record.
    int first = static_cast<int>((w40 >> 10) & 0x3F) - 1;
    if (!validOutput(first))
        return;
    boost_config_t boost{};
    cfg.GetBoostControl(&boost);
    // When the first output is refused, the relief output is cleared with it, so both the register
    // word and the record have to be written.
    if (outputChannels[first].claimedBy > kOutputBoost1) {
        cfg.SetVcnf2(40, s16(w40 & 0x03FFu));
        boost.reliefOutput = 0;
        cfg.SetBoostControl(&boost);
        return;
    }
    outputChannels[first].claimedBy = kOutputBoost1;
    int second = static_cast<int>(boost.reliefOutput) - 1;
    if (validOutput(second)) {
        outputChannels[second].claimedBy = kOutputBoost2;
    } else {
        boost.reliefOutput = 0;
        cfg.SetBoostControl(&boost);
    }
}

void claimStarterOutput(Configuration& cfg)
{
    cranking_config_t cranking{};
    cfg.GetCrankingConfig(&cranking);
    // An unset output returns here, because claimOne would refuse index -1 and cause a needless
    // write of the record.
    if (cranking.crank_output == 0)
        return;
    if (!claimOne(cranking.crank_output - 1, kOutputStarter)) {
        cranking.crank_output = 0;
        cfg.SetCrankingConfig(&cranking);
    }
}

void claimVvtOutputs(Configuration& cfg)
{
    // Ranks do not follow channel numbers. Channel 2 has kind 8 and can take an output that
    // channel 1 has just claimed with kind 7, while channel 3 with kind 6 yields to all the
    // others.
    static const int kinds[4] = {kOutputVvt0, kOutputVvt1, kOutputVvt2, kOutputVvt3};
    for (int channel = 0; channel < 4; ++channel) {
        vvt_config_t vvt{};
        cfg.GetVvtConfig(channel, &vvt);
        if (vvt.output == 0)
            continue;
        // A refused channel goes through ResetVvtConfig instead of having only its output number
        // zeroed.
        if (!claimOne(vvt.output - 1, kinds[channel]))
            cfg.ResetVvtConfig(channel, &vvt);
    }
}

void claimNitroOutput(Configuration& cfg)
{
    nitro_config_t nitro{};
    cfg.GetNitroConfig(&nitro);
    if (nitro.nitro_output == 0)
        return;
    // The VVT claims ran earlier with kinds 6-9, so nitro with kind 5 loses a shared output and
    // its record is saved with no output.
    if (!claimOne(nitro.nitro_output - 1, kOutputNitro)) {
        nitro.nitro_output = 0;
        cfg.SetNitroConfig(&nitro);
    }
}

void claimPowerOutputs(Configuration& cfg)
{
    // Both supplies must sit on outputs 0-25 (the panel's outputs cannot carry them).
    auto claimSupply = [](int index, int kind) { return index <= 25 && claimOne(index, kind); };
    power_outputs_config_t power{};
    cfg.GetPowerOutputs(&power);
    // An unset output arrives as index -1, fails the claim and is stored as 0 again. The same
    // local record serves both checks, so a second write still carries a pump output cleared by
    // the first.
    if (!claimSupply(power.fuelPumpOutput - 1, kOutputFuelPump)) {
        power.fuelPumpOutput = 0;
        cfg.SetPowerOutputs(&power);
    }
    if (!claimSupply(power.injectorCoilPowerOutput - 1, kOutputPower)) {
        power.injectorCoilPowerOutput = 0;
        cfg.SetPowerOutputs(&power);
    }
}

void Configuration::RebuildOutputAssignments()
{
    Configuration& pass = *this;
    // A stored code from 1 to 255 wins. Otherwise a code already in memory is written back to word
    // 34, and if there is none either, 41 is assumed in memory without being stored.
    int16_t model = pass.GetVcnf(34);
    if (model >= 1 && model <= 255)
        deviceModelCode = model;
    else if (deviceModelCode != 0)
        pass.SetVcnf(34, static_cast<int16_t>(deviceModelCode));
    else
        deviceModelCode = 41;
    // Must come after the model is settled and before the first claim: it decides which runs exist
    // and frees outputs held since the previous pass.
    loadOutputAvailability(deviceModelCode);

    // Order matters because a claim sees only what earlier ones marked. Ignition, both injector
    // rails, IAC and boost run in falling rank, so the stronger is in place when the weaker asks;
    // later ones such as the fans can still take over a lower kind's output.
    claimIgnitionOutputs(pass);
    claimInjectorOutputs1(pass);
    claimInjectorOutputs2(pass);
    claimIacOutputs(pass);
    claimBoostOutputs(pass);
    claimTachometerOutput(pass);
    claimOilSafetyOutput(pass);
    claimTurboSafetyOutput(pass);
    claimLambdaSafetyOutput(pass);
    claimCoolantSafetyOutput(pass);
    claimBurnoutOutputs(pass);
    claimStarterOutput(pass);
    claimFanOutputs(pass);
    claimVvtOutputs(pass);
    claimNitroOutput(pass);
    claimActionOutputs(pass);
    claimPowerOutputs(pass);
}
