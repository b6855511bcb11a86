// The configuration lock form with the key dialog scripted: which prompts it asks, what
// it stores in the lock record of both devices, and the access codes after a new key.
// What it shows and stores runs in the light world; what reaches the devices, against the
// simulated ones.
#include <cstring>
#include <deque>
#include <memory>

#include <QTimer>

#include "config/Crc.h"
#include "config/Image.h"
#include "forms/common/Uconfigkeyinput.h"
#include "forms/strategies/Uconfiguracionbloqueo.h"
#include "protocol/Protocol.h"
#include "tests/common/FormFixture.h"
#include "tests/forms/common/LightWorld.h"
#include "tests/common/ModalWatch.h"

namespace {

using TF = TFConfiguracionBloqueo;

const QString kCurrent = "Ingrese la clave de 4 dígitos numéricos actual para poder ingresar una nueva clave";
const QString kNew =
    "Ingrese la clave de 4 dígitos numéricos que se usará para desbloquear la configuración de este equipo";
const QString kConfirm = "Ingrese nuevamente la clave de 4 dígitos numéricos";
const QString kWrong = "La contraseña ingresada es incorrecta";
const QString kInvalid = "Las contraseñas ingresadas son inválidas o no coinciden";

// An answer to one prompt; nullopt-like "cancel" by `accept` false.
struct Answer {
    // When false, the Cancel button is pressed and `typed` is never put into the edit.
    bool accept;
    QString typed;
};
Answer ok(const QString& t) { return {true, t}; }
// Also the answer given once the script has run out.
const Answer cancel{false, {}};

// `light` is known at compile time: the light world brings a key dialog of its own, the other one
// uses the dialog already in FConfigKeyInput.
template <class World>
class BloqueoWorld : public BothWorlds<World> {
protected:
    using BothWorlds<World>::light;
    using BothWorlds<World>::image;

    void SetUp() override
    {
        // The base goes first; the dialog pointer is taken and hooked only after it has set its
        // world up.
        World::SetUp();
        if constexpr (light) {
            // The key dialog the program's start-up creates, of the test's own.
            keyInputBefore = FConfigKeyInput;
            keyInput = std::make_unique<TFConfigKeyInput>();
            FConfigKeyInput = keyInput.get();
        }
        prompts.clear();
        answers.clear();
        TFConfigKeyInput* dlg = FConfigKeyInput;
        ASSERT_NE(dlg, nullptr);
        // Runs at each showing of the key dialog: it notes the prompt's text, takes the next
        // answer and leaves the pressing of the buttons to the event loop.
        dlg->OnShow = [this, dlg](QObject*) {
            prompts.push_back(dlg->LAction->Caption());
            // Copied, not referenced, since pop_front destroys the element. With no answer left
            // the prompt is cancelled, so one prompt too many ends the dialog instead of leaving
            // the test waiting in it.
            const Answer a = answers.empty() ? cancel : answers.front();
            if (!answers.empty())
                answers.pop_front();
            // Deferred by a zero timer, because OnShow is still inside the showing of the dialog;
            // the click comes when its event loop runs. With `dlg` as the context object, the call
            // is dropped if the dialog is gone by then.
            QTimer::singleShot(0, dlg, [dlg, a] {
                if (!a.accept) {
                    dlg->SBCancelar->Click();
                    return;
                }
                dlg->Edit1->SetText(a.typed);
                dlg->SBAceptar->Click();
            });
        };
    }
    void TearDown() override
    {
        // The hook captures this fixture, so it goes before anything else; the dialog of the full
        // world may be shown again later.
        FConfigKeyInput->OnShow = nullptr;
        if constexpr (light) {
            // The global gets its former value back before the test's dialog is deleted, so it
            // never points to a dead object.
            FConfigKeyInput = keyInputBefore;
            keyInput.reset();
        }
        World::TearDown();
    }

    TF* openForm() { return this->openShown("MSecurity", FConfiguracionBloqueo); }
    // A valid record on both devices and in the image.
    void storeRecord(lock_datalogger_config_t r)
    {
        // The record is 16 bytes; the last one is replaced by the CRC of the 15 before it,
        // whatever `r` holds there.
        uint8_t b[16];
        std::memcpy(b, &r, 16);
        b[15] = crc8J1850(b, 15);
        for (int c = 0; c < 16; ++c) {
            // The same bytes go to two places: row 12 of the map in slot 2 and row 5 of the ETC
            // map, one cell per byte.
            this->storeMapCell(2, 12, c, b[c]);
            this->storeEtcMapCell(5, c, b[c]);
        }
    }
    // Reads the record back through the image's own getter, so the tests compare fields and not
    // bit positions.
    lock_datalogger_config_t record()
    {
        lock_datalogger_config_t r{};
        image().GetLockDataloggerConfig(&r);
        return r;
    }
    // All fields but the key and its mode stay zero, so a test adds just the bits it is about.
    static lock_datalogger_config_t keyed(int key, int mode)
    {
        lock_datalogger_config_t r{};
        r.settingsKey = uint16_t(key);
        r.keyMode = uint8_t(mode);
        return r;
    }
    // Counts the boxes with both this text and the entry error caption. The list grows until a
    // test clears it, so the count runs over several steps.
    int messages(const QString& text) const
    {
        int n = 0;
        for (const auto& s : this->dialogs->shown)
            n += s.text == text && s.caption == "Error de Ingreso";
        return n;
    }
    std::vector<QString> prompts;
    // Consumed from the front, one for each prompt shown.
    std::deque<Answer> answers;
    // Used in the light world only, to put the global back in TearDown.
    TFConfigKeyInput* keyInputBefore = nullptr;
    std::unique_ptr<TFConfigKeyInput> keyInput;
};

using Bloqueo = BloqueoWorld<FormFixture>;
using BloqueoLogic = BloqueoWorld<LightFixture>;

// Mode 1 is chosen with no key stored, and each script ends in a refusal: the mode must return to
// 0 and the stored row must stay as it was.
TEST_F(BloqueoLogic, NoKeyStoredRefusedNewKeysLeaveTheModeOff)
{
    struct Case {
        const char* name;
        std::vector<Answer> script;
        int prompts;
        bool message;
    };
    // A cancel ends the sequence silently, while a bad pair gives the message after both prompts.
    // "12345" is refused although typed twice: the first entry is cut to 2345 and the second is
    // compared as typed, 12345. Zero is refused as a key, and 99999999999 is above the 32-bit
    // limit of 4294967295.
    const Case cases[] = {
        {"first cancelled", {cancel}, 1, false},
        {"second cancelled", {ok("1234"), cancel}, 2, false},
        {"zero", {ok("0"), ok("0")}, 2, true},
        {"empty", {ok(""), ok("")}, 2, true},
        {"mismatch", {ok("1234"), ok("1235")}, 2, true},
        {"five digits confirmed as typed", {ok("12345"), ok("12345")}, 2, true},
        {"not a 32-bit number", {ok("99999999999"), ok("99999999999")}, 2, true},
    };
    // One form serves all the cases, so each also shows that the refusal before it left the form
    // usable.
    TF* f = openForm();
    ASSERT_EQ(f->CB_settingsKeyMode->ItemIndex(), 0);
    EXPECT_FALSE(f->SB_settingsKey->Enabled());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared per case, so that the first prompt and the message count below belong to this
        // case alone.
        prompts.clear();
        dialogs->shown.clear();
        answers.assign(c.script.begin(), c.script.end());
        uint8_t before[16];
        // Rows are 16 cells long, so row 12 starts at offset 192 of the slot's map.
        std::memcpy(before, imageMaps[slotStorageIndex(2)] + 12 * 16, 16);
        // The whole sequence of prompts has run by the time this returns, so the checks can follow
        // directly.
        f->CB_settingsKeyMode->SetItemIndex(1);
        EXPECT_EQ(int(prompts.size()), c.prompts);
        // With no key stored there is no current one to ask for; the first prompt is already the
        // one for the new key.
        EXPECT_EQ(prompts.front(), kNew);
        EXPECT_EQ(messages(kInvalid), c.message ? 1 : 0);
        EXPECT_EQ(f->CB_settingsKeyMode->ItemIndex(), 0);
        EXPECT_EQ(std::memcmp(before, imageMaps[slotStorageIndex(2)] + 12 * 16, 16), 0);
        EXPECT_TRUE(f->Timer1.Enabled());
        // The typed digits must not stay behind in the dialog, which is reused for the next
        // prompt.
        EXPECT_TRUE(FConfigKeyInput->Edit1->Text().isEmpty());
    }
}

// Every box the lock form raises (its key prompts one after the other, then the message
// that the keys differ) belongs to the form, stacks above it and takes the keys, which
// the user types into it.
TEST_F(BloqueoLogic, ItsBoxesBelongToTheFormAndTakeTheKeys)
{
    FConfigKeyInput->OnShow = nullptr; // answered by the keys below instead
    // Real boxes replace the scripted ones, since parent, focus and stacking exist only on real
    // windows.
    ui::QtDialogs boxes;
    ui::setDialogs(&boxes);
    struct Scripted {
        ui::ScriptedDialogs* again;
        // A destructor does it, so the scripted dialogs come back even when an ASSERT leaves the
        // test early. Declared after `boxes`, it runs before `boxes` is destroyed.
        ~Scripted() { ui::setDialogs(again); }
    } scriptedAfter{dialogs};
    std::deque<QString> typed = {"1234", "1235"};
    ModalWatch watch([&](QWidget* box) {
        QWidget* focused = QApplication::focusWidget();
        // Any box other than the key dialog is the message; Return closes it, sent to its focused
        // button if it has one.
        if (box != FConfigKeyInput) {
            QTest::keyClick(focused && focused->window() == box ? focused : box, Qt::Key_Return);
            return;
        }
        // Without the focus in the edit, or with no key left, the prompt is cancelled, so the test
        // fails in its checks instead of hanging in a modal box. A key left in `typed` then tells
        // what happened.
        if (focused != FConfigKeyInput->Edit1 || typed.empty()) {
            QTest::mouseClick(FConfigKeyInput->SBCancelar, Qt::LeftButton);
            return;
        }
        QTest::keyClicks(focused, typed.front());
        // Removed before Return, so that the next prompt finds its own key at the front.
        typed.pop_front();
        QTest::keyClick(focused, Qt::Key_Return);
    });
    TF* f = openForm();
    ASSERT_TRUE(activate(f));
    f->CB_settingsKeyMode->setFocus();
    // Down moves the list from item 0 to item 1, which starts the same sequence as choosing mode
    // 1.
    QTest::keyClick(f->CB_settingsKeyMode, Qt::Key_Down);
    ASSERT_EQ(watch.seen.size(), 3u);
    const QString captions[] = {"Ingreso de Clave", "Ingreso de Clave", "Error de Ingreso"};
    for (size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(captions[k].toStdString() + " " + std::to_string(k));
        EXPECT_EQ(watch.seen[k].caption, captions[k]);
        EXPECT_EQ(watch.seen[k].parent, f);
        // The transient parent is what makes the window system keep the box above the form.
        EXPECT_EQ(watch.seen[k].transientFor, f->windowHandle());
        EXPECT_TRUE(watch.seen[k].active);
    }
    EXPECT_TRUE(typed.empty()) << "a prompt did not have the focus in its edit";
    EXPECT_EQ(f->CB_settingsKeyMode->ItemIndex(), 0) << "the keys differ";
    f->SBCancelar->Click();
}

// One form goes through modes 0, 1, 2 and back to 0; each step starts from the record the previous
// one left.
TEST_F(Bloqueo, ModeChangesAskForTheStoredKeyFirst)
{
    TF* f = openForm();
    // A first key: asked twice, the five digits reduced to their last four.
    answers = {ok("12345"), ok("2345")};
    f->CB_settingsKeyMode->SetItemIndex(1);
    EXPECT_EQ(record().settingsKey, 2345);
    EXPECT_EQ(record().keyMode, 1);
    EXPECT_TRUE(f->SB_settingsKey->Enabled());

    // A wrong current key changes nothing.
    prompts.clear();
    answers = {ok("1111")};
    f->CB_settingsKeyMode->SetItemIndex(2);
    // The sequence stops at the first prompt: a wrong key never leads to the one for a new key.
    EXPECT_EQ(prompts, std::vector<QString>{kCurrent});
    EXPECT_EQ(messages(kWrong), 1);
    EXPECT_EQ(record().keyMode, 1);
    // The list had already moved to item 2 and has to be put back to the stored mode.
    EXPECT_EQ(f->CB_settingsKeyMode->ItemIndex(), 1);

    // The right one switches the mode and keeps the key.
    answers = {ok("2345")};
    f->CB_settingsKeyMode->SetItemIndex(2);
    EXPECT_EQ(record().keyMode, 2);
    EXPECT_EQ(record().settingsKey, 2345);

    // A key compared whole: 65536 + 2345 is not 2345.
    answers = {ok("67881")};
    f->CB_settingsKeyMode->SetItemIndex(0);
    EXPECT_EQ(record().settingsKey, 2345);
    // Two in total: the list of boxes was not cleared after the first wrong key.
    EXPECT_EQ(messages(kWrong), 2);

    // Read/write enabled clears the key and the mode once the key is given.
    answers = {ok("2345")};
    f->CB_settingsKeyMode->SetItemIndex(0);
    EXPECT_EQ(record().settingsKey, 0);
    EXPECT_EQ(record().keyMode, 0);
    EXPECT_FALSE(f->SB_settingsKey->Enabled());
    ASSERT_TRUE(settle());
    // Cell 6 is the low byte of the key. For 2345, which is 0x0929, it held 0x29, so a zero here
    // shows that the clearing reached the device.
    EXPECT_EQ(deviceMapCell(2, 12, 6), 0);
    EXPECT_EQ(deviceEtcMapCell(5, 6), 0);
}

TEST_F(Bloqueo, ANewKeyReachesBothDevicesThenTheAccessCodes)
{
    lock_datalogger_config_t r = keyed(1111, 1);
    const uint8_t datalogger[6] = {12, 5, 0x34, 0x12, 0x78, 0x56};
    // Bytes 0 to 5 lie before the key in the record and belong to other settings. They get
    // distinct values, as do the reserved fields below, to show that a new key carries them over.
    std::memcpy(&r, datalogger, 6);
    r.lockReserved = 3;
    for (int i = 0; i < 6; ++i)
        r.reserved[i] = uint8_t(0xA0 + i);
    storeRecord(r);
    TF* f = openForm();
    // Commands sent while the form was set up must not count among the access codes below.
    sim->clearCommands(0);
    sim->clearCommands(2);

    // Every log line while the key changes: none may carry the digits.
    static QStringList lines;
    // The list is static because a message handler is a plain function pointer and its lambda can
    // capture nothing; it is emptied as it outlives a single run of the test.
    lines.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& msg) { lines.push_back(msg); });
    answers = {ok("1111"), ok("4321"), ok("4321")};
    f->SB_settingsKey->Click();
    // Put back before the checks, so their own output is not collected.
    qInstallMessageHandler(previous);
    EXPECT_EQ(prompts, (std::vector<QString>{kCurrent, kNew, kConfirm}));
    for (const QString& l : lines) {
        EXPECT_FALSE(l.contains("4321")) << l.toStdString();
        EXPECT_FALSE(l.contains("1111")) << l.toStdString();
    }
    EXPECT_TRUE(FConfigKeyInput->Edit1->Text().isEmpty());
    EXPECT_TRUE(f->Timer1.Enabled());

    const uint8_t* engine = imageMaps[slotStorageIndex(2)] + 12 * 16;
    // The two copies must agree in all 16 bytes, the CRC included.
    EXPECT_EQ(std::memcmp(engine, imageEtcMap + 5 * 16, 16), 0);
    EXPECT_EQ(engine[15], crc8J1850(engine, 15));
    EXPECT_EQ(std::memcmp(engine, datalogger, 6), 0);
    // Low byte first: 4321 is 0x10E1, stored as 0xE1 and then 0x10.
    EXPECT_EQ(engine[6] | engine[7] << 8, 4321);
    // Byte 8 is shared: the reserved value 3 sits in its top two bits and mode 1 in bits 2 to 5.
    EXPECT_EQ(engine[8] >> 6, 3);
    EXPECT_EQ((engine[8] >> 2) & 0xF, 1);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(engine[9 + i], 0xA0 + i);

    // Counts the access code commands a station got, checking on the way that the two bytes after
    // the command are zero.
    auto codes = [this](int station) {
        int n = 0;
        for (const auto& c : sim->commands(station)) {
            if (c[0] != NFH_ACCESS_CODE)
                continue;
            EXPECT_EQ(c[1], 0);
            EXPECT_EQ(c[2], 0);
            ++n;
        }
        return n;
    };
    // Waits for at least two on both stations; the exact counts after it catch one too many.
    ASSERT_TRUE(runUntil([&] { return codes(0) >= 2 && codes(2) >= 2; }));
    EXPECT_EQ(codes(0), 2);
    EXPECT_EQ(codes(2), 2);
    ASSERT_TRUE(settle());
    for (int c = 0; c < 16; ++c) {
        EXPECT_EQ(deviceMapCell(2, 12, c), engine[c]) << c;
        EXPECT_EQ(deviceEtcMapCell(5, c), engine[c]) << c;
    }
}

TEST_F(BloqueoLogic, AWrongCurrentKeyOrARefusedEditChangesNothing)
{
    storeRecord(keyed(1111, 2));
    TF* f = openForm();
    EXPECT_EQ(f->CB_settingsKeyMode->ItemIndex(), 2);
    // Each one is not the key 1111: an empty or non-numeric entry reads as 0, and a key
    // is compared whole, not by its last four digits.
    for (const char* wrong : {"", "abc", "0", "1112", "21111", "66647"}) {
        SCOPED_TRACE(wrong);
        prompts.clear();
        dialogs->shown.clear();
        uint8_t before[16];
        std::memcpy(before, imageMaps[slotStorageIndex(2)] + 12 * 16, 16);
        // The two further answers would make a valid new key, so a form that went on after the
        // wrong one would change the record and be caught.
        answers = {ok(wrong), ok("4321"), ok("4321")};
        f->SB_settingsKey->Click();
        EXPECT_EQ(prompts, std::vector<QString>{kCurrent});
        EXPECT_EQ(messages(kWrong), 1);
        EXPECT_EQ(std::memcmp(before, imageMaps[slotStorageIndex(2)] + 12 * 16, 16), 0);
        EXPECT_EQ(record().settingsKey, 1111);
        EXPECT_TRUE(f->Timer1.Enabled());
    }

    // Station 0 locked: the form asks nothing and writes nothing.
    prompts.clear();
    editAllowedStation0 = false;
    // These answers would pass if the form asked, so the unchanged record comes from the lock and
    // not from a refused key.
    answers = {ok("1111"), ok("4321"), ok("4321")};
    f->SB_settingsKey->Click();
    f->CB_settingsKeyMode->SetItemIndex(0);
    EXPECT_TRUE(prompts.empty());
    EXPECT_EQ(record().settingsKey, 1111);
    EXPECT_EQ(record().keyMode, 2);
    editAllowedStation0 = true;
    (void)Configuration::TakeEditRefused();
}

TEST_F(BloqueoLogic, OkAndCancelCloseAndLeaveTheTimerRunning)
{
    TF* f = openForm();
    answers = {ok("2222"), ok("2222")};
    f->CB_settingsKeyMode->SetItemIndex(1);
    ASSERT_EQ(record().settingsKey, 2222);
    // Cancel does not take the key back: it was stored when it was confirmed, not when the form
    // closes.
    f->SBCancelar->Click();
    EXPECT_FALSE(f->isVisible());
    EXPECT_TRUE(f->Timer1.Enabled());
    EXPECT_EQ(record().settingsKey, 2222);
    f = openForm();
    f->SBAceptar->Click();
    EXPECT_FALSE(f->isVisible());
    EXPECT_TRUE(f->Timer1.Enabled());
    EXPECT_EQ(f->ModalResult(), ui::mrOk);
}

TEST_F(BloqueoLogic, StartUpFlagDisablesTheModeAndScreenshot)
{
    lock_datalogger_config_t r = keyed(1111, 1);
    r.configurationAllowedOnStartup = 1;
    storeRecord(r);
    TF* f = openForm();
    EXPECT_FALSE(f->CB_settingsKeyMode->Enabled());
    // isVisibleTo tells whether the control itself is hidden, apart from the state of the form
    // around it.
    EXPECT_FALSE(f->RG_flagConfigurationAllowedOnStartup->isVisibleTo(f));
    storeRecord(keyed(1111, 1));
    // Loading again is enough to follow the changed record; the form need not be reopened.
    f->LoadControls();
    EXPECT_TRUE(f->CB_settingsKeyMode->Enabled());
    screenshot(*f, "configuracion_bloqueo");
}

} // namespace
