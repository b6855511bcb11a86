// Menu enabling, the keyboard shortcuts through real key events, the map editor chosen
// by the configuration, and the bytes of the main window's device commands.
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QTest>
#include <QWindow>

#include "E2eFixture.h"

namespace {

using Menus = E2e;

// Gives false both for a form that was never created and for one that is hidden.
bool shown(const char* form)
{
    ui::Form* f = formInstance(form);
    return f && f->isVisible();
}

// Forms stay visible from one case to the next, so this clears the screen before each key or menu
// item. Names without an instance are skipped.
void hideStandIns()
{
    for (const QString& name : standInForms())
        if (ui::Form* f = formInstance(name))
            f->hide();
}

// Calls EnableEcuMenus directly with made-up lock words, so no unit is needed. The remaining
// inputs are configuration words, which the function must pick up from the image.
TEST_F(Menus, EnablingFollowsTheLockStateAndTheRegisters)
{
    sim->unplugInterface();
    start();
    run(200);
    struct Case {
        const char* what;
        // In the lock word the low bits 0x0001 and 0x0002 stand for locks, and 0x1000, 0x2000 and
        // 0x4000 switch off ignition, injection and closed loop. The vcnf values go into the words
        // of those numbers.
        int lockWord, word39, vcnf3, vcnf9, vcnf10, vcnf58;
        // The expected states. The single table depends on bits 13 and 14 of vcnf3 together:
        // 0x6000 gives 3 and shows it, while 0x2000 gives 1 and 0x4000 gives 2, which do not.
        bool basic, injection, ignition, afr, afrTable, learning, single, key;
    } cases[] = {
        {"unlocked", 0x0000, 0, 0, 0x0004, 0x0004, 1, true, true, true, true, true, true, false, false},
        {"nibble 1", 0x0001, 0, 0, 0x0004, 0x0004, 1, true, true, true, true, true, true, false, true},
        {"refusing writes", 0x0000, 1, 0, 0x0004, 0x0004, 1, true, true, true, true, true, true, false, true},
        {"read-locked", 0x0002, 0, 0, 0x0004, 0x0004, 1, false, false, false, false, true, true, false, true},
        {"no injector outputs", 0x0000, 0, 0, 0x0400, 0x0004, 1, true, false, true, false, true, true, false, false},
        {"injection switched off", 0x2000, 0, 0, 0x0004, 0x0004, 1, true, false, true, false, true, true, false, false},
        {"ignition switched off", 0x1000, 0, 0, 0x0004, 0x0004, 1, true, true, false, true, true, true, false, false},
        {"no closed loop", 0x0000, 0, 0, 0x0004, 0x0004, 0, true, true, true, true, false, true, false, false},
        {"closed loop switched off", 0x4000, 0, 0, 0x0004, 0x0004, 1, true, true, true, true, false, true, false, false},
        {"single fuel table", 0x0000, 0, 0x6000, 0x0004, 0x0004, 1, true, true, true, true, true, true, true, false},
        // Only fuel mode 3 (both rails on one table) has a single fuel table.
        {"fuel mode 1", 0x0000, 0, 0x2000, 0x0004, 0x0004, 1, true, true, true, true, true, true, false, false},
        {"fuel mode 2", 0x0000, 0, 0x4000, 0x0004, 0x0004, 1, true, true, true, true, true, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The words keep their values between cases, so each pass writes the four of them, even
        // those equal to the previous ones.
        main->Config->SetVcnf(3, int16_t(c.vcnf3));
        main->Config->SetVcnf(9, int16_t(c.vcnf9));
        main->Config->SetVcnf(10, int16_t(c.vcnf10));
        main->Config->SetVcnf(58, int16_t(c.vcnf58));
        // Both items start each case enabled, so a disabled result is the work of the call below
        // and not left over from the case before.
        main->Named("MIConfiguracionAFR")->SetEnabled(true);
        main->Named("MIAFR1")->SetEnabled(true);
        main->EnableEcuMenus(int16_t(c.lockWord), int16_t(c.word39));
        EXPECT_EQ(main->Named<ui::MenuButton>("MBBasicConfiguration")->Enabled(), c.basic);
        EXPECT_EQ(main->Named<ui::MenuButton>("MBConfig")->Enabled(), c.basic);
        EXPECT_EQ(main->Named("MTestdeActuadores1")->Enabled(), c.basic);
        EXPECT_EQ(main->Named<ui::MenuButton>("MBInjectionConfiguration")->Enabled(), c.injection);
        EXPECT_EQ(main->Named<ui::MenuButton>("MBIgnitionConfiguration")->Enabled(), c.ignition);
        EXPECT_EQ(main->Named<ui::MenuButton>("MBAFR")->Enabled(), c.afr);
        EXPECT_EQ(main->Named("MIAFR1")->Enabled(), c.afrTable);
        EXPECT_EQ(main->Named("MIConfiguracionAFR")->Enabled(), c.afrTable);
        EXPECT_EQ(main->Named("PMAprendizaje")->Enabled(), c.learning);
        // The read-locked case is the one with basic false, and it makes no demand on which fuel
        // table items are visible.
        if (c.basic) {
            EXPECT_EQ(main->Named("TablaCombustibleRampas1y2")->Visible(), c.single);
            EXPECT_EQ(main->Named("TablaCombustibleRampa1")->Visible(), !c.single);
        }
        EXPECT_EQ(main->Named("MIngresodeClavedeDesbloqueo")->Enabled(), c.key);
        // Never on line yet: the additional fuel tables stay.
        EXPECT_TRUE(main->Named("PMTablaAdicionalRampa1")->Visible());
    }
    // A lock value of 2 takes away the throttle module's settings menu but leaves its diagnosis;
    // with 1 the sensor calibration remains available.
    main->EnableEtcMenus(2);
    EXPECT_FALSE(main->Named("MAjustes1")->Enabled());
    EXPECT_TRUE(main->Named("Diagnostico1")->Enabled());
    main->EnableEtcMenus(1);
    EXPECT_TRUE(main->Named("MCalibracinSensores1")->Enabled());
}

// The first table sends real key events to the window and looks at which form appears. The last
// one calls FormKeyDown directly to see which keys it consumes.
TEST_F(Menus, ShortcutsThroughKeyEvents)
{
    sim->unplugInterface();
    start();
    run(200);
    main->show();
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        const char* form;  // shown by the key, or null
    } cases[] = {
        {Qt::Key_F4, Qt::NoModifier, "FConfiguracion"},
        {Qt::Key_F9, Qt::NoModifier, "FDiagnosis"},
        {Qt::Key_F4, Qt::ShiftModifier, nullptr},
        {Qt::Key_F9, Qt::AltModifier, nullptr},
    };
    for (const Case& c : cases) {
        hideStandIns();
        QTest::keyClick(main.get(), c.key, c.mods);
        // The whole list is checked, so a key that opens a second form fails too. A null form
        // expects nothing shown, and c.form is tested first to keep null out of the comparison.
        for (const QString& name : standInForms())
            EXPECT_EQ(shown(name.toLatin1().constData()), c.form && name == c.form) << name.toStdString();
    }
    // Ctrl+Shift+F3 opens the key entry even while its item is disabled.
    ASSERT_FALSE(main->Named("MIngresodeClavedeDesbloqueo")->Enabled());
    bool asked = false;
    // The key entry waits for the user, so keyClick would not return by itself. The zero timer
    // delays the click on Cancel until the dialog is up and its event loop is running.
    FConfigKeyInput->OnShow = [&](QObject*) {
        asked = true;
        QTimer::singleShot(0, FConfigKeyInput, [] { FConfigKeyInput->SBCancelar->Click(); });
    };
    QTest::keyClick(main.get(), Qt::Key_F3, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(asked);
    // Swallowed keys and the one that is not.
    struct Swallow {
        int key;
        ui::ShiftState shift;
        bool consumed;
    } swallow[] = {{ui::VK_F8, 0, true}, {ui::VK_F5, ui::ssCtrl, true}, {ui::VK_F5, ui::ssCtrl | ui::ssShift, false}};
    for (const Swallow& s : swallow) {
        int key = s.key;
        // The handler receives the key by reference and sets it to 0 to swallow it, hence the
        // local copy of the constant table entry.
        main->FormKeyDown(nullptr, key, s.shift);
        EXPECT_EQ(key == 0, s.consumed) << s.key;
    }
}

// Word 3 decides which editor an item opens. For the advance map 0x0200 gives the plain editor,
// 0x0600 the curve editor and 0x0400 alone nothing; for AFR 0x0800 and 0x1800 make the same
// choice.
TEST_F(Menus, TheMapEditorFollowsVcnfWordThree)
{
    sim->unplugInterface();
    start();
    run(200);
    struct Case {
        int vcnf3;
        const char* item;
        const char* form;
    } cases[] = {
        {0x0600, "MIAdvanceMap", "FMapeoCurva"}, {0x0400, "MIAdvanceMap", nullptr},
        {0x0200, "MIAdvanceMap", "FMapeo"},      {0x1800, "MIAFR1", "FMapeoCurvaAFR"},
        {0x0800, "MIAFR1", "FMapeoAFR"},         {0x6000, "TablaCombustibleRampas1y2", "FMapeoCurvaVEDual"},
        {0x6000, "TablaCombustibleRampa1", "FMapeoVE"}, {0x0000, "PMTablaAdicionalRampa1", "FMapeoAVE"},
    };
    for (const Case& c : cases) {
        hideStandIns();
        main->Config->SetVcnf(3, int16_t(c.vcnf3));
        // Runs the item's handler without going through the menu, so an item can be tried with a
        // setting that hides it, as TablaCombustibleRampa1 is with 0x6000.
        main->Named(c.item)->RunHandler();
        for (const QString& name : standInForms())
            EXPECT_EQ(shown(name.toLatin1().constData()), c.form && name == c.form)
                << c.vcnf3 << " " << name.toStdString();
    }
}

// Each step triggers one action of the window and compares what the simulated unit received. The
// command log is cleared between steps, so the front entry belongs to the action just made.
TEST_F(Menus, DeviceCommandBytes)
{
    sim->unplugStation(2);
    start();
    ASSERT_TRUE(ecuOnLine());
    sim->clearCommands(0);
    sim->clearCommands(2);

    // Factory reset: the unit is identified, so no model question; five resets each.
    dialogs->answer(ui::mrYes);
    main->MReestablishDefaultFactorySettings1Click(nullptr);
    ASSERT_TRUE(runUntil([&] { return commandsWithCode(0, NFH_FACTORY_RESET).size() >= 1; }, 3000));
    run(500);
    EXPECT_EQ(boxes(main->TitleText), 1);
    EXPECT_EQ(commandsWithCode(0, NFH_FACTORY_RESET).front(), makeFactoryResetCommand());
    EXPECT_TRUE(main->Timer1.Enabled());

    // START/STOP by the cranking limit (byte 40 = 400 RPM).
    cranking_config_t cranking{};
    // The structure is read, changed in one field and written back whole, so the other cranking
    // settings keep their values.
    main->Config->GetCrankingConfig(&cranking);
    cranking.cranking_rpm_limit = 40;
    main->Config->SetCrankingConfig(&cranking);
    // The limit itself still counts as cranking: 400 RPM sends START, and 401 is the first speed
    // that sends STOP.
    struct Press {
        uint16_t rpm;
        StationCommand first;
    } presses[] = {{400, makeStartCommand(150)}, {401, makeStationCommand(NFH_STOP)}};
    for (const Press& p : presses) {
        sim->setSystemVar(0, 8, p.rpm);
        // Waits for the speed to reach the window's own copy of the station data. A press made
        // sooner would be judged by the old speed.
        ASSERT_TRUE(runUntil([&] { return main->Comm->GetStationSystemVar(0, 8) == p.rpm; }, 2000));
        sim->clearCommands(0);
        main->SB_START_STOPMouseDown(nullptr);
        main->StartStopPressed();  // auto-repeat of F10
        main->SB_START_STOPMouseUp(nullptr);
        ASSERT_TRUE(runUntil([&] { return sim->commands(0).size() >= 2; }, 3000));
        const auto sent = sim->commands(0);
        EXPECT_EQ(sent[0], p.first) << p.rpm;
        EXPECT_EQ(sent[1], p.rpm == 400 ? makeStartCommand(25) : makeStationCommand(NFH_STOP));
        // The sum checks both flags at once: neither may stay set after the release, or the next
        // press would not start from idle.
        EXPECT_EQ(main->StartPressed + main->StartRefused, 0);
    }

    // Firing orders.
    struct Order {
        int cylinders;
        // Four cylinders per word, one hexadecimal digit each, the first to fire in the lowest
        // digit. 0x2431 reads 1, 3, 4, 2, and 0x5261 with 0x4738 reads 1, 6, 2, 5, 8, 3, 7, 4.
        // Nine cylinders get just a 1.
        int16_t w12, w13;
    } orders[] = {{4, 0x2431, 0}, {8, 0x5261, 0x4738}, {9, 0x0001, 0}, {5, 0x5421, 0x0003}};
    for (const Order& o : orders) {
        main->ApplyDefaultFiringOrder(o.cylinders);
        EXPECT_EQ(main->Config->GetVcnf(12), o.w12);
        EXPECT_EQ(main->Config->GetVcnf(13), o.w13);
        EXPECT_EQ(main->Config->GetVcnf(14), 0);
    }
    // A count of 13 has no default order, so the word must keep what the five-cylinder call left
    // there.
    const int16_t before = main->Config->GetVcnf(12);
    main->ApplyDefaultFiringOrder(13);
    EXPECT_EQ(main->Config->GetVcnf(12), before);

    // The access-code entry sends the typed key as two bytes, high first.
    sim->clearCommands(0);
    // 4660 is 0x1234, which makes a swap of the two bytes visible.
    answerKeyDialog("4660");
    main->MIngresodeClavedeDesbloqueoClick(nullptr);
    ASSERT_TRUE(runUntil([&] { return !commandsWithCode(0, NFH_ACCESS_CODE).empty(); }, 3000));
    const StationCommand code = commandsWithCode(0, NFH_ACCESS_CODE).front();
    EXPECT_EQ(code[1], 0x12);
    EXPECT_EQ(code[2], 0x34);

    // The datalogger switch starts all four stations when the unit does not record.
    sim->clearCommands(0);
    main->BT_DATALOGGER_ON_OFFClick(nullptr);
    ASSERT_TRUE(runUntil([&] { return !commandsWithCode(0, NFH_DATALOGGER).empty(); }, 3000));
    EXPECT_EQ(commandsWithCode(0, NFH_DATALOGGER).front(), makeDataloggerCommand(true));
}

// A real click and a real F10 on the window, as the user gives them: each press sends
// the first START (or STOP above the cranking limit), the held START follows only
// while the press lasts, and letting go always returns to idle.
TEST_F(Menus, StartStopByMouseAndKeyboard)
{
    sim->unplugStation(2);
    start();
    ASSERT_TRUE(ecuOnLine());
    // The handshake has to be over before presses are counted, as connecting has its own traffic
    // with the unit.
    ASSERT_TRUE(runUntil([&] { return !main->Handshaking; }, 20000));
    main->show();
    cranking_config_t cranking{};
    main->Config->GetCrankingConfig(&cranking);
    cranking.cranking_rpm_limit = 40;
    main->Config->SetCrankingConfig(&cranking);
    const StationCommand first = makeStartCommand(150), held = makeStartCommand(25),
                         stop = makeStationCommand(NFH_STOP);
    ui::Button* button = main->Named<ui::Button>("SB_START_STOP");
    // At speed the window also resends the access codes: only START and STOP count here.
    auto startStopSent = [&] {
        std::vector<StationCommand> out;
        for (const auto& c : sim->commands(0))
            if (c[0] == NFH_START || c[0] == NFH_STOP)
                out.push_back(c);
        return out;
    };
    // Qt reports a held key as pairs of release and press events with the auto-repeat flag set,
    // the last argument here. The window must tell this release from a real one, or holding F10
    // would look like repeated taps.
    auto autoRepeat = [](QWidget* w) {
        QKeyEvent up(QEvent::KeyRelease, Qt::Key_F10, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(w, &up);
        QKeyEvent down(QEvent::KeyPress, Qt::Key_F10, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(w, &down);
    };
    struct Case {
        const char* what;
        uint16_t rpm;
        std::function<void()> act;
        // The complete sequence expected, not just its beginning. A tap of F10 gives one command
        // and a mouse click two.
        std::vector<StationCommand> sent;
    } cases[] = {
        {"click while stopped", 0, [&] { QTest::mouseClick(button, Qt::LeftButton); }, {first, held}},
        {"F10 held on the button", 0,
         [&] {
             button->setFocus();
             // The press sends the first START, each of the two repeats a held one, and the
             // release nothing: three commands.
             QTest::keyPress(button, Qt::Key_F10);
             autoRepeat(button);
             autoRepeat(button);
             QTest::keyRelease(button, Qt::Key_F10);
         },
         {first, held, held}},
        {"F10 tapped on the window", 0, [&] { QTest::keyClick(main.get(), Qt::Key_F10); }, {first}},
        {"F10 tapped at 3000 RPM", 3000, [&] { QTest::keyClick(main.get(), Qt::Key_F10); }, {stop}},
        {"click at 3000 RPM", 3000, [&] { QTest::mouseClick(button, Qt::LeftButton); }, {stop, stop}},
        {"space on the button", 0,
         [&] {
             button->setFocus();
             // Space activates the button without a mouse press and sends a single START. The case
             // after it checks that this leaves no press behind to disturb the next F10.
             QTest::keyClick(button, Qt::Key_Space);
         },
         {first}},
        {"F10 after the space", 3000, [&] { QTest::keyClick(main.get(), Qt::Key_F10); }, {stop}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim->setSystemVar(0, 8, c.rpm);
        ASSERT_TRUE(runUntil([&] { return main->Comm->GetStationSystemVar(0, 8) == c.rpm; }, 2000));
        sim->clearCommands(0);
        c.act();
        ASSERT_TRUE(runUntil([&] { return startStopSent().size() >= c.sent.size(); }, 3000));
        // The wait above ends as soon as enough commands have arrived. This extra time lets a
        // surplus one come in, so that the exact comparison can catch it.
        run(300);
        EXPECT_EQ(startStopSent(), c.sent);
        EXPECT_EQ(main->StartPressed + main->StartRefused, 0);
    }
}

// The tool bar's right-click menus: the File menu on the bar and on a button without
// a menu, each button's own menu otherwise, the throttle module's menu on "Tools".
TEST_F(Menus, ToolBarRightClickMenus)
{
    sim->unplugInterface();
    start();
    run(200);
    main->show();
    QWidget* bar = main->findChild<QWidget*>("spSkinToolBar1");
    ASSERT_NE(bar, nullptr);
    struct Case {
        QWidget* at;
        // The menu expected to pop up, or null where the right click must open none.
        ui::PopupMenu* menu;
    } cases[] = {
        {bar, main->Named<ui::PopupMenu>("MArchivo")},
        {main->Named<ui::MenuButton>("spSkinMenuButton1"), main->Named<ui::PopupMenu>("MArchivo")},
        {main->Named<ui::MenuButton>("MBBasicConfiguration"), main->Named<ui::PopupMenu>("MArchivo")},
        {main->Named<ui::MenuButton>("MBIgnitionConfiguration"), main->Named<ui::PopupMenu>("PMIgnition")},
        {main->Named<ui::MenuButton>("MBInjectionConfiguration"), main->Named<ui::PopupMenu>("PMInjection")},
        {main->Named<ui::MenuButton>("MBAFR"), main->Named<ui::PopupMenu>("PMAFR")},
        {main->Named<ui::MenuButton>("MBDragRacing"), main->Named<ui::PopupMenu>("MDragRacing")},
        {main->Named<ui::MenuButton>("MBConfig"), main->Named<ui::PopupMenu>("MConfiguracion")},
        {main->Named<ui::MenuButton>("spSkinMenuButton4"), main->Named<ui::PopupMenu>("M_ETC")},
        {main->Named<ui::MenuButton>("MB_ETC"), main->Named<ui::PopupMenu>("M_ETC")},
        {main->Named<ui::MenuButton>("MbHelp"), main->Named<ui::PopupMenu>("MAyuda")},
        {main->Named<ui::Button>("SB_START_STOP"), nullptr},
    };
    auto rightClick = [](QWidget* w) {
        const QPoint at(3, 3);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, w->mapToGlobal(at));
        // sendEvent delivers the event before it returns, so a menu opened by it is already the
        // active popup on the next line.
        QApplication::sendEvent(w, &event);
        QWidget* shownMenu = QApplication::activePopupWidget();
        // An open popup would be found again by the next case, so it is hidden here. The pointer
        // is still good for the comparison.
        if (shownMenu)
            shownMenu->hide();
        return shownMenu;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at->objectName().toStdString());
        // Without a connection a button may be disabled, and a disabled one does not open its
        // menu, as the end of this test checks.
        c.at->setEnabled(true);
        EXPECT_EQ(rightClick(c.at), c.menu ? static_cast<QWidget*>(c.menu->menu()) : nullptr);
    }
    // The round included the START/STOP button, and a right click on it must not count as a press.
    EXPECT_EQ(main->StartPressed + main->StartRefused, 0);
    // A disabled button does not open its menu that way either.
    main->Named<ui::MenuButton>("MBAFR")->setEnabled(false);
    // The comparison only rules out the button's own menu: Qt may hand the event on to the bar,
    // whose File menu would be a valid answer.
    EXPECT_NE(rightClick(main->Named<ui::MenuButton>("MBAFR")), main->Named<ui::PopupMenu>("PMAFR")->menu());
}

// The window manager places a dialog over its parent window.
TEST_F(Menus, DialogsOpenOverTheMainWindow)
{
    sim->unplugInterface();
    start();
    run(200);
    main->show();
    for (const char* name : {"FPreferencias", "FConfigKeyInput", "FUpgrade", "FInternetUpgrade"}) {
        SCOPED_TRACE(name);
        ui::Form* f = formInstance(name);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->parentWidget(), main.get());
        // In Qt a child widget is normally drawn inside its parent. These forms need the parent
        // for their placement but must remain windows of their own.
        EXPECT_TRUE(f->isWindow());
    }
    main->MPreferencias1Click(nullptr);
    ui::Form* prefs = formInstance("FPreferencias");
    ASSERT_TRUE(prefs->isVisible());
    // A native window handle exists only once the window has been created, so both the main window
    // and the form are shown before their handles are compared.
    ASSERT_NE(prefs->windowHandle(), nullptr);
    EXPECT_EQ(prefs->windowHandle()->transientParent(), main->windowHandle());
    prefs->Close();
}

} // namespace
