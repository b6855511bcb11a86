// Firmware image files, information files and the platform table.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "config/Manarch.h"
#include "link/Firmwarefiles.h"
#include "sim/BootLoaderImages.h"

namespace fs = std::filesystem;
using namespace firmware;

namespace {

// Each test gets a new fixture object, so address ranges or images changed in the table by one
// test never reach the next.
class FirmwareFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Process id plus test name keeps test processes running at the same time out of each
        // other's files.
        dir = fs::temp_directory_path() /
              ("velkoran-fw-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that crashed may have left a directory of the same name; its files must not be
        // taken for this test's.
        fs::remove_all(dir);
        fs::create_directories(dir);
        // Small flashes keep the images short.
        table.setAddressRange(4, kFlashBase + 0x1000, kFlashBase + 0x1000 + 4 * 9);  // N = 9
        // N is the address span divided by 4, so 4 * 5 bytes give N = 5. Ranges have to be set
        // before imageFor() is called, which builds the image from them.
        table.setAddressRange(1, kFlashBase + 0x1000, kFlashBase + 0x1000 + 4 * 5);  // N = 5
    }
    void TearDown() override
    {
        std::error_code ec;
        // Entries can only be removed while the owner may write to the directory. The error_code
        // overloads keep a failed cleanup from throwing out of TearDown.
        fs::permissions(dir, fs::perms::owner_all, ec);
        fs::remove_all(dir, ec);
    }

    std::string write(const std::string& name, const std::string& text)
    {
        const fs::path p = dir / name;
        // Binary mode keeps \r\n as written. The temporary stream closes at the end of this
        // statement, so the text is on disk before a reader gets the path.
        std::ofstream(p, std::ios::binary) << text;
        return p.string();
    }

    // The image spans the platform's current address range. Different seeds give images of one
    // platform that a test can tell apart.
    sim::TestImage imageFor(int platform, uint32_t seed = 1)
    {
        const PlatformRecord r = table.record(platform);
        return sim::makeTestImage(r.applicationStart, r.lastAddress, seed);
    }

    fs::path dir;
    PlatformTable table;
};

} // namespace

TEST_F(FirmwareFilesTest, SectionNamesSelectTheirPlatform)
{
    struct Case {
        const char* section;
        int platform;
    };
    const Case cases[] = {
        {"FUBLOCK", 4},        // the generic block name loads the same record as QXLUM_V4
        {"QXLUM_V4", 4},
        {"QXLUM_V1", 1},
        {"QXLUM_V18_103", 30}, // after the name without a record, the numbering skips one
        {"VELKO_RAN_190_V1", 69},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.section);
        // The range is shrunk before imageFor() reads it; platforms 30 and 69 still have their
        // full range here.
        table.setAddressRange(c.platform, kFlashBase + 0x8000, kFlashBase + 0x8000 + 4 * 7);
        const sim::TestImage image = imageFor(c.platform);
        const std::string path = write("one.upd", image.sectionText(c.section));
        ASSERT_EQ(readFirmwareFile(table, path), kReadOk);
        ASSERT_NE(table.image(c.platform), nullptr);
        EXPECT_EQ(*table.image(c.platform), image.words);
    }
}

TEST_F(FirmwareFilesTest, EveryFilledPlatformIsNamedBySectionOfItsIdentifier)
{
    int filled = 0;
    for (int p = 0; p < kPlatformCount; ++p) {
        const PlatformRecord r = table.record(p);
        // Index 0 marks an empty slot, so slot 0 itself can never count as filled.
        if (r.platformIndex == 0) {
            EXPECT_EQ(r.platformIdentifier, "NO_PLATFORM") << p;
            continue;
        }
        ++filled;
        EXPECT_EQ(int(r.platformIndex), p);
        EXPECT_EQ(r.flashBase, kFlashBase);
        const int code = manarch::lookupSectionName(r.platformIdentifier);
        // QXLUM_CH48_V28 is a section name no image may carry; QXLUM_V32_ID none at all.
        EXPECT_EQ(platformOfSection(code), p == 53 || p == 70 ? -1 : p) << r.platformIdentifier;
        // The identity answer has to be unique: if two platforms shared one, the lookup would
        // return the same index for both and fail for one of them.
        EXPECT_EQ(table.platformOfIdentity(r.identityAnswer.data()), p);
    }
    EXPECT_EQ(filled, 69);
    EXPECT_EQ(table.record(29).platformIndex, 0u);
    // A fresh table is needed because SetUp shrank platform 1 to N = 5 in the fixture's own.
    EXPECT_EQ(PlatformTable().record(1).recordCount(), 14591u);
    EXPECT_EQ(table.record(300).platformIndex, 0u);
}

TEST_F(FirmwareFilesTest, RefusedSectionsStopTheRead)
{
    const sim::TestImage v1 = imageFor(1);
    const sim::TestImage v4 = imageFor(4);
    // The only section is one an image may not carry: nothing was read, nothing loaded.
    EXPECT_EQ(readFirmwareFile(table, write("a.upd", v1.sectionText("QXLUM_CH48_V28"))), 0);
    EXPECT_EQ(table.image(53), nullptr);
    EXPECT_EQ(readFirmwareFile(table, write("b.upd", v1.sectionText("QXFIXCAN_V5_KEA"))), 0);
    // After a complete section: the code of the number token last read.
    EXPECT_EQ(readFirmwareFile(table, write("c.upd", v1.sectionText("QXLUM_V1") + "{ STANDARTCONF 1 2 }")),
              manarch::kNumber);
    // A result other than kReadOk therefore doesn't mean that the table is empty.
    EXPECT_NE(table.image(1), nullptr) << "the complete section stays loaded";
    EXPECT_EQ(readFirmwareFile(table, write("d.upd", v1.sectionText("QXLUM_V1") + "{ 17 }")),
              manarch::kNumber);
    EXPECT_FALSE(readUpgradeFile(table, write("e.upd", v4.sectionText("QXLUM_V4") + "{ NOT_A_PLATFORM }")));
    EXPECT_NE(table.image(4), nullptr) << "a failed thread read keeps what it read before";
}

TEST_F(FirmwareFilesTest, ChecksumCoversTheFirstNWords)
{
    const uint32_t n = table.record(4).recordCount();
    sim::TestImage image = imageFor(4);
    // Both altered copies still carry the checksum of the unaltered image, so a flipped bit shows
    // whether its word is summed. With N = 9, words[9] may change freely while words[8] may not.
    sim::TestImage outside = image;
    outside.words[n] ^= 0x100;  // word N is not covered
    EXPECT_EQ(readFirmwareFile(table, write("a.upd", outside.sectionText("QXLUM_V4"))), kReadOk);
    EXPECT_EQ(*table.image(4), outside.words);

    sim::TestImage inside = image;
    inside.words[n - 1] ^= 0x100;
    EXPECT_EQ(readFirmwareFile(table, write("b.upd", inside.sectionText("QXLUM_V4"))), kReadBadSection);
    // The image loaded from a.upd is gone too: the failed read leaves neither the old image nor
    // the bad one.
    EXPECT_EQ(table.image(4), nullptr);
    EXPECT_FALSE(readUpgradeFile(table, write("c.upd", inside.sectionText("QXLUM_V4"))));

    // A word that is not a number, or a section that ends early.
    std::string text = image.sectionText("QXLUM_V4");
    std::string bad = text;
    // Replacing zero characters inserts, so "x " lands at the start of the second line, where a
    // number is expected.
    bad.replace(bad.find("\r\n") + 2, 0, "x ");
    EXPECT_EQ(readFirmwareFile(table, write("d.upd", bad)), kReadBadSection);
    EXPECT_EQ(readFirmwareFile(table, write("e.upd", "{ QXLUM_V4 1 2 3 }")), kReadBadSection);
    EXPECT_EQ(table.image(4), nullptr);
}

TEST_F(FirmwareFilesTest, FractionalChecksumOnlyForTheUserPickedFile)
{
    const sim::TestImage image = imageFor(4);
    std::string text = image.sectionText("QXLUM_V4");
    const std::string crc = std::to_string(image.checksum);
    // The search runs from the end because the same digits could also occur earlier among the
    // words. A checksum of 1234 would become 1234.9, which matches only if the fraction is
    // dropped.
    text.replace(text.rfind(crc), crc.size(), crc + ".9");
    const std::string path = write("frac.upd", text);
    EXPECT_EQ(readFirmwareFile(table, path), kReadOk);
    EXPECT_NE(table.image(4), nullptr);
    // Without this the image from the first read would still be in the table, and the last check
    // could not show that the second read loaded nothing.
    table.freeAllImages();
    EXPECT_FALSE(readUpgradeFile(table, path));
    EXPECT_EQ(table.image(4), nullptr);
}

TEST_F(FirmwareFilesTest, ReadersReplaceImagesWithoutFreeingOnesInUse)
{
    const sim::TestImage a = imageFor(1, 1), b = imageFor(4, 2), c = imageFor(1, 3);
    ASSERT_TRUE(readUpgradeFile(table, write("ab.upd", a.sectionText("QXLUM_V1") + b.sectionText("FUBLOCK"))));
    // Holding the pointer keeps the old words alive. A reader has to put a new image in the table,
    // not overwrite the words in place, or the upgrade would change data halfway.
    const ImagePtr held = table.image(1);  // as an upgrade in progress holds it
    ASSERT_TRUE(readUpgradeFile(table, write("c.upd", c.sectionText("QXLUM_V1"))));
    EXPECT_EQ(*held, a.words);
    EXPECT_EQ(*table.image(1), c.words);
    EXPECT_NE(table.image(4), nullptr) << "the thread's reader keeps other platforms";
    // The user's file starts from an empty table.
    EXPECT_EQ(readFirmwareFile(table, write("c2.upd", c.sectionText("QXLUM_V1"))), kReadOk);
    EXPECT_EQ(table.image(4), nullptr);
    EXPECT_EQ(*held, a.words);
    EXPECT_EQ(readFirmwareFile(table, (dir / "missing.upd").string()), kReadNotOpened);
}

TEST_F(FirmwareFilesTest, SpecialFilesAreNotRead)
{
    const std::string fifo = (dir / "pipe.upd").string();
    // Opening a pipe for reading normally blocks until a writer appears, and none does here, so a
    // reader that simply opened it would hang the test.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::filesystem::path folder = dir / "folder.upd";
    std::filesystem::create_directory(folder);
    for (const std::string& p : {fifo, folder.string()}) {
        EXPECT_FALSE(readUpgradeFile(table, p)) << p;
        EXPECT_FALSE(readInfoText(p)) << p;
    }
}

// The fraction is cut toward zero first, then the rest wraps: -2.7 becomes -2 and so 0xFFFFFFFE,
// and 4294967297.7 becomes 1. Casting such a double straight to uint32_t is undefined in C++.
TEST(FirmwareNumbers, RealsBecomeWordsModulo2To32)
{
    struct Case {
        double number;
        uint32_t word;
    };
    const Case cases[] = {
        {12.9, 12}, {-0.5, 0}, {-1.0, 0xFFFFFFFFu}, {-2.7, 0xFFFFFFFEu},
        {4294967295.0, 0xFFFFFFFFu}, {4294967296.0, 0}, {4294967297.7, 1}, {1e300, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(numberToWord(c.number), c.word) << c.number;
}

// Five non-empty lines are needed, the last with or without a line end. Both version parts are
// hexadecimal, the first in the high byte: 8.25 gives 0x825. Text may follow the marker on its
// line, backslashes in the image name become slashes, and the fourth line must be a hexadecimal
// number.
TEST(FirmwareInfoFile, Lines)
{
    struct Case {
        const char* text;
        bool offered;
        uint16_t version;
        const char* image;
    };
    const Case cases[] = {
        {"QXTUNE_UPGRADE_INFO\r\n8.25\r\nfw\\ecu.upd\r\n1A2B\r\nnotes\r\n", true, 0x825, "fw/ecu.upd"},
        {"QXTUNE_UPGRADE_INFO v2\n\n\n5.0\r\n\r\necu.upd\nFF\nx", true, 0x500, "ecu.upd"},
        {"QXTUNE_UPGRADE_INFO\r\n1FF.1FF\r\na\r\n0\r\n.\r\n", true, 0xFFFF, "a"},
        {"QXTUNE_UPGRADE_INFO\r\n0x3.0x0a\r\na\r\n0\r\n.\r\n", true, 0x30A, "a"},
        {"QXTUNE_UPGRADE_INFO\r\n8.25\r\necu.upd\r\n1A2B\r\n", false, 0, ""},  // four lines
        {"QXTUNE_UPGRADE\r\n8.25\r\necu.upd\r\n1\r\nx\r\n", false, 0, ""},
        {"QXTUNE_UPGRADE_INFO\r\n825\r\necu.upd\r\n1\r\nx\r\n", false, 0, ""},
        {"QXTUNE_UPGRADE_INFO\r\n8.\r\necu.upd\r\n1\r\nx\r\n", false, 0, ""},
        {"QXTUNE_UPGRADE_INFO\r\n8.25\r\necu.upd\r\nzz\r\nx\r\n", false, 0, ""},
        {"", false, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto info = parseUpgradeInfo(c.text);
        ASSERT_EQ(info.has_value(), c.offered);
        // A refused text has no value to look into, so version and image of those rows are never
        // compared.
        if (info) {
            EXPECT_EQ(info->version, c.version);
            EXPECT_EQ(info->imageName, c.image);
        }
    }
    // One character over the limit refuses the whole file; the name is not cut short.
    EXPECT_FALSE(parseUpgradeInfo("QXTUNE_UPGRADE_INFO\r\n1.0\r\n" + std::string(kImageNameMax + 1, 'a') +
                                  "\r\n1\r\nx\r\n"));
}

TEST_F(FirmwareFilesTest, InformationFileIsReadReadOnlyAndBounded)
{
    const std::string path = write("VKRAN.txt", "QXTUNE_UPGRADE_INFO\r\n8.25\r\necu.upd\r\n1\r\nx\r\n");
    ::chmod(path.c_str(), 0444);
    const auto text = readInfoText(path);
    // Stops the test here if nothing was read, since the next line dereferences the text.
    ASSERT_TRUE(text);
    EXPECT_EQ(parseUpgradeInfo(*text)->version, 0x825);
    EXPECT_FALSE(readInfoText((dir / "GBOX.txt").string()));

    const std::string big = write("big.txt", std::string(100000, 'x'));
    // A text that is too long is cut, not refused: of 100000 characters, one less than the buffer
    // size remains.
    EXPECT_EQ(readInfoText(big)->size(), kInfoTextBuffer - 1);
    // The separator is added only when the folder doesn't already end in one.
    EXPECT_EQ(joinFirmwarePath("/fw", "a/b.upd"), "/fw/a/b.upd");
    EXPECT_EQ(joinFirmwarePath("/fw/", "b.upd"), "/fw/b.upd");
}
