// The interface's datalog ring read through the link.

#include "test_qxcomm_fixture.h"

#include <vector>

namespace {

// Builds a record whose content follows from its number alone, so a test can append record n and
// later rebuild the same bytes to compare. Bytes 2 and 3 hold n, low byte first, and the rest mix
// n with the position: for n = 5, byte 2 is 5 and byte 4 is 5 * 3 + 4 = 19.
sim::DatalogRecord record(int n)
{
    sim::DatalogRecord r{};
    r[0] = 1; // a record type; bytes 2-3 never 0xFFFF here
    r[2] = static_cast<uint8_t>(n);
    r[3] = static_cast<uint8_t>(n >> 8);
    for (int i = 4; i < kDatalogRecordBytes; ++i)
        r[i] = static_cast<uint8_t>(n * 3 + i);
    return r;
}

struct RingStatus {
    int32_t capacity, write, read;
};

} // namespace

// The tests append records on the simulator's side, pump until the link reports them as waiting,
// and then fetch them with ReadRegisters. What the helpers return is the link's view, which trails
// the simulator until the loop has been pumped.
class DatalogTest : public QxcommTest {
protected:
    // The interface is open and polled (after a loss the link state alone still reads 2
    // until the next open attempt).
    bool interfaceUp()
    {
        return pumpUntil([&] {
            return comm->GetThreadState() != EDisconnected && comm->GetLinkState(kStationUsb) == 2 &&
                   comm->GetQxConnectVersion() > 403;
        });
    }
    RingStatus status()
    {
        uint8_t s[kRegisterStatusBytes];
        comm->GetRegisterStatus(s);
        return {int32_t(getLe32(s + kRegisterStatusCapacityOffset)), int32_t(getLe32(s + kRegisterStatusWriteOffset)),
                int32_t(getLe32(s + kRegisterStatusReadOffset))};
    }
    // Records between the read and the write position, allowing for the wrap: with capacity 8,
    // write 3 and read 5, the difference -2 becomes 6. Equal positions count as empty.
    int waiting()
    {
        const RingStatus s = status();
        const int used = s.write - s.read;
        return used < 0 ? used + s.capacity : used;
    }
    // Reads `count` records; checks they are records first .. first + count - 1.
    void expectRecords(const std::vector<uint8_t>& buffer, int first, int count)
    {
        for (int i = 0; i < count; ++i) {
            const auto expected = record(first + i);
            EXPECT_TRUE(std::equal(expected.begin(), expected.end(), buffer.begin() + i * kDatalogRecordBytes))
                << "record " << i;
        }
    }
};

TEST_F(DatalogTest, RingReadWithPlaceholdersAndWrapAround)
{
    // A ring of eight is small enough for five records and then six more to run past its end.
    sim->setDatalogCapacity(8);
    for (int n = 0; n < 5; ++n)
        sim->appendDatalogRecord(record(n));
    ASSERT_TRUE(pumpUntil([&] { return comm->GetLinkState(kStationUsb) == 2 && waiting() == 5; }));
    EXPECT_EQ(status().capacity, 8);

    std::vector<uint8_t> buffer(5 * kDatalogRecordBytes);
    // The read must pass over the three placeholders and still return five real records.
    sim->setDatalogPlaceholderReads(3);
    EXPECT_EQ(comm->ReadRegisters(buffer.data(), 5), 5);
    expectRecords(buffer, 0, 5);

    // Six more: the write position wraps behind the read position.
    for (int n = 5; n < 11; ++n)
        sim->appendDatalogRecord(record(n));
    ASSERT_TRUE(pumpUntil([&] { return waiting() == 6; }));
    EXPECT_LT(status().write, status().read);
    buffer.assign(6 * kDatalogRecordBytes, 0);
    EXPECT_EQ(comm->ReadRegisters(buffer.data(), 6), 6);
    expectRecords(buffer, 5, 6);
    ASSERT_TRUE(pumpUntil([&] { return waiting() == 0; }));

    EXPECT_EQ(comm->ReadRegisters(buffer.data(), 0), 0);
    // Two requests in total, one for each read that asked for records; the placeholder rounds of
    // the first read cost no request of their own.
    EXPECT_EQ(sim->requestCount(COMM_READ_REGISTERS), 2) << "a read of no records sends nothing";
}

TEST_F(DatalogTest, FailureInTheMiddleLeavesTheBufferAlone)
{
    // More records than the 32 asked for below, so a read cannot fail merely for want of data.
    for (int n = 0; n < 40; ++n)
        sim->appendDatalogRecord(record(n));
    ASSERT_TRUE(pumpUntil([&] { return comm->GetLinkState(kStationUsb) == 2 && waiting() == 40; }));
    ASSERT_TRUE(interfaceUp());
    // A record starts with 1, so even one record copied out by a failed read would break the 0xAB
    // fill.
    std::vector<uint8_t> buffer(32 * kDatalogRecordBytes, 0xAB);
    struct Case {
        sim::FaultKind kind;
        int placeholders;
    };
    // The last case injects no fault, and its kind only labels the trace: there the read must give
    // up by itself on endless placeholders.
    for (const Case c : {Case{sim::FaultKind::ShortData, 0}, Case{sim::FaultKind::FailData, 0},
                         Case{sim::FaultKind::EmptyData, 0}, Case{sim::FaultKind::RefuseControl, 0},
                         Case{sim::FaultKind::ShortData, 1000000}}) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        skipAhead(2000); // past the reconnect after the last failure
        ASSERT_TRUE(interfaceUp());
        const int requests = sim->requestCount(COMM_READ_REGISTERS);
        if (c.placeholders)
            sim->setDatalogPlaceholderReads(c.placeholders); // never ends on its own
        else
            sim->injectFault(COMM_READ_REGISTERS, sim::Fault{c.kind, 100, 1});
        const int64_t start = loop.nowMs();
        EXPECT_LE(comm->ReadRegisters(buffer.data(), 32), 0);
        EXPECT_LT(loop.nowMs() - start, 32 + 200 * 10);
        // Exactly one more request: a failed read is not tried again within the same call.
        EXPECT_EQ(sim->requestCount(COMM_READ_REGISTERS), requests + 1);
        EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](uint8_t b) { return b == 0xAB; }));
        sim->setDatalogPlaceholderReads(0);
    }
    // The link comes back and a read works again.
    for (int n = 100; n < 104; ++n)
        sim->appendDatalogRecord(record(n));
    skipAhead(2000);
    ASSERT_TRUE(interfaceUp());
    // At least four, because records from before the failures may still stand ahead of the new
    // ones; those are read off first so that the checked read begins at record 100.
    ASSERT_TRUE(pumpUntil([&] { return waiting() >= 4; }));
    const int skip = waiting() - 4;
    if (skip > 0) {
        ASSERT_EQ(comm->ReadRegisters(buffer.data(), skip), skip);
    }
    EXPECT_EQ(comm->ReadRegisters(buffer.data(), 4), 4);
    expectRecords(buffer, 100, 4);
}

TEST_F(DatalogTest, ReadIsRefusedWhenItCannotRun)
{
    std::vector<uint8_t> buffer(4 * kDatalogRecordBytes);
    // Nothing has pumped the loop yet, so the link has had no chance to open the interface.
    EXPECT_EQ(comm->ReadRegisters(buffer.data(), 4), -1) << "interface not open yet";
    ASSERT_TRUE(pumpUntil([&] { return comm->GetLinkState(kStationUsb) == 2; }));
    EXPECT_EQ(comm->ReadRegisters(buffer.data(), -1), -1);
    // 0x10000 is the first count that does not fit in 16 bits. The buffer holds only four records,
    // so the refusal has to come before anything is stored.
    EXPECT_EQ(comm->ReadRegisters(buffer.data(), 0x10000), -1);

    for (int n = 0; n < 8; ++n)
        sim->appendDatalogRecord(record(n));
    // The link thread is held at the lock until a second read has been tried from inside
    // the first one's wait.
    int nested = 0;
    // Must be taken before the first read starts; otherwise the link thread could answer it before
    // the posted call has run. The posted call runs on this same thread while the first read pumps
    // the loop, so it may release the lock, and only then can the first read finish.
    comm->lock().lock();
    loop.post([&] {
        nested = comm->ReadRegisters(buffer.data(), 4);
        comm->lock().unlock();
    });
    std::vector<uint8_t> first(4 * kDatalogRecordBytes);
    EXPECT_EQ(comm->ReadRegisters(first.data(), 4), 4);
    EXPECT_EQ(nested, -1) << "one read at a time";

    // 403 is the last version without the ring. Both the read and the status must follow the
    // version the link has polled, although the simulator still holds records.
    sim->setInterfaceVersion(403);
    ASSERT_TRUE(pumpUntil([&] { return comm->GetQxConnectVersion() == 403; }));
    EXPECT_EQ(comm->ReadRegisters(buffer.data(), 4), -1);
    EXPECT_EQ(status().capacity, 0) << "no ring status below 404";
}
