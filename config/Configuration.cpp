/*
 * Keeps several edit contexts working over one shared configuration image. A setter drops
 * out-of-range and unchanged values, asks whether the station takes the edit, records who owns the
 * changed bits, then stores the value and queues it through the group's pending flags and
 * countdown. Ownership is two bit masks per unit: what this context touched since its snapshot,
 * and which bits another context in configurationList wrote since. RevertChanges puts back only
 * the touched bits that are not foreign, mends records that two contexts shared, and takes a new
 * snapshot, which also clears the masks. The static defaults operations copy whole groups into the
 * image directly and so add no touched marks.
 */
#include "config/Configuration.h"

#include <algorithm>
#include <iterator>
#include <cstring>
#include <mutex>
#include <type_traits>
#include <vector>

#include "config/Outputchannels.h"
#include "config/Records.h"

void initialiseImageOnce();

namespace {

bool validCell(int row, int col) { return row >= 0 && row < kMapSide && col >= 0 && col < kMapSide; }

// Utf-8 characters (code points) of a string.
size_t utf8Length(const char* s)
{
    // Continuation bytes have the form 10xxxxxx and are skipped, so "é", stored as C3 A9, counts
    // as 1. The string must be null-terminated.
    size_t n = 0;
    for (; *s; ++s)
        if ((static_cast<unsigned char>(*s) & 0xC0) != 0x80)
            ++n;
    return n;
}

// One group of the image as the defaults writers see it.
template <typename T>
void restoreGroup(T* image, const T* defaults, int32_t* pending, int32_t* countdown, int count, int skip = -1)
{
    // Only units that differ are written and queued, so a group already at its defaults leaves its
    // countdown alone. With skip at -1 no index is left out.
    for (int i = 0; i < count; ++i) {
        if (i == skip || image[i] == defaults[i])
            continue;
        image[i] = defaults[i];
        pending[i] = 1;
        *countdown = kCountdownMs;
    }
}

// Sets image and saved copy alike and clears the pending flags and the countdown, so the defaults
// loaded here do not count as edits waiting to be sent.
template <typename T>
void initGroup(T* image, T* saved, const T* defaults, int32_t* pending, int32_t* countdown, int count)
{
    std::copy(defaults, defaults + count, image);
    std::copy(defaults, defaults + count, saved);
    std::fill(pending, pending + count, 0);
    *countdown = 0;
}

} // namespace

Configuration::Configuration()
{
    // The image has to be filled before TakeSnapshot copies it below.
    initialiseImageOnce();
    for (int s = 0; s < kEngineSlots; ++s) {
        // Slots and storage indexes differ: a slot without storage gives a negative index and gets
        // null views, so slotStorageIndex must be checked before a view is used.
        int i = slotStorageIndex(s);
        slotViews[s] = i < 0 ? SlotView{nullptr, nullptr} : SlotView{snapMaps[i], touchedMaps[i]};
    }
    refreshNeeded = true;
    TakeSnapshot();
    // The list holds plain pointers, through which noteWrite reaches the other contexts; this is
    // why a context cannot be copied and must leave the list when destroyed.
    configurationList.push_back(this);
}

Configuration::~Configuration()
{
    // Erasing end() would be undefined, hence the test before the erase.
    auto it = std::find(configurationList.begin(), configurationList.end(), this);
    if (it != configurationList.end())
        configurationList.erase(it);
}

// ---- registers

namespace {
// An index outside the bank reads as 0, which a caller cannot tell from a stored 0.
int16_t bankGet(const int16_t* bank, int count, int index) { return index >= 0 && index < count ? bank[index] : 0; }
} // namespace

int16_t Configuration::GetVcnf(int index) const { return bankGet(imageVcnf, kBank1Words, index); }
int16_t Configuration::GetVcnf2(int index) const { return bankGet(imageVcnf2, kBank2Words, index); }
int16_t Configuration::GetEcnf(int index) const { return bankGet(imageEcnf, kBank1Words, index); }
int16_t Configuration::GetGcnf(int index) const { return bankGet(imageGcnf, kBank1Words, index); }
int16_t Configuration::GetDefaultEcnf(int index) const { return bankGet(defaultEcnf, kBank1Words, index); }
int16_t Configuration::GetDefaultGcnf(int index) const { return bankGet(defaultGcnf, kBank1Words, index); }

// Engine maps take consecutive group numbers from kGroupMaps, so kGroupMaps + 3 gives
// touchedMaps[3]. The group is not range-checked: anything not named in a case is taken as an
// engine map.
int32_t* Configuration::touchedOf(int group)
{
    switch (group) {
    case kGroupVcnf: return touchedVcnf;
    case kGroupVcnf2: return touchedVcnf2;
    case kGroupEcnf: return touchedEcnf;
    case kGroupEcnf2: return touchedEcnf2;
    case kGroupGcnf: return touchedGcnf;
    case kGroupEtcMap: return touchedEtcMap;
    default: return touchedMaps[group - kGroupMaps];
    }
}

// Must map groups exactly as touchedOf does, because the two masks of a unit are always combined.
int32_t* Configuration::foreignOf(int group)
{
    switch (group) {
    case kGroupVcnf: return foreignVcnf;
    case kGroupVcnf2: return foreignVcnf2;
    case kGroupEcnf: return foreignEcnf;
    case kGroupEcnf2: return foreignEcnf2;
    case kGroupGcnf: return foreignGcnf;
    case kGroupEtcMap: return foreignEtcMap;
    default: return foreignMaps[group - kGroupMaps];
    }
}

// A unit this context has not touched gets no foreign mark, so if it writes there later, the bits
// are its own to put back. Bits it never wrote may be marked too; revertGroup masks them out.
void Configuration::markForeign(int group, int index, int32_t bits)
{
    if (touchedOf(group)[index])
        foreignOf(group)[index] |= bits;
}

// Claims the bits for this context and takes them away from every other context that had touched
// the same unit. The index must already be in range.
void Configuration::noteWrite(int group, int index, int32_t bits)
{
    touchedOf(group)[index] |= bits;
    for (Configuration* other : configurationList)
        if (other != this)
            other->markForeign(group, index, bits);
}

void Configuration::registerWrite(int16_t* image, int32_t* pending, int32_t* countdown, int group, int count,
                                  int index, int16_t value, uint16_t fieldBits, int station, bool notify)
{
    // Writing the value already held ends here, before the station check, and leaves no touched
    // mark.
    if (index < 0 || index >= count || image[index] == value)
        return;
    if (!stationTakesEdit(station))
        return;
    // A caller's bits that do not cover the change still own what it changed.
    noteWrite(group, index, fieldBits | (uint16_t(image[index]) ^ uint16_t(value)));
    // Must follow noteWrite, whose changed bits come from comparing the old word with the new:
    // 0x0012 to 0x0015 gives 0x0007, which is added to fieldBits.
    image[index] = value;
    pending[index] = 1;
    *countdown = kCountdownMs;
    updateImageModified();
    if (notify)
        notifyConfigurations();
}

void Configuration::SetVcnf(int index, int16_t value, uint16_t fieldBits)
{
    registerWrite(imageVcnf, pendingVcnf, &countdownVcnf, kGroupVcnf, kBank1Words, index, value, fieldBits, 0, true);
}

void Configuration::SetVcnf2(int index, int16_t value, uint16_t fieldBits)
{
    registerWrite(imageVcnf2, pendingVcnf2, &countdownVcnf2, kGroupVcnf2, kBank2Words, index, value, fieldBits, 0,
                  true);
}

void Configuration::SetEcnf(int index, int16_t value, uint16_t fieldBits)
{
    registerWrite(imageEcnf, pendingEcnf, &countdownEcnf, kGroupEcnf, kBank1Words, index, value, fieldBits, 2, false);
}

// Follows the same steps as registerWrite, but for station 3, with the gearbox countdown length
// and without notifying the other forms.
void Configuration::SetGcnf(int index, int16_t value, uint16_t fieldBits)
{
    if (index < 0 || index >= kBank1Words || imageGcnf[index] == value)
        return;
    if (!stationTakesEdit(3))
        return;
    noteWrite(kGroupGcnf, index, fieldBits | (uint16_t(imageGcnf[index]) ^ uint16_t(value)));
    imageGcnf[index] = value;
    pendingGcnf[index] = 1;
    countdownGcnf = kGbxCountdownMs;
    updateImageModified();
}

// ---- maps

uint8_t Configuration::GetMapCell(int slot, int row, int col) const
{
    // A slot without storage or a cell outside the square reads as 0.
    int i = slotStorageIndex(slot);
    if (i < 0 || !validCell(row, col))
        return 0;
    return imageMaps[i][row * kMapSide + col];
}

void Configuration::mapWrite(int slot, int row, int col, uint8_t value)
{
    int i = slotStorageIndex(slot);
    if (i < 0 || !validCell(row, col))
        return;
    // Cells are stored row by row, so row 1, column 2 is index kMapSide + 2.
    int cell = row * kMapSide + col;
    if (imageMaps[i][cell] == value)
        return;
    if (!stationTakesEdit(0))
        return;
    // A cell is owned as a whole byte, so two contexts writing the same cell always conflict,
    // unlike two fields within one register word.
    noteWrite(kGroupMaps + i, cell, 0xFF);
    imageMaps[i][cell] = value;
    pendingMaps[i][cell] = 1;
    countdownMaps[i] = kCountdownMs;
    updateImageModified();
    // Slot 12's rows hold settings records that many forms show.
    if (slot == 12)
        notifyConfigurations();
}

void Configuration::SetMapCell(int slot, int row, int col, uint8_t value) { mapWrite(slot, row, col, value); }

// Goes through mapWrite, so the cells it changes are touched and a Cancel can undo them;
// RestoreMapDefaults writes the image without such marks.
void Configuration::SetMapToDefaults(int slot)
{
    int i = slotStorageIndex(slot);
    if (i < 0)
        return;
    for (int r = 0; r < kMapSide; ++r)
        for (int c = 0; c < kMapSide; ++c)
            mapWrite(slot, r, c, defaultMaps[i][r * kMapSide + c]);
}

uint8_t Configuration::GetEtcMapCell(int row, int col) const
{
    return validCell(row, col) ? imageEtcMap[row * kMapSide + col] : 0;
}

void Configuration::SetEtcMapCell(int row, int col, uint8_t value)
{
    if (!validCell(row, col))
        return;
    int cell = row * kMapSide + col;
    if (imageEtcMap[cell] == value)
        return;
    if (!stationTakesEdit(2))
        return;
    noteWrite(kGroupEtcMap, cell, 0xFF);
    imageEtcMap[cell] = value;
    pendingEtcMap[cell] = 1;
    countdownEtcMap = kCountdownMs;
    updateImageModified();
}

uint8_t Configuration::GetDefaultEtcMapCell(int row, int col) const
{
    return validCell(row, col) ? defaultEtcMap[row * kMapSide + col] : 0;
}

// ---- snapshot, discard, state

bool Configuration::TouchedSinceSnapshot() const
{
    // The engine map marks lie in one contiguous block, so the two-dimensional array is scanned as
    // one flat run of int32_t.
    auto any = [](const int32_t* p, size_t n) { return std::any_of(p, p + n, [](int32_t v) { return v != 0; }); };
    return any(touchedVcnf, std::size(touchedVcnf)) || any(touchedVcnf2, std::size(touchedVcnf2)) ||
           any(&touchedMaps[0][0], sizeof(touchedMaps) / sizeof(int32_t)) || any(touchedEcnf, std::size(touchedEcnf)) ||
           any(touchedEcnf2, std::size(touchedEcnf2)) || any(touchedEtcMap, std::size(touchedEtcMap)) ||
           any(touchedGcnf, std::size(touchedGcnf));
}

// Starts a new edit period in which nothing is owned. Each group needs its touched marks, foreign
// marks and snapshot renewed together; a stale mark would make a later Cancel act on the wrong
// bits.
void Configuration::TakeSnapshot()
{
    std::memset(touchedVcnf, 0, sizeof(touchedVcnf));
    std::memset(touchedVcnf2, 0, sizeof(touchedVcnf2));
    std::memset(touchedMaps, 0, sizeof(touchedMaps));
    std::memset(touchedEcnf, 0, sizeof(touchedEcnf));
    std::memset(touchedEcnf2, 0, sizeof(touchedEcnf2));
    std::memset(touchedEtcMap, 0, sizeof(touchedEtcMap));
    std::memset(touchedGcnf, 0, sizeof(touchedGcnf));
    std::memset(foreignVcnf, 0, sizeof(foreignVcnf));
    std::memset(foreignVcnf2, 0, sizeof(foreignVcnf2));
    std::memset(foreignMaps, 0, sizeof(foreignMaps));
    std::memset(foreignEcnf, 0, sizeof(foreignEcnf));
    std::memset(foreignEcnf2, 0, sizeof(foreignEcnf2));
    std::memset(foreignEtcMap, 0, sizeof(foreignEtcMap));
    std::memset(foreignGcnf, 0, sizeof(foreignGcnf));
    std::memcpy(snapVcnf, imageVcnf, sizeof(snapVcnf));
    std::memcpy(snapVcnf2, imageVcnf2, sizeof(snapVcnf2));
    std::memcpy(snapMaps, imageMaps, sizeof(snapMaps));
    std::memcpy(snapEcnf, imageEcnf, sizeof(snapEcnf));
    std::memcpy(snapEcnf2, imageEcnf2, sizeof(snapEcnf2));
    std::memcpy(snapEtcMap, imageEtcMap, sizeof(snapEtcMap));
    std::memcpy(snapGcnf, imageGcnf, sizeof(snapGcnf));
}

namespace {
// Puts back, unit by unit, the bits this context wrote and nobody wrote after it;
// returns whether any unit of the group had been written by another context since.
template <typename T>
bool revertGroup(T* image, const T* snapshot, int32_t* touched, int32_t* foreign, int32_t* pending,
                 int32_t* countdown, int count, int countdownMs = kCountdownMs)
{
    using U = std::make_unsigned_t<T>;
    bool met = false;
    for (int i = 0; i < count; ++i) {
        if (!touched[i])
            continue;
        met = met || foreign[i] != 0;
        // Example: snapshot 0x1234, image 0x56AB, touched 0x00FF, foreign 0x000F. Ours is 0x00F0,
        // so the result is 0x560B | 0x0030 = 0x563B: only the middle digit goes back.
        const U ours = U(touched[i] & ~foreign[i]);
        const U now = U(image[i]);
        const T back = T((now & U(~ours)) | (U(snapshot[i]) & ours));
        // A unit already at the right value is not queued for sending again.
        if (back != image[i]) {
            image[i] = back;
            pending[i] = 1;
            *countdown = countdownMs;
        }
    }
    return met;
}

// The units a record's bytes live in, as group and index.
template <typename Visit>
void forEachRecordUnit(const RecordDescriptor& d, Visit visit)
{
    switch (d.storage) {
    case RecordStorage::EngineMap: {
        int i = slotStorageIndex(d.slot);
        if (i < 0)
            return;
        // A record may run past the end of its first row, as the offset simply counts on through
        // the following cells.
        for (int k = 0; k < d.length; ++k)
            visit(true, i, d.firstRow * kMapSide + k);
        return;
    }
    case RecordStorage::EtcMap:
        for (int k = 0; k < d.length; ++k)
            visit(false, -1, d.firstRow * kMapSide + k);
        return;
    case RecordStorage::Registers:
        // The length is in bytes and each register holds two, so a 6-byte record visits words 0 to
        // 2.
        for (int w = 0; w < d.length / 2; ++w)
            visit(false, d.words[w].bank, d.words[w].index);
        return;
    }
}
} // namespace

void Configuration::RevertChanges()
{
    std::lock_guard lock(imageLock);
    // Records this context wrote that another context wrote too: after the fields are
    // put back their check byte is nobody's, so each is written again as a record.
    std::vector<const RecordDescriptor*> shared;
    // Say context A edits one byte of a record, then B another, and both write the check byte. A's
    // Cancel restores its own byte but must leave the check byte, now foreign, which still covers
    // A's edit. Such records are gathered while the marks exist, since TakeSnapshot clears them.
    for (const RecordDescriptor* d : allRecords()) {
        bool touched = false, met = false;
        forEachRecordUnit(*d, [&](bool engineMap, int which, int index) {
            int group = engineMap ? kGroupMaps + which
                        : which < 0 ? kGroupEtcMap
                        : which == 1 ? kGroupVcnf
                                     : kGroupVcnf2;
            touched = touched || touchedOf(group)[index] != 0;
            met = met || foreignOf(group)[index] != 0;
        });
        if (touched && met)
            shared.push_back(d);
    }
    revertGroup(imageVcnf, snapVcnf, touchedVcnf, foreignVcnf, pendingVcnf, &countdownVcnf, kBank1Words);
    revertGroup(imageVcnf2, snapVcnf2, touchedVcnf2, foreignVcnf2, pendingVcnf2, &countdownVcnf2, kBank2Words);
    for (int i = 0; i < kEngineMapCount; ++i)
        revertGroup(imageMaps[i], snapMaps[i], touchedMaps[i], foreignMaps[i], pendingMaps[i], &countdownMaps[i],
                    kMapCells);
    revertGroup(imageEcnf, snapEcnf, touchedEcnf, foreignEcnf, pendingEcnf, &countdownEcnf, kBank1Words);
    revertGroup(imageEcnf2, snapEcnf2, touchedEcnf2, foreignEcnf2, pendingEcnf2, &countdownEcnf2, kBank2Words);
    revertGroup(imageEtcMap, snapEtcMap, touchedEtcMap, foreignEtcMap, pendingEtcMap, &countdownEtcMap, kMapCells);
    // The gearbox words too: Cancel on their form undoes its edits as on every other.
    revertGroup(imageGcnf, snapGcnf, touchedGcnf, foreignGcnf, pendingGcnf, &countdownGcnf, kBank1Words,
                kGbxCountdownMs);
    // A shared record whose check still holds after the fields are put back is left as it is.
    for (const RecordDescriptor* d : shared)
        if (!recordCheckHolds(*this, *d))
            rewriteRecord(*this, *d);
    // What is left belongs to nobody's Cancel; a later one starts from here.
    TakeSnapshot();
    updateImageModified();
}

// Compares values, not just marks: a cell edited and then set back to its snapshot value is
// touched but not changed. It looks at both VCNF banks and the engine maps.
bool Configuration::HasChangedValues() const
{
    for (int i = 0; i < kBank1Words; ++i)
        if (touchedVcnf[i] && imageVcnf[i] != snapVcnf[i])
            return true;
    for (int i = 0; i < kBank2Words; ++i)
        if (touchedVcnf2[i] && imageVcnf2[i] != snapVcnf2[i])
            return true;
    for (int m = 0; m < kEngineMapCount; ++m)
        for (int c = 0; c < kMapCells; ++c)
            if (touchedMaps[m][c] && imageMaps[m][c] != snapMaps[m][c])
                return true;
    return false;
}

// Reading clears the flag, so one request is reported once. A new context starts with it set, so
// its first call returns true.
bool Configuration::TakeRefreshNeeded()
{
    bool was = refreshNeeded;
    refreshNeeded = false;
    return was;
}

// Asks about stations 0 and 2 together: a read in progress on either, or edits not allowed on
// either, refuses. Asking has a side effect, as the refusal is recorded even though the method is
// const.
bool Configuration::EditRefused() const
{
    if (stationBeingRead[0] || stationBeingRead[2]) {
        refuseWhileRead();
        return true;
    }
    if (editAllowedStation0 && editAllowedStation2)
        return false;
    editRefusedFlag = true;
    return true;
}

bool Configuration::IsVcnfTouched(int index) const
{
    return index >= 0 && index < kBank1Words && touchedVcnf[index] != 0;
}

bool Configuration::IsMapCellTouched(int slot, int row, int col) const
{
    if (slotStorageIndex(slot) < 0 || !validCell(row, col))
        return false;
    return slotViews[slot].touched[row * kMapSide + col] != 0;
}

bool Configuration::SetSettingsFilePath(const char* path)
{
    if (!path)
        return false;
    std::lock_guard lock(imageLock);
    // The limit counts characters, not bytes, and a path of exactly the maximum length is
    // accepted. On refusal the previous path stays.
    if (utf8Length(path) > kSettingsPathMaxChars)
        return false;
    settingsFilePath = path;
    return true;
}

// ---- defaults

void Configuration::RestoreMapDefaults(int slot)
{
    int i = slotStorageIndex(slot);
    if (i < 0)
        return;
    restoreGroup(imageMaps[i], defaultMaps[i], pendingMaps[i], &countdownMaps[i], kMapCells);
}

void Configuration::InitMapFromDefaults(int slot)
{
    int i = slotStorageIndex(slot);
    if (i < 0)
        return;
    // Pending flags are cleared for all cells, including those already at their default, so no
    // earlier edit of this map stays queued.
    for (int c = 0; c < kMapCells; ++c) {
        if (imageMaps[i][c] != defaultMaps[i][c]) {
            imageMaps[i][c] = defaultMaps[i][c];
            savedMaps[i][c] = defaultMaps[i][c];
        }
        pendingMaps[i][c] = 0;
    }
    countdownMaps[i] = 0;
}

// Word 34 holds the model code and is left out of the group restore. A known code is written there
// and queued even if unchanged; otherwise a valid engine code already in the word is kept, and
// only an invalid one falls back to the default.
void Configuration::RestoreEcuDefaults(int modelCode)
{
    constexpr int kModelWord = 34;
    bool known = isKnownModelCode(modelCode);
    {
        std::lock_guard lock(imageLock);
        restoreGroup(imageVcnf, defaultVcnf, pendingVcnf, &countdownVcnf, kBank1Words, kModelWord);
        if (known) {
            imageVcnf[kModelWord] = static_cast<int16_t>(modelCode);
            pendingVcnf[kModelWord] = 1;
            countdownVcnf = kCountdownMs;
            deviceModelCode = modelCode;
        } else if (!isEngineModelCode(imageVcnf[kModelWord])) {
            imageVcnf[kModelWord] = defaultVcnf[kModelWord];
            pendingVcnf[kModelWord] = 1;
            countdownVcnf = kCountdownMs;
        }
        restoreGroup(imageVcnf2, defaultVcnf2, pendingVcnf2, &countdownVcnf2, kBank2Words);
        for (int s = 0; s < kEngineSlots; ++s)
            RestoreMapDefaults(s);
        notifyConfigurations();
    }
    if (known) {
        // No form's edit: the restore itself leaves no touched marks either.
        Configuration pass;
        // The claim pass writes through a context, so it gets a temporary one whose touched marks
        // vanish with it.
        pass.RebuildOutputAssignments();
    }
}

void Configuration::RestoreEtcDefaults()
{
    std::lock_guard lock(imageLock);
    // ECNF word 34 keeps its present value.
    restoreGroup(imageEcnf, defaultEcnf, pendingEcnf, &countdownEcnf, kBank1Words, 34);
    restoreGroup(imageEcnf2, defaultEcnf2, pendingEcnf2, &countdownEcnf2, kBank2Words);
    restoreGroup(imageEtcMap, defaultEtcMap, pendingEtcMap, &countdownEtcMap, kMapCells);
    notifyConfigurations();
}

void Configuration::RestoreDefaultsForModel(int modelCode)
{
    RestoreEcuDefaults(modelCode);
    RestoreEtcDefaults();
}

// The engine part keeps the model code where it is valid; the gearbox words are not restored here.
void Configuration::RestoreDefaults()
{
    RestoreEcuDefaultsKeepModel();
    RestoreEtcDefaults();
}

// Unlike the Restore operations, this also resets the saved copies and leaves nothing queued in
// the groups it covers, and it does not notify the forms.
void Configuration::InitImageFromDefaults()
{
    {
        std::lock_guard lock(imageLock);
        initGroup(imageVcnf, savedVcnf, defaultVcnf, pendingVcnf, &countdownVcnf, kBank1Words);
        initGroup(imageVcnf2, savedVcnf2, defaultVcnf2, pendingVcnf2, &countdownVcnf2, kBank2Words);
        for (int s = 0; s < kEngineSlots; ++s)
            InitMapFromDefaults(s);
    }
    std::lock_guard lock(imageLock);
    initGroup(imageEcnf, savedEcnf, defaultEcnf, pendingEcnf, &countdownEcnf, kBank1Words);
    initGroup(imageEcnf2, savedEcnf2, defaultEcnf2, pendingEcnf2, &countdownEcnf2, kBank2Words);
    initGroup(imageEtcMap, savedEtcMap, defaultEtcMap, pendingEtcMap, &countdownEtcMap, kMapCells);
}
