// The main window: its caption, the close question, the deferred warnings, the update
// offer, the timers' guards, its keys, the firmware items and the language switch.
#include <QFile>
#include <QTest>

#include "ShellFixture.h"
#include "config/Configuration.h"
#include "forms/common/Opcionesavanzadas.h"
#include "forms/common/Resources.h"
#include "session/Connection.h"
#include "shell/Umain.h"
#include "shell/UpdateOffer.h"
#include "tests/common/MoWriter.h"

namespace {

// Each test gets a window built on the shell fixture and drives it directly: it clicks items,
// calls the timer handlers or closes it, then reads the scripted dialogs to see what the user was
// shown. The dialogs need their answers queued before the step that opens a box. The window is
// destroyed before the base fixture is torn down, so whatever a test lends it by pointer must be
// detached before the test body ends.
class MainWindow : public ShellFixture {
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        main = std::make_unique<TFMain>();
    }
    void TearDown() override
    {
        main.reset();
        ShellFixture::TearDown();
    }
    // Adds one to the present value instead of writing a fixed number, which might equal what is
    // already stored and so change nothing.
    void modify() { main->Config->SetVcnf(5, int16_t(main->Config->GetVcnf(5) + 1)); }

    std::unique_ptr<TFMain> main;
};

// Copies at most 50 UTF-16 units into a zeroed record. A shorter name is followed by zeros, and an
// empty one leaves the record all zero, which the caption treats as no name.
void setConfigurationName(Configuration* c, const QString& name)
{
    configuration_name_t r{};
    for (int i = 0; i < name.size() && i < 50; ++i)
        r.name[i] = name[i].unicode();
    c->SetConfigurationNameRecord(&r);
}

// The caption is the title, then " - " and a name if there is one, then " *" for unsaved changes.
// The stored name wins over the file name. From a path only the last extension and the folders are
// dropped, so "/home/u/ajustes/motor.v8.vkran" becomes "motor.v8".
TEST_F(MainWindow, CaptionPrefersTheStoredNameThenTheFileName)
{
    const QString title = "Herramienta de Calibración - Velkoran Tunning Tool -  1.4.47.0";
    EXPECT_EQ(main->TitleText, title);
    EXPECT_EQ(main->Caption(), title);
    struct Case {
        const char* configName;
        const char* file;
        bool modified;
        QString caption;
    } cases[] = {
        {"", "", false, title},
        {"", "", true, title + " *"},
        {"", "/home/u/ajustes/motor.v8.vkran", false, title + " - motor.v8"},
        {"Auto de pista", "/home/u/motor.vkran", true, title + " - Auto de pista *"},
    };
    for (const Case& c : cases) {
        // The cases share one window, so name, file and modified state are all set each time;
        // otherwise a value from the case before would show in the caption.
        setConfigurationName(main->Config, c.configName);
        main->SetFileName(c.file);
        main->SetModified(c.modified);
        EXPECT_EQ(main->Caption(), c.caption) << c.file;
    }
}

TEST_F(MainWindow, CreationLeavesTheItemsAsTheProgramShowsThem)
{
    EXPECT_TRUE(main->Named<ui::MenuButton>("MB_ETC")->Visible());
    EXPECT_FALSE(main->Named<ui::MenuButton>("MB_GBOX")->Visible());
    EXPECT_TRUE(main->Named("MSecurity")->Visible());
    EXPECT_TRUE(main->Named("MIngresodeClavedeDesbloqueo")->Visible());
    // Visible but disabled: the user can see the unlock item before it can be used.
    EXPECT_FALSE(main->Named("MIngresodeClavedeDesbloqueo")->Enabled());
    EXPECT_FALSE(main->Named("SMLanguage")->Visible());
    EXPECT_FALSE(main->Named("SM_UPDATE_GBX")->Visible());
    EXPECT_TRUE(main->Named("SM_UPDATE_QXLUM")->Enabled());
    EXPECT_FALSE(main->Named("AjusteporPresets1")->Visible());
    EXPECT_TRUE(main->Timer1.Enabled());
    // The countdown test further down advances the loop in steps of this interval, so the two
    // numbers have to change together.
    EXPECT_EQ(main->Timer1.Interval(), 66);
    EXPECT_EQ(main->Timer2.Interval(), 1000);
    EXPECT_EQ(main->Timer3.Interval(), 2500);
    EXPECT_EQ(main->OpenErrorText, "Can not open selected file!!");
    EXPECT_EQ(main->OverwriteText, "Selected file already exist, replace?");
    // Open and Save As start in the start folder (its nearest folder that exists).
    dialogs->cancelFile();
    main->Named("Abrir1")->Click();
    dialogs->cancelFile();
    main->Named("GuardarComo2")->Click();
    // The size is asserted before the requests are indexed.
    ASSERT_EQ(dialogs->fileRequests.size(), 2u);
    EXPECT_FALSE(dialogs->fileRequests[0].save);
    EXPECT_TRUE(dialogs->fileRequests[1].save);
    for (const ui::FileDialogRequest& r : dialogs->fileRequests)
        EXPECT_EQ(r.initialDir, TOpcionesAvanzadas::DialogFolder(StartFolder)) << r.save;
}

// Stands in for the downloader. ClearReady both counts the call and withdraws the offer, so a
// later tick finds nothing to announce until a test sets ready again.
struct FakeDownload : UpdateOffer {
    bool ready = true;
    bool offersInstaller = true;
    int cleared = 0;
    bool InstallerReady() const override { return ready; }
    bool OffersInstaller() const override { return offersInstaller; }
    QString InstallerPath() const override { return "/tmp/VelkoranSetup.exe"; }
    QString NewVersionText() const override { return "1.4.50.0"; }
    void ClearReady() override
    {
        ready = false;
        ++cleared;
    }
};

// Closing passes through several gates. A pending upload refuses at once, without the save
// question even though there are changes. Otherwise unsaved changes bring the question, where 2 is
// Cancel, 6 Yes and 7 No. Yes leads to the file dialog, then to the replace question if the file
// exists, then to saving. Even a successful save does not close the window: that takes a second
// close.
TEST_F(MainWindow, CloseQuestionFollowsTheAnswers)
{
    const QString saveQuestion = "Cambios en la configuración no guardados. ¿Desea Guardarlos?";
    struct Case {
        const char* what;
        bool pending;
        bool modified;
        std::vector<int> answers;
        std::vector<QString> files; // "" cancels the dialog
        bool fileExists;
        bool saveWorks;
        bool closes;
        std::vector<QString> texts; // the boxes shown, in order
        // How often saving was attempted. A failed save counts as 1, a cancelled dialog or a
        // refused replacement as 0.
        int saves;
    } cases[] = {
        {"upload pending", true, true, {}, {}, false, true, false,
         {"Se estám enviando ajustes al RAN200/300. Por favor espere."}, 0},
        {"nothing to save", false, false, {}, {}, false, true, true, {}, 0},
        {"Cancel", false, true, {2}, {}, false, true, false, {saveQuestion}, 0},
        {"No", false, true, {7}, {}, false, true, true, {saveQuestion}, 0},
        {"Yes, dialog cancelled", false, true, {6}, {""}, false, true, false, {saveQuestion}, 0},
        {"Yes, keep existing file", false, true, {6, 7}, {"x"}, true, true, false,
         {saveQuestion, "Selected file already exist, replace?"}, 0},
        {"Yes, save fails", false, true, {6}, {"x"}, false, false, false,
         {saveQuestion, "Can not save selected file !!"}, 1},
        {"Yes, saved", false, true, {6, 6}, {"x"}, true, true, false,
         {saveQuestion, "Selected file already exist, replace?"}, 1},
    };
    for (const Case& c : cases) {
        configurationResetForTests();
        main = std::make_unique<TFMain>();
        dialogs = std::make_unique<ui::ScriptedDialogs>();
        if (c.modified)
            modify();
        // Any non-zero percentage means an upload is under way; 35 is only an example.
        syncPendingPercent[0] = c.pending ? 35 : 0;
        // The pointer difference is the index of the case, so the sixth case uses "saved/5.vkran".
        // With a file of its own, no case is asked about replacing one that an earlier case
        // created.
        const QString target = dir.filePath(QString("saved/%1.vkran").arg(&c - cases));
        QDir().mkpath(dir.filePath("saved"));
        // Opening for writing creates an empty file, and the temporary QFile closes it at the end
        // of the statement.
        if (c.fileExists)
            QFile(target).open(QIODevice::WriteOnly);
        for (int a : c.answers)
            dialogs->answer(a);
        // Only empty or not empty matters in this list: "x" is not a path but stands for choosing
        // the target.
        for (const QString& f : c.files)
            f.isEmpty() ? dialogs->cancelFile() : dialogs->chooseFile(target);
        int saves = 0;
        // Replaces the real saving, so no file is written. A successful save must mark the image
        // as saved itself, or the second close below would ask the question again.
        main->SaveSettingsAs = [&](const QString& path) {
            ++saves;
            EXPECT_EQ(path, target);
            if (c.saveWorks)
                markImageSaved();
            return c.saveWorks;
        };
        EXPECT_EQ(main->Close(), c.closes) << c.what;
        std::vector<QString> texts;
        for (const auto& s : dialogs->shown)
            texts.push_back(s.text);
        EXPECT_EQ(texts, c.texts) << c.what;
        EXPECT_EQ(saves, c.saves) << c.what;
        // No box may open without a prepared answer, so an extra question fails the case even if
        // its text went unnoticed.
        EXPECT_EQ(dialogs->unscripted, 0) << c.what;
        // Timer1 stops only when the window really closes; after a refused close the program has
        // to keep running.
        EXPECT_EQ(main->Timer1.Enabled(), !c.closes) << c.what;
        if (std::string(c.what) == "Yes, saved") {
            // A save also makes the chosen file's folder the remembered one.
            EXPECT_EQ(main->Options->PathEntrada(), dir.filePath("saved"));
            // Saved: the next close asks nothing.
            EXPECT_TRUE(main->Close());
            // The number of boxes is unchanged, so the second close was silent.
            EXPECT_EQ(dialogs->shown.size(), c.texts.size());
        }
    }
    // This is a global that outlives the window; left at a non-zero value it would make later
    // tests refuse to close.
    syncPendingPercent[0] = 0;
}

// An unsaved change of any one group alone is asked about at closing and before another
// file is opened; Cancel keeps the window and opens nothing.
TEST_F(MainWindow, AnUnsavedChangeOfAnyGroupAloneIsAskedAbout)
{
    const QString saveQuestion = "Cambios en la configuración no guardados. ¿Desea Guardarlos?";
    // Each row changes one group by a single write to a freshly reset configuration. The value
    // written must differ from the default at that place, or there would be no change to ask
    // about.
    const struct {
        const char* what;
        void (*edit)(Configuration&);
    } cases[] = {
        {"the throttle module's map", [](Configuration& c) { c.SetEtcMapCell(15, 15, 1); }},
        {"the throttle module's first bank", [](Configuration& c) { c.SetEcnf(79, 1); }},
        {"the engine unit's second bank", [](Configuration& c) { c.SetVcnf2(63, 1); }},
        {"the engine unit's last map slot", [](Configuration& c) { c.SetMapCell(19, 15, 15, 1); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        configurationResetForTests();
        main = std::make_unique<TFMain>();
        dialogs = std::make_unique<ui::ScriptedDialogs>();
        c.edit(*main->Config);
        dialogs->answer(ui::mrCancel);
        EXPECT_FALSE(main->Close());
        // The refused close keeps the change, so opening a file has to ask again and needs an
        // answer of its own. That is why the question is expected twice.
        dialogs->answer(ui::mrCancel);
        main->Abrir1Click(nullptr);
        std::vector<QString> texts;
        for (const auto& s : dialogs->shown)
            texts.push_back(s.text);
        EXPECT_EQ(texts, (std::vector<QString>{saveQuestion, saveQuestion}));
        EXPECT_TRUE(dialogs->fileRequests.empty()) << "no file is opened over the change";
        EXPECT_EQ(dialogs->unscripted, 0);
    }
}

// A file that a second start handed over opens as File > Open opens the chosen one, or
// the user is told which file was not opened and why.
TEST_F(MainWindow, AHandedOverFileOpensAsFileOpenOrIsToldWhyNot)
{
    const QString saveQuestion = "Cambios en la configuración no guardados. ¿Desea Guardarlos?";
    const QString file = dir.filePath("entregado.vkran");
    // The window writes the file itself, so the test hands over one that the program can read.
    ASSERT_TRUE(main->SaveFileAs(file));
    main->SetFileName(QString());
    const struct {
        const char* what;
        bool modified;
        bool reading;
        std::vector<int> answers;
        bool opens;
        std::vector<QString> texts;
    } cases[] = {
        {"nothing unsaved", false, false, {}, true, {}},
        {"unsaved, not kept", true, false, {ui::mrNo}, true, {saveQuestion}},
        {"unsaved, cancelled", true, false, {ui::mrCancel}, false, {saveQuestion}},
        {"a unit being read", false, true, {}, false,
         {"No se abrió el archivo " + file + ": se está leyendo un equipo."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // With the name cleared before each round, finding the file's name afterwards proves that
        // this round opened it.
        main->SetFileName(QString());
        if (c.modified)
            modify();
        // Stands for a unit being read. The cancelled case before it leaves its change unsaved,
        // yet only the refusal is expected here, so this check has to come before the save
        // question.
        main->Handshaking = c.reading ? 1 : 0;
        // The dialogs are shared by all rounds, so boxes from the round before are removed first.
        dialogs->shown.clear();
        for (int a : c.answers)
            dialogs->answer(a);
        main->OpenHandedOverFile(file);
        main->Handshaking = 0;
        std::vector<QString> texts;
        for (const auto& d : dialogs->shown)
            texts.push_back(d.text);
        EXPECT_EQ(texts, c.texts);
        EXPECT_EQ(main->FileName, c.opens ? file : QString());
        EXPECT_TRUE(dialogs->fileRequests.empty()) << "no file dialog";
        EXPECT_EQ(dialogs->unscripted, 0);
    }
}

// All five warnings are raised together. The first slow tick shows them one after another in the
// order given here, and the second adds nothing, because showing a warning also clears it.
TEST_F(MainWindow, EachDeferredWarningIsShownOnceWordForWord)
{
    using W = TFMain::DeferredWarning;
    for (W w : {W::InterfaceFirmware, W::EcuFirmware, W::EtcFirmware, W::GbxFirmware, W::Review})
        main->SetWarning(w, true);
    main->Timer2Timer(nullptr);
    main->Timer2Timer(nullptr);
    // Exactly five after two ticks; this also guards the indexing below.
    ASSERT_EQ(dialogs->shown.size(), 5u);
    const char* captions[] = {"Actualización de Firmware RAN100/150 Importante",
                              "Actualización de Firmware RAN200/300 Importante",
                              "Actualización de Firmware RAN180 Importante",
                              "Actualización de Firmware RAN190 Importante", "Es necesario revisar la configuración"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(dialogs->shown[size_t(i)].caption, QString::fromUtf8(captions[i]));
        EXPECT_EQ(dialogs->shown[size_t(i)].type, ui::mtWarning);
        EXPECT_EQ(dialogs->shown[size_t(i)].buttons, ui::mbOK);
    }
    // Only the first and the last text are compared in full; the three between are checked by
    // caption, kind and button.
    EXPECT_EQ(dialogs->shown[0].text,
              QString::fromUtf8("Es necesario actualizar el firmware del RAN100/150 a la última versión.\nPara proceder, "
                                "seleccionar el menú \"Herramientas\", luego hacer click en \"Actualizacion de "
                                "Firmware\", y finalmente seleccionar \"RAN100/150 (Interf./Panel)\"."));
    EXPECT_EQ(dialogs->shown[4].text,
              QString::fromUtf8("Con la última actualización, hay nuevas prestaciones que recomendamos revisar:\n - "
                                "Inyección -> Arranque\n - Inyección -> Compensaciones\n - Inyección -> Compensación "
                                "Complementaria\n - Encendido -> Tiempo de Carga"));

    // The engine-running box: the session's, on the slow tick after its countdown.
    main->Sessions()->StartEngineRunningCountdown();
    // The countdown starts at 10 and each Timer1 tick takes one off, so ten ticks bring it to 0
    // and make the warning due. The box itself comes from Timer2.
    for (int i = 0; i < 10; ++i)
        main->Timer1Timer(nullptr);
    main->Timer2Timer(nullptr);
    ASSERT_EQ(dialogs->shown.size(), 6u);
    EXPECT_EQ(dialogs->shown[5].caption, "Ajustes de su Equipo.");
    EXPECT_EQ(dialogs->shown[5].text, QString::fromUtf8("Velkoran no recomienda realizar cambios con el motor en "
                                                        "marcha.\nRealizar los cambios necesarios con el vehículo en "
                                                        "contacto."));
    // Showing the box also takes back the due state, so the next slow tick does not repeat it.
    EXPECT_FALSE(main->Sessions()->EngineRunningWarningDue());
}

// Both answers are tried on one window, No first, because Yes closes it.
TEST_F(MainWindow, UpdateOfferYesClosesForTheInstallerAndNoForgetsTheOffer)
{
    FakeDownload download;
    main->Download = &download;
    dialogs->answer(ui::mrNo);
    main->Timer2Timer(nullptr);
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_EQ(dialogs->shown[0].caption, main->TitleText + " - 1.4.50.0");
    EXPECT_EQ(dialogs->shown[0].text, resourceTextAsWritten(4704));
    EXPECT_EQ(dialogs->shown[0].buttons, ui::mbYes | ui::mbNo);
    // No withdraws the offer, leaves no installer to run and keeps the slow timer going.
    EXPECT_EQ(download.cleared, 1);
    EXPECT_TRUE(InstallerToRun.isEmpty());
    EXPECT_TRUE(main->Timer2.Enabled());
    EXPECT_EQ(timer2Busy, 0);

    // The No above cleared the offer, so it is made again for the second half.
    download.ready = true;
    // The window has to be visible first, or finding it hidden after Yes would prove nothing.
    main->Show();
    dialogs->answer(ui::mrYes);
    main->Timer2Timer(nullptr);
    EXPECT_EQ(InstallerToRun, "/tmp/VelkoranSetup.exe");
    EXPECT_FALSE(main->isVisible());
    EXPECT_FALSE(main->Timer2.Enabled());
    // The busy mark must be released on the closing path as well as on the ordinary one.
    EXPECT_EQ(timer2Busy, 0);
    // The download is a local of this test, while the window lives until TearDown, so the pointer
    // must not stay behind.
    main->Download = nullptr;
}

// A copy the system installed has no installer to run: the user hears of the new
// version and where it comes from, and the program goes on.
TEST_F(MainWindow, TheNewsOfANewVersionWithoutAnInstallerAsksNothingAndRunsNothing)
{
    FakeDownload download;
    download.offersInstaller = false;
    main->Download = &download;
    main->Show();
    dialogs->answer(ui::mrYes); // whatever the box would answer
    main->Timer2Timer(nullptr);
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_EQ(dialogs->shown[0].caption, main->TitleText + " - 1.4.50.0");
    EXPECT_EQ(dialogs->shown[0].text,
              "A new application version is available. This copy was installed on the system: it is updated with "
              "the system's package manager, or with the maker's new package.");
    EXPECT_EQ(dialogs->shown[0].type, ui::mtInformation);
    EXPECT_EQ(dialogs->shown[0].buttons, ui::mbOK);
    // The news is withdrawn once told, which is why the second tick below opens no further box.
    EXPECT_EQ(download.cleared, 1);
    EXPECT_TRUE(InstallerToRun.isEmpty());
    EXPECT_TRUE(main->isVisible());
    EXPECT_TRUE(main->Timer2.Enabled());
    EXPECT_EQ(timer2Busy, 0);
    main->Timer2Timer(nullptr);
    EXPECT_EQ(dialogs->shown.size(), 1u) << "told once per check";
    main->Download = nullptr;
}

// Timer1 can be entered again while a tick is still running, for example from a box with its own
// event loop. The busy mark makes such a nested tick return without counting.
TEST_F(MainWindow, ANestedTimer1TickDoesNothing)
{
    session::Connection& sessions = *main->Sessions();
    sessions.StartEngineRunningCountdown();
    // Set by hand to play the part of a tick in progress. The countdown stays at 10 until the mark
    // is taken away, then the next tick makes it 9.
    timer1Busy = 1;
    main->Timer1Timer(nullptr);
    EXPECT_EQ(sessions.WarningCountdown(), 10);
    timer1Busy = 0;
    main->Timer1Timer(nullptr);
    EXPECT_EQ(sessions.WarningCountdown(), 9);
    EXPECT_FALSE(sessions.EngineRunningWarningDue());

    // Driven by the loop: the 9 ticks of 66 ms left.
    loop.advance(66 * 9);
    EXPECT_EQ(sessions.WarningCountdown(), 0);
    EXPECT_TRUE(sessions.EngineRunningWarningDue());
}

// The handler takes the key by reference and sets it to 0 when it has used it. The modifiers must
// match exactly: F5 needs Ctrl and is left alone with Ctrl and Shift, while F3 needs both.
TEST_F(MainWindow, FunctionKeysAreConsumedByTheirModifierSet)
{
    struct Case {
        int key;
        ui::ShiftState shift;
        bool consumed;
    } cases[] = {
        {ui::VK_F4, 0, true},           {ui::VK_F8, 0, true},
        {ui::VK_F9, 0, true},           {ui::VK_F10, 0, true},
        {ui::VK_F4, ui::ssShift, false}, {ui::VK_F9, ui::ssAlt, false},
        {ui::VK_F5, ui::ssCtrl, true},  {ui::VK_F5, ui::ssCtrl | ui::ssShift, false},
        {ui::VK_F3, ui::ssCtrl | ui::ssShift, true}, {ui::VK_F3, 0, false},
        {'A', 0, false},
    };
    for (const Case& c : cases) {
        // A copy, because the handler may overwrite it while the case is still needed for the
        // comparison.
        int key = c.key;
        dialogs->answers.clear();
        if (c.key == ui::VK_F3)
            FConfigKeyInput = nullptr; // the entry is shown only when it exists
        main->FormKeyDown(main.get(), key, c.shift);
        EXPECT_EQ(key == 0, c.consumed) << c.key << " " << c.shift;
    }
}

// The version can be changed between two refreshes, so one object plays both "not read yet" and
// "nothing offered".
struct FakeFirmware : FirmwareOffer {
    int version;
    explicit FakeFirmware(int v) : version(v) {}
    int GetAvailableVersion() const override { return version; }
};

// The version is written as hexadecimal digits, the low byte always with two: 0x500 gives "5.00"
// and 0x10a gives "1.0a". With version 0 the caption is the bare name, without "V-".
TEST_F(MainWindow, FirmwareItemsShowTheOfferedVersion)
{
    EXPECT_EQ(TFMain::FirmwareItemCaption("RAN200/300 (ECU)      V-", "RAN200/300 (ECU)", 0x500),
              "RAN200/300 (ECU)      V-5.00");
    EXPECT_EQ(TFMain::FirmwareItemCaption("RAN180     (ETC)      V-", "RAN180     (ETC)", 0x10a),
              "RAN180     (ETC)      V-1.0a");
    EXPECT_EQ(TFMain::FirmwareItemCaption("P V-", "Plain", 0), "Plain");

    FakeFirmware ecu(-1), panel(0x132);
    main->UseFirmwareOffers(&ecu, &panel, nullptr, nullptr);
    // Kept for comparison, since a version of -1 must leave the caption as the form had it.
    const QString formCaption = main->Named("SM_UPDATE_QXLUM")->Caption();
    main->UpdateFirmwareItems();
    EXPECT_EQ(main->Named("SM_UPDATE_QXLUM")->Caption(), formCaption); // not read yet
    EXPECT_EQ(main->Named("SM_UPDATE_QXCONNECT")->Caption(), "RAN100/150 (Interf./Panel)  V-1.32");
    EXPECT_EQ(panelOfferedVersion, 0x132);
    ecu.version = 0;
    main->UpdateFirmwareItems();
    EXPECT_EQ(main->Named("SM_UPDATE_QXLUM")->Caption(), "RAN200/300 (ECU)");
    // No interface: the items are disabled.
    EXPECT_FALSE(main->Named("SM_UPDATE_QXLUM")->Enabled());
    EXPECT_FALSE(main->Named("SM_UPDATE_ETC")->Enabled());
    // The two offers are locals of this test and the window outlives them, so they are detached
    // here.
    main->UseFirmwareOffers(nullptr, nullptr, nullptr, nullptr);
}

} // namespace
