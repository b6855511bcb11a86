// Closing the main window while it is busy with the device: the close arrives inside
// the waits of a download or an upload, and the program must end without touching a
// link that is gone.
#include <QFile>

#include "E2eFixture.h"
#include "config/Download.h"

namespace {

using Closing = E2e;

struct CloseCase {
    const char* name;
    const char* statusPrefix; // the close comes while the status line shows this
    bool edit;                // edits made on line, so an upload runs
};

class ClosingAt : public E2e, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(ClosingAt, EndsCleanly)
{
    const CloseCase& c = GetParam();
    start();
    if (c.edit) {
        ASSERT_TRUE(ecuOnLine());
        ASSERT_TRUE(runUntil([&] { return status() == "On Line"; }, 5000));
    }
    // From the first moment the status shows the step, the user asks to close on every
    // millisecond until the window goes (a close refused while changes are being sent
    // is asked again).
    bool seen = false;
    bool closed = false;
    onEachMs = [&] {
        if (status().startsWith(QString::fromUtf8(c.statusPrefix)))
            seen = true;
        if (seen && !closed) {
            // The unsaved-changes question, if any, is answered No.
            dialogs->answers.push_back(ui::mrNo);
            closed = main->Close();
        }
    };
    if (c.edit)
        for (int slot : {0, 3, 6})
            for (int cell = 0; cell < 16; ++cell)
                main->Config->SetMapCell(slot, cell, cell, uint8_t(imageMaps[slot][cell * 17] + 1));
    ASSERT_TRUE(runUntil([&] { return closed; }, 20000));
    run(1500);
    EXPECT_TRUE(closed);
    EXPECT_EQ(main->Handshaking, 0);
    EXPECT_EQ(main->LinkState(0), 0) << "the link has ended";
    main.reset();
}

const CloseCase kCloseCases[] = {
    {"Download", "Obteniendo Configuración ECU ", false},
    {"Upload", "No desconectar", true},
};

INSTANTIATE_TEST_SUITE_P(E2e, ClosingAt, ::testing::ValuesIn(kCloseCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Another host holds the engine unit, so the edits made here stay pending.
struct HeldCase {
    const char* name;
    int answer;
    bool closes;
    bool saved;
};

class ClosingWhileHeld : public E2e, public ::testing::WithParamInterface<HeldCase> {};

TEST_P(ClosingWhileHeld, NamesTheChangesThatCouldNotBeSentAndClosesWhenTheUserSays)
{
    const HeldCase& c = GetParam();
    sim->unplugStation(2);
    start();
    ASSERT_TRUE(ecuOnLine());
    ASSERT_TRUE(runUntil([&] { return status() == "On Line"; }, 5000));
    sim->setOtherHost(0, true);
    run(500);
    main->Config->SetVcnf(5, int16_t(imageVcnf[5] + 1));
    ASSERT_TRUE(runUntil([] { return averagePendingPercent() > 0; }, 2000));
    run(1000);
    ASSERT_GT(averagePendingPercent(), 0) << "nothing can go out";

    const QString path = dir.filePath("pendiente.vkran");
    dialogs->shown.clear(); // the warnings after connecting
    dialogs->answer(c.answer);
    if (c.saved)
        dialogs->chooseFile(path);
    EXPECT_EQ(main->Close(), c.closes);
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_TRUE(dialogs->shown[0].text.startsWith("Otro programa tiene el control de RAN200/300 (ECU)"))
        << dialogs->shown[0].text.toStdString();
    EXPECT_EQ(dialogs->shown[0].buttons, ui::mbYes | ui::mbNo | ui::mbCancel);
    EXPECT_EQ(QFile::exists(path), c.saved);
    if (c.saved) {
        const int16_t edited = imageVcnf[5];
        main.reset();
        configurationResetForTests();
        Configuration reader;
        ASSERT_TRUE(reader.LoadSettingsFile(path.toUtf8().constData()));
        EXPECT_EQ(imageVcnf[5], edited);
    }
}

const HeldCase kHeldCases[] = {
    {"SavedFirst", ui::mrYes, true, true},
    {"Discarded", ui::mrNo, true, false},
    {"Kept", ui::mrCancel, false, false},
};

INSTANTIATE_TEST_SUITE_P(E2e, ClosingWhileHeld, ::testing::ValuesIn(kHeldCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

namespace {

// A close can reach the window while the modal firmware dialog runs (the session ends):
// the link and threads end, and the dialog's return turns no timer back on.
TEST_F(Closing, WhileTheFirmwareDialogRunsEndsCleanly)
{
    start();
    ASSERT_TRUE(runUntil([&] { return main->LinkState(0) != 0; }));
    bool closed = false;
    int shown = 0;
    main->ShowFirmwareUpgrade = [&](int, FirmwareOffer*) {
        ++shown;
        closed = main->Close();
        run(300);
    };
    dialogs->chooseFile(dir.filePath("motor.upd"));
    main->SM_UPDATE_QXLUMClick(nullptr);
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(closed);
    EXPECT_TRUE(main->Closed());
    EXPECT_FALSE(main->Timer1.Enabled());
    EXPECT_FALSE(main->Timer2.Enabled());
    EXPECT_EQ(main->LinkState(0), 0) << "the link has ended";
    run(500);
    main.reset();
}

} // namespace
