/*
 * Plays the loader side of a firmware update for a simulated station and a simulated interface.
 * Both wrappers pass 8-byte commands to BootLoaderCore::handle, which acts on the shared
 * BootLoaderState and returns the answer. The station wrapper then decides when poll shows that
 * answer, while the interface wrapper answers a whole block at once and counts down busy replies.
 * The state's mutex is not recursive, so a scope that holds it must end before the core is called.
 */
#include "sim/BootLoaderDevices.h"

#include <cstring>

namespace sim {

namespace {

constexpr uint32_t kAddressMask = 0x5AA5F00Fu;
constexpr Answer kNotErasedAnswer{0xEE, 0x4E, 0x4F, 0x54, 0x45, 0x52, 0x41, 0x53};

bool sameBytes(const uint8_t* a, const StationCommand& b)
{
    return std::memcmp(a, b.data(), b.size()) == 0;
}

} // namespace

// The address comes back XORed with kAddressMask and the data word inverted: address 0x08000000
// with data 0 gives the words 0x52A5F00F and 0xFFFFFFFF.
Answer recordAnswer(const uint8_t* record)
{
    Answer a{};
    putLe32(a.data(), getLe32(record) ^ kAddressMask);
    putLe32(a.data() + 4, ~getLe32(record + 4));
    return a;
}

// Reads 8 bytes. The guard byte must fit the opcode and bytes 4-7 must hold the CRC of the first
// word, so bytes 2-3 are free as long as the CRC covers them.
bool isBootStartCommand(const uint8_t* c)
{
    if (c[0] != NFH_BOOT_START && c[0] != NFH_BOOT_START_2)
        return false;
    const uint8_t guard = c[0] == NFH_BOOT_START_2 ? kBootStart2Guard : kBootStartGuard;
    return c[1] == guard && getLe32(c + 4) == crc32Mpeg2Word(getLe32(c));
}

uint8_t usbBootStartOpcode(int platform)
{
    const bool second = platform == 63 || platform == 64 || platform == 67 || platform == 69;
    return second ? COMM_USB_BOOT_START_2 : COMM_USB_BOOT_START;
}

// ------------------------------------------------------------------------ state

std::map<uint32_t, uint32_t> BootLoaderState::flash() const
{
    std::lock_guard g(mutex_);
    return flash_;
}
bool BootLoaderState::erased() const
{
    std::lock_guard g(mutex_);
    return erased_;
}
int BootLoaderState::entries() const
{
    std::lock_guard g(mutex_);
    return entries_;
}
int BootLoaderState::erases() const
{
    std::lock_guard g(mutex_);
    return erases_;
}
int BootLoaderState::records() const
{
    std::lock_guard g(mutex_);
    return records_;
}
int BootLoaderState::exits() const
{
    std::lock_guard g(mutex_);
    return exits_;
}
int BootLoaderState::blocks() const
{
    std::lock_guard g(mutex_);
    return blocks_;
}
void BootLoaderState::setWrongAnswers(int count, bool sameEachTime)
{
    std::lock_guard g(mutex_);
    // program never decrements a negative count, so it refuses records until the next call here; 0
    // ends the refusals.
    wrongAnswers_ = count;
    sameWrong_ = sameEachTime;
}
void BootLoaderState::setWrongAnswerAt(uint32_t address)
{
    std::lock_guard g(mutex_);
    wrongAddress_ = address;
}
void BootLoaderState::setSlowPolls(int polls)
{
    std::lock_guard g(mutex_);
    slowPolls_ = polls;
}
void BootLoaderState::setSilent(bool silent)
{
    std::lock_guard g(mutex_);
    silent_ = silent;
}
void BootLoaderState::setNotReadyPerBlock(int replies)
{
    std::lock_guard g(mutex_);
    notReadyPerBlock_ = replies;
}
void BootLoaderState::setRefuseEntry(bool refuse)
{
    std::lock_guard g(mutex_);
    refuseEntry_ = refuse;
}

// ------------------------------------------------------------------------ core

BootLoaderCore::BootLoaderCore(int platform, std::shared_ptr<BootLoaderState> state)
    : platform_(platform), state_(std::move(state))
{
    if (!state_)
        state_ = std::make_shared<BootLoaderState>();
}

void BootLoaderCore::enter(bool erased)
{
    std::lock_guard g(state_->mutex_);
    ++state_->entries_;
    // Without erased, the flash and the flag stay as an earlier session on this state left them.
    if (erased) {
        state_->erased_ = true;
        state_->flash_.clear();
    }
}

Answer BootLoaderCore::program(const uint8_t* record)
{
    BootLoaderState& s = *state_;
    std::lock_guard g(s.mutex_);
    ++s.records_;
    // An empty wrongAddress_ equals no address, so nothing is chosen until setWrongAnswerAt is
    // called.
    const bool chosen = s.wrongAddress_ == getLe32(record);
    if (chosen || s.wrongAnswers_ != 0) {
        if (!chosen && s.wrongAnswers_ > 0)
            --s.wrongAnswers_;
        Answer wrong = recordAnswer(record);
        // Bit 7 is in the mask whatever the counter holds, so the XOR cannot leave a right answer.
        // With sameWrong_ the mask is 0x80 each time, otherwise 0x81, 0x82 and so on.
        wrong[7] ^= uint8_t(0x80 | (s.sameWrong_ ? 0 : ++s.wrongCounter_));
        return wrong;
    }
    if (!s.erased_)
        return kNotErasedAnswer;
    s.flash_[getLe32(record)] = getLe32(record + 4);
    return recordAnswer(record);
}

Answer BootLoaderCore::handle(const uint8_t* command, bool& exit)
{
    exit = false;
    if (isBootStartCommand(command))
        return platformIdentityAnswer(platform_);
    if (sameBytes(command, makeFlashEraseCommand())) {
        std::lock_guard g(state_->mutex_);
        ++state_->erases_;
        state_->erased_ = true;
        state_->flash_.clear();
        return kFlashEraseAnswer;
    }
    if (sameBytes(command, makeBootEndCommand())) {
        std::lock_guard g(state_->mutex_);
        ++state_->exits_;
        exit = true;
        return Answer{};
    }
    // Whatever matched no command counts as a record, even bytes that were meant as a command.
    return program(command);
}

// ------------------------------------------------------------------------ station

SimStationBootLoader::SimStationBootLoader(int platform, std::shared_ptr<BootLoaderState> state)
    : core_(platform, std::move(state))
{
}

Answer SimStationBootLoader::enter()
{
    core_.enter(core_.platform() == 63 || core_.platform() == 64);
    shown_ = next_ = platformIdentityAnswer(core_.platform());
    delay_ = 0;
    return shown_;
}

Answer SimStationBootLoader::command(const uint8_t* command, bool& startApplication)
{
    // handle locks the state itself, so the scripted faults are copied out under a separate lock
    // afterwards.
    const Answer a = core_.handle(command, startApplication);
    int slow;
    bool silent;
    {
        BootLoaderState& s = core_.state();
        std::lock_guard g(s.mutex_);
        slow = s.slowPolls_;
        silent = s.silent_;
    }
    // When silent, the command has still taken effect in the core, but poll goes on returning the
    // old shown_.
    if (!silent) {
        next_ = a;
        delay_ = slow;
        if (delay_ == 0)
            shown_ = a;
    }
    return a;
}

Answer SimStationBootLoader::poll(const Answer&)
{
    if (delay_ > 0 && --delay_ == 0)
        shown_ = next_;
    return shown_;
}

// ------------------------------------------------------------------------ interface

SimInterfaceBootLoader::SimInterfaceBootLoader(int platform, std::shared_ptr<BootLoaderState> state)
    : core_(platform, std::move(state))
{
}

bool SimInterfaceBootLoader::enter(uint8_t opcode, const uint8_t*, int length)
{
    {
        BootLoaderState& s = core_.state();
        std::lock_guard g(s.mutex_);
        if (s.refuseEntry_)
            return false;
    }
    if (length != kInfoBytes || opcode != usbBootStartOpcode(core_.platform()))
        return false;
    // The interface's loader erases the application itself on start.
    core_.enter(true);
    busy_ = 0;
    return true;
}

void SimInterfaceBootLoader::block(const uint8_t* data, int length, uint8_t* answers)
{
    BootLoaderState& s = core_.state();
    {
        std::lock_guard g(s.mutex_);
        ++s.blocks_;
        busy_ = s.notReadyPerBlock_;
    }
    // Works in whole 8-byte steps: of 20 bytes the last 4 are not handled and their answer bytes
    // stay untouched. The exit flag is dropped because handle has already counted the boot end.
    for (int i = 0; i + 8 <= length; i += 8) {
        bool exit = false;
        const Answer a = core_.handle(data + i, exit);
        std::memcpy(answers + i, a.data(), a.size());
    }
}

bool SimInterfaceBootLoader::ready()
{
    // With busy_ at 2 the query fails twice, then succeeds until the next block sets it again.
    if (busy_ > 0) {
        --busy_;
        return false;
    }
    return true;
}

void SimInterfaceBootLoader::leave()
{
    BootLoaderState& s = core_.state();
    std::lock_guard g(s.mutex_);
    ++s.exits_;
}

} // namespace sim
