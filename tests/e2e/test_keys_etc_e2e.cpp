// A refused edit leading to the key prompt, and the throttle module's connection.
#include "E2eFixture.h"
#include "tests/common/SettingsKey.h"

namespace {

using Keys = E2e;
using Throttle = E2e;

// The engine unit stores `key` in its lock record and refuses writes until it is sent.
void lockEngineUnit(sim::Simulator& s, uint16_t key)
{
    storeSettingsKey(s, key);
    s.lock(0, key, 0);
}

// Connects to a locked unit, lets an edit be refused and types a key into the prompt. The right
// key must open the unit for a repeated edit; a number too large for 16 bits must leave it locked.
TEST_F(Keys, ARefusedEditAsksForTheKeyAndTheKeyOpensTheUnit)
{
    struct Case {
        const char* typed;
        bool opens;
    } cases[] = {{"1234", true}, {"70000", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Running the fixture's own pair by hand gives each case a fresh simulator and window. The
        // calls stay balanced, as GoogleTest sets up before the loop and tears down after it.
        TearDown();
        SetUp();
        sim->unplugStation(2);
        lockEngineUnit(*sim, 1234);
        start();
        ASSERT_TRUE(ecuOnLine());
        ASSERT_TRUE(main->Config->HasSettingsKey());
        ASSERT_TRUE(runUntil([&] { return boxes("Ajustes de su Equipo.") == 1; }, 3000));
        run(300);
        // Drops what was sent while connecting, so an access code found later belongs to the
        // refused edit.
        sim->clearCommands(0);
        Configuration form;
        // Takes a refresh request left from connecting, so the one expected below stems from the
        // refusal.
        form.TakeRefreshNeeded();
        answerKeyDialog(c.typed);
        const int16_t edited = int16_t(imageVcnf[5] + 5);
        main->Config->SetVcnf(5, edited);
        ASSERT_TRUE(runUntil([&] { return !commandsWithCode(0, NFH_ACCESS_CODE).empty(); }, 5000));
        EXPECT_TRUE(form.TakeRefreshNeeded()) << "open forms show the image again";
        EXPECT_NE(sim->configuration1(0)[5], edited) << "the locked unit took nothing";
        // The key travels high byte first: 1234 is 0x04D2, sent as 0x04 and 0xD2.
        const StationCommand code = commandsWithCode(0, NFH_ACCESS_CODE).back();
        if (c.opens) {
            EXPECT_EQ(code[1], 0x04);
            EXPECT_EQ(code[2], 0xD2);
            EXPECT_EQ(main->Sessions()->RememberedEcuKey(), 1234);
            // Waits for both sides: the simulated unit has to be open, and the window has to have
            // received a status word with bit 0 clear. The edit is then made again, because the
            // refused one was not kept.
            ASSERT_TRUE(runUntil([&] { return !sim->locked(0) && (main->Sessions()->EcuStatusWord(1) & 1) == 0; }, 3000));
            run(300);
            main->Config->SetVcnf(5, edited);
            EXPECT_TRUE(runUntil([&] { return sim->configuration1(0)[5] == edited; }, 5000));
        } else {
            // Not cut to 16 bits: only the empty code goes out.
            EXPECT_EQ(code[1], 0);
            // Cutting 70000 to 16 bits would give 4464, or 0x1170, and the bytes 0x11 and 0x70
            // would go out as a key nobody typed.
            EXPECT_EQ(code[2], 0);
            EXPECT_EQ(main->Sessions()->RememberedEcuKey(), 0);
            EXPECT_TRUE(sim->locked(0));
            EXPECT_FALSE(ecuPending());
        }
    }
}

// With the same lock in place, firmware 0x120 still has its configuration read, while 0x121
// reports the lock and leaves the defaults in the image.
TEST_F(Throttle, ReadLockAtItsFirmwareGate)
{
    struct Case {
        uint16_t firmware;
        bool readLocked;
    } cases[] = {{0x120, false}, {0x121, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firmware);
        TearDown();
        SetUp();
        sim->setFirmwareVersion(2, c.firmware);
        sim::Bank1 bank = sim->configuration1(2);
        // Moving the word 11 away from its default makes a value read from the module
        // distinguishable from one left at the default.
        bank[3] = int16_t(defaultEcnf[3] + 11);
        sim->setConfiguration1(2, bank);
        sim->lock(2, 999, 3);
        start();
        ASSERT_TRUE(etcOnLine());
        const auto* b = box("Lectura de Configuracion Bloqueada");
        EXPECT_EQ(b != nullptr, c.readLocked);
        if (b) {
            EXPECT_EQ(b->text, "Imposible leer la configuracipn del ETC RAN-180:\nLa misma se encuentra bloqueada para "
                               "su lectura.");
        }
        EXPECT_EQ(imageEcnf[3], c.readLocked ? defaultEcnf[3] : bank[3]);
        // The version word is shown in hexadecimal, high byte before the point: 0x121 becomes
        // 1.21.
        EXPECT_EQ(main->Named<ui::Label>("SP_ETC")->Caption(),
                  "RAN-180 (ETC) V " + QString::asprintf("%x.%2.2x", c.firmware >> 8, c.firmware & 0xFF));
        EXPECT_EQ(main->Handshaking, 0);
    }
}

// A module whose bank is all zeros is reported as unreadable and then receives the defaults.
// Nothing may be pending for the engine unit meanwhile.
TEST_F(Throttle, ABlankThrottleModuleGetsOnlyItsOwnDefaults)
{
    sim->setConfiguration1(2, sim::Bank1{});
    start();
    ASSERT_TRUE(etcOnLine());
    ASSERT_TRUE(ecuOnLine());
    const auto* b = box("Error de Configuracion");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->text, "Imposible leer la configuracipn del ETC.");
    EXPECT_FALSE(ecuPending());
    ASSERT_TRUE(runUntil([&] { return sim->configuration1(2)[0] == defaultEcnf[0] && !etcPending(); }, 8000));
    EXPECT_EQ(sim->configuration1(2)[7], defaultEcnf[7]);
}

TEST_F(Throttle, InterfaceUnpluggedDropsItsChangesAndEmptiesItsPanel)
{
    start();
    ASSERT_TRUE(etcOnLine());
    ASSERT_TRUE(ecuOnLine());
    EXPECT_FALSE(main->Named<ui::Label>("SP_ETC")->Caption().isEmpty());
    // The interface is unplugged straight after this edit, so the change is still waiting when the
    // link drops and must be discarded.
    main->Config->SetEcnf(4, int16_t(imageEcnf[4] + 1));
    sim->unplugInterface();
    ASSERT_TRUE(runUntil([&] { return main->Sessions()->StationLinkState(2) == 0; }, 5000));
    run(200);
    EXPECT_TRUE(main->Named<ui::Label>("SP_ETC")->Caption().isEmpty());
    EXPECT_FALSE(etcPending());
    EXPECT_EQ(status(), "RAN100/150 Desconectado");
}

} // namespace
