// The main window with the link it makes for real hardware (discovery through libusb)
// over an emulated kernel device whose transfers the simulator answers: what a tuner with
// an interface meets, a cable pulled included, and an interface this user may not open.

#include <QCoreApplication>
#include <QDir>

#include "../E2eFixture.h"
#include "tests/common/EmulatedUsbNode.h"
#include "tests/common/TestWatchdog.h"

namespace {

const std::string kAccessDenied = "RAN100/150 sin permiso de acceso";

class UsbWindow : public E2e {
protected:
    void SetUp() override
    {
        E2e::SetUp();
        node = std::make_unique<usbnode::Emulation>(sim);
        if (!usbnode::preloaded())
            GTEST_SKIP() << "not under umockdev-wrapper (ctest runs it so): without it libusb would see "
                            "this machine's own USB devices";
        qunsetenv("VELKORAN_SIMULATE");
        TFMain::LinkFactory = nullptr;  // the window makes the program's own link
    }
    void TearDown() override
    {
        E2e::TearDown();  // the window and its link (and libusb) before the nodes
        node.reset();
    }

    // Every URB crosses to umockdev's thread and back: a download over the node takes some
    // 7000 of them, 16-20 s on a machine loaded ten times over (a whole suite building and
    // running beside it), so the bounds leave room for slower turns.
    bool downloaded(int ms = 90000)
    {
        return runUntil([this] { return main->Sessions()->StationLinkState(0) == 2 && stationImageValid0 && !main->Handshaking; },
                        ms);
    }

    TestWatchdog watchdog{std::chrono::seconds(420)};
    std::unique_ptr<usbnode::Emulation> node;
};

TEST_F(UsbWindow, DownloadsSendsAnEditAndRecoversFromAPulledCableWithTheEditKept)
{
    node->plug();
    start();
    ASSERT_TRUE(downloaded());
    EXPECT_EQ(imageVcnf[6], sim->configuration1(0)[6]);

    const int16_t edited = int16_t(imageVcnf[6] + 3);
    main->Config->SetVcnf(6, edited);
    ASSERT_TRUE(runUntil([&] { return sim->configuration1(0)[6] == edited && !ecuPending(); }, 30000));

    node->pull();
    ASSERT_TRUE(runUntil([this] { return main->Sessions()->StationLinkState(0) == 0 && status() == "RAN100/150 Desconectado"; },
                         30000));
    node->plug();
    ASSERT_TRUE(downloaded());
    EXPECT_EQ(imageVcnf[6], edited);
    EXPECT_EQ(sim->configuration1(0)[6], edited);
    EXPECT_FALSE(ecuPending());
}

struct AccessCase {
    const char* name;
    bool fromBuildFolder;
    const char* advice;
};

class UsbAccess : public UsbWindow, public ::testing::WithParamInterface<AccessCase> {};

TEST_P(UsbAccess, AnInterfaceThisUserMayNotOpenIsToldOnceInTheWindowWithTheAdviceThatFits)
{
    if (GetParam().fromBuildFolder)
        ProgramFolder = QDir::cleanPath(QCoreApplication::applicationDirPath()) + "/";
    usbnode::Layout closed;
    closed.mode = 0;
    node->plug(closed);
    usbnode::WithoutPermissionOverride user;  // before the window starts the link thread
    start();
    ASSERT_TRUE(runUntil([this] { return boxes(main->TitleText) == 1; }, 30000));
    run(3500);  // the link tries the node again each second
    EXPECT_EQ(boxes(main->TitleText), 1);
    EXPECT_EQ(status().toStdString(), kAccessDenied);
    const QString text = box(main->TitleText)->text;
    EXPECT_TRUE(text.startsWith(QString::fromUtf8(
        "La interfaz USB (RAN100/150) está conectada, pero este usuario no tiene permiso para abrirla.\n")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromUtf8(GetParam().advice))) << text.toStdString();

    node->setMode(0660);
    ASSERT_TRUE(downloaded());
    EXPECT_EQ(boxes(main->TitleText), 1);
    // Given access once, a pull later is the plain disconnection.
    node->pull();
    EXPECT_TRUE(runUntil([this] { return main->Sessions()->StationLinkState(0) == 0 && status() == "RAN100/150 Desconectado"; },
                         30000));
}

INSTANTIATE_TEST_SUITE_P(
    HowTheProgramRuns, UsbAccess,
    ::testing::Values(
        AccessCase{"installed", false,
                   "La regla de dispositivo del programa está instalada: da el acceso al usuario de la sesión local "
                   "activa de este equipo. Desde una sesión remota o desde otro puesto no se puede abrir.\nCon su "
                   "sesión activa en este equipo, desconecte la interfaz y vuelva a conectarla."},
        AccessCase{"fromTheBuildFolder", true,
                   "sudo install -m 644 packaging/udev/70-velkoran.rules /etc/udev/rules.d/\n"
                   "sudo udevadm control --reload-rules && sudo udevadm trigger\n"
                   "Luego desconecte la interfaz y vuelva a conectarla."}),
    [](const ::testing::TestParamInfo<AccessCase>& info) { return std::string(info.param.name); });

} // namespace
