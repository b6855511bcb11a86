// A number typed a key at a time, as a person does, into forms that load their boxes
// again on their tick and after every write: nothing reaches the unit before the typing
// ends, and what the unit ends with is what was typed.

#include <functional>

#include "tests/common/FormFixture.h"
#include "config/RecordTypes.h"
#include "forms/diagnosis/Uetcconfiguracion.h"
#include "forms/engine/Uconfiguracion.h"
#include "forms/engine/Uconfiguracionafr.h"
#include "forms/engine/Uconfiguracionafrlearning.h"
#include "forms/engine/Uconfiguracioninyeccioncutoff.h"

namespace {

class TypedSlowly : public FormFixture {
protected:
    forms::ConfigForm* openOnLine(const char* global)
    {
        TFMain::ShowFormNamed(global);
        auto* f = dynamic_cast<forms::ConfigForm*>(formInstance(global));
        EXPECT_NE(f, nullptr);
        if (!f)
            return nullptr;
        EXPECT_TRUE(runUntil([f] { return f->StationOnLine; }));
        EXPECT_TRUE(activate(f));
        return f;
    }
    // Checked in every pause of the typing.
    void nothingStored()
    {
        EXPECT_FALSE(anyPending()) << "stored while typing";
    }
};

TEST_F(TypedSlowly, TheStoredValueIsWhatWasTyped)
{
    struct Case {
        const char* form;
        std::function<void()> setup;
        std::function<QWidget*(forms::ConfigForm*)> box;
        const char* typed;
        std::function<int()> stored; // once the unit has taken it
        int expected;
    };
    auto learning = [this] {
        afr_learning_config_t r{};
        main->Config->GetAfrLearning(&r);
        return r;
    };
    const Case cases[] = {
        // Four injectors on no chosen outputs: rail 1 in use, so its flow box is enabled.
        {"FConfiguracion",
         [this] {
             storeVcnf(9, 0x0004);
             storeVcnf(19, 0);
         },
         [](forms::ConfigForm* f) { return static_cast<TFConfiguracion*>(f)->SE_VCNF_INJECTOR_FLOW_1; }, "345",
         [this] { return int(deviceVcnf(7)); }, 345},
        {"FConfiguracionAFR", [this] { storeVcnf(53, 200); }, // a PID term, so the loop's boxes are open
         [](forms::ConfigForm* f) { return static_cast<TFConfiguracionAFR*>(f)->SE_VCNF_INJECTION_PID_P; }, "321",
         [this] { return int(deviceVcnf(53)); }, 321},
        // Tens of ms: "2" alone stores 0, which a reload would show under the caret.
        {"FConfiguracionAFRLearning",
         [&] {
             afr_learning_config_t r = learning();
             reinterpret_cast<uint8_t*>(&r)[0] |= 0x04; // learning on, so the box is enabled
             main->Config->SetAfrLearning(&r);
         },
         [](forms::ConfigForm* f) { return static_cast<TFConfiguracionAFRLearning*>(f)->SE_afr_correction_update_time; },
         "250", [&] { return int(learning().updateTime); }, 25},
        // Hundreds of RPM in word 59's low byte, the cut-off on (2000 to 5000 RPM): "250"
        // on the way would store 2.
        {"FConfiguracionInyeccionCutoff", [this] { storeVcnf(59, int16_t(50 << 8 | 20)); },
         [](forms::ConfigForm* f) { return static_cast<TFConfiguracionInyeccionCutoff*>(f)->SE_rpmLowerLimit; },
         "2500", [this] { return int(deviceVcnf(59)); }, 50 << 8 | 25},
        // The throttle module's opening speed, tenths of %/s: "100" on the way is in range.
        {"FETCConfiguracion", [] {},
         [](forms::ConfigForm* f) { return static_cast<TFETCConfiguracion*>(f)->SS_ECNF_TPS_VELOCITY; }, "1000",
         [this] { return int(deviceEcnf(63)); }, 10000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form);
        c.setup();
        ASSERT_TRUE(settle());
        forms::ConfigForm* f = openOnLine(c.form);
        ASSERT_NE(f, nullptr);
        QWidget* box = c.box(f);
        ASSERT_TRUE(box->isEnabled());
        typeSlowly(box, c.typed, Qt::Key_Tab, 150, [this] { nothingStored(); });
        ASSERT_TRUE(settle());
        EXPECT_EQ(c.stored(), c.expected);
        f->SBAceptar->Click();
    }
}

// What a form's closing does with a box still being typed in: OK, Enter and a close by
// the caption keep it as Tab would, Cancel and Esc leave the unit as it was.
TEST_F(TypedSlowly, ClosingWithTheBoxStillTypedIn)
{
    enum class Close { OkClick, CancelClick, Enter, Esc, Caption };
    struct Case {
        const char* name;
        const char* form;
        Close close;
        bool kept;
    };
    const Case cases[] = {
        // The modal-result style, Enter and Esc by the form's key preview.
        {"OK", "FConfiguracion", Close::OkClick, true},
        {"Cancel", "FConfiguracion", Close::CancelClick, false},
        {"Enter", "FConfiguracion", Close::Enter, true},
        {"Esc", "FConfiguracion", Close::Esc, false},
        // The direct style.
        {"OK", "FConfiguracionAFR", Close::OkClick, true},
        {"Cancel", "FConfiguracionAFR", Close::CancelClick, false},
        {"caption", "FConfiguracionAFR", Close::Caption, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.form) + " " + c.name);
        // Injector flow of rail 1 (word 7) with four injectors on no chosen outputs; the
        // PID P term (word 53).
        const bool basic = QString(c.form) == "FConfiguracion";
        storeVcnf(9, 0x0004);
        storeVcnf(19, 0);
        storeVcnf(7, 200);
        storeVcnf(53, 200);
        ASSERT_TRUE(settle());
        forms::ConfigForm* f = openOnLine(c.form);
        ASSERT_NE(f, nullptr);
        QWidget* box = basic ? static_cast<QWidget*>(static_cast<TFConfiguracion*>(f)->SE_VCNF_INJECTOR_FLOW_1)
                             : static_cast<TFConfiguracionAFR*>(f)->SE_VCNF_INJECTION_PID_P;
        typeSlowly(box, "345", Qt::Key_unknown, 150, [this] { nothingStored(); });
        switch (c.close) {
        case Close::OkClick: QTest::mouseClick(f->SBAceptar, Qt::LeftButton); break;
        case Close::CancelClick: QTest::mouseClick(f->SBCancelar, Qt::LeftButton); break;
        case Close::Enter: QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); break;
        case Close::Esc: QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); break;
        case Close::Caption: f->close(); break;
        }
        EXPECT_FALSE(f->isVisible());
        ASSERT_TRUE(settle());
        EXPECT_EQ(deviceVcnf(basic ? 7 : 53), c.kept ? 345 : 200);
        // What a close kept is confirmed: the next showing's Cancel does not undo it.
        ASSERT_EQ(openOnLine(c.form), f);
        f->SBCancelar->Click();
        ASSERT_TRUE(settle());
        EXPECT_EQ(deviceVcnf(basic ? 7 : 53), c.kept ? 345 : 200) << "after the next showing's Cancel";
    }
}

// A reload while a box is typed in (the unit's cable pulled and plugged: the download
// flags every form for refresh, the first on-line tick reloads) leaves the number being
// typed and what was finished before.
TEST_F(TypedSlowly, ReconnectionWhileTyping)
{
    storeVcnf(53, 200);
    storeVcnf(54, 15);
    ASSERT_TRUE(settle());
    auto* f = static_cast<TFConfiguracionAFR*>(openOnLine("FConfiguracionAFR"));
    ASSERT_NE(f, nullptr);
    typeSlowly(f->SE_VCNF_INJECTION_PID_I, "42");
    ASSERT_TRUE(settle());
    typeSlowly(f->SE_VCNF_INJECTION_PID_P, "32", Qt::Key_unknown);
    ASSERT_TRUE(unplugStation(0));
    ASSERT_TRUE(plugStation(0));
    ASSERT_TRUE(runUntil([f] { return f->StationOnLine; }));
    run(200);
    QWidget* focused = QApplication::focusWidget();
    ASSERT_TRUE(focused == f->SE_VCNF_INJECTION_PID_P || focused == f->SE_VCNF_INJECTION_PID_P->findChild<QLineEdit*>())
        << "the box lost the focus";
    EXPECT_EQ(f->SE_VCNF_INJECTION_PID_P->text(), "32");
    QTest::keyClicks(focused, "1");
    QTest::keyClick(focused, Qt::Key_Tab);
    ASSERT_TRUE(settle());
    EXPECT_EQ(deviceVcnf(53), 321);
    EXPECT_EQ(deviceVcnf(54), 42);
    f->SBAceptar->Click();
}

// Enter ends the typing though the box keeps the focus: it shows the image again when
// another edit changes the field.
TEST_F(TypedSlowly, AfterEnterTheBoxFollowsTheImageAgain)
{
    auto* f = static_cast<TFETCConfiguracion*>(openOnLine("FETCConfiguracion"));
    ASSERT_NE(f, nullptr);
    // The throttle module's opening speed, tenths of %/s.
    typeSlowly(f->SS_ECNF_TPS_VELOCITY, "700", Qt::Key_Return);
    ASSERT_TRUE(settle());
    ASSERT_EQ(deviceEcnf(63), 7000);
    storeEcnf(63, 5000); // as a download would; every form refreshes
    run(200);
    ASSERT_TRUE(f->SS_ECNF_TPS_VELOCITY->hasFocus());
    EXPECT_EQ(f->SS_ECNF_TPS_VELOCITY->text(), "500");
    f->SBAceptar->Click();
}

} // namespace
