// The map table editor against the simulated engine unit: each instance opens from the
// main window, steps and typed values reach the device's map, the first on-line tick
// after the download reloads and takes the snapshot, the cursor follows the live words
// and records the lambda of every cell it visits.
#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include <QPaintEvent>
#include <QRegion>
#include <QTest>

#include "config/Image.h"
#include "forms/common/Opcionesavanzadas.h"
#include "maps/Umapeo.h"
#include "tests/common/FormFixture.h"

namespace {

constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
constexpr uint32_t rgb(uint32_t v) { return ((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF); }

class MapEditor : public FormFixture {
protected:
    TFMapeo* openMap(const char* global)
    {
        auto* f = open<TFMapeo>(global);
        EXPECT_TRUE(f && f->isVisible()) << global;
        // The first on-line tick reloads and takes the snapshot Cancel returns to.
        EXPECT_TRUE(f && runUntil([f] { return f->StationOnLine; })) << global;
        return f;
    }
    static void select(TFMapeo& f, int row, int col, int row2 = -1, int col2 = -1)
    {
        f.SGMapeo->SetSelection({col + 1, row + 1, (col2 < 0 ? col : col2) + 1, (row2 < 0 ? row : row2) + 1});
    }
    int imageCell(int slot, int row, int col, bool isSigned = false) const
    {
        const uint8_t b = main->Config->GetMapCell(slot, row, col);
        return isSigned ? int(int8_t(b)) : int(b);
    }
    void setFuelMode(int mode)
    {
        injection_advance_config_t a{};
        main->Config->GetInjectionAdvance(&a);
        a.injectionMode = uint8_t(mode);
        main->Config->SetInjectionAdvance(&a);
    }
    static ui::CellFormat format(TFMapeo& f, int row, int col)
    {
        ui::CellFormat fmt{};
        f.SGMapeo->OnCellFormat(f.SGMapeo, col + 1, row + 1, fmt);
        return fmt;
    }
    // The load as throttle position (word 14) and as manifold pressure (word 9) alike,
    // whichever the load type reads.
    void setLoad(int load)
    {
        setLive(0, 14, uint16_t(int16_t(load)));
        setLive(0, 9, uint16_t(int16_t(load)));
    }
    // Puts the operating point on a cell and waits for the cursor to reach it.
    bool moveCursor(TFMapeo& f, int row, int col)
    {
        const forms::GridAxes& a = f.editor().Axes();
        setLive(0, 8, uint16_t(int16_t(a.colPoints[size_t(col)])));
        setLoad(int(a.rowPoints[size_t(row)]));
        return runUntil([&] { return f.cursorRow() == row && f.cursorCol() == col; });
    }
    // A screen of the widget's own, as a window's backing store keeps it: it starts from
    // the whole widget painted, then takes only the regions the window repaints, each
    // painted as the widget paints such a region; unlike grab(), which paints the whole
    // widget afresh, it keeps what was left unrepainted.
    class Screen : public QObject {
    public:
        explicit Screen(QWidget& w) : w_(w), image_(fresh()) { w.installEventFilter(this); }
        // The whole widget painted afresh, as grab() has it.
        QImage fresh()
        {
            QImage image(w_.size(), QImage::Format_RGB32);
            rendering_ = true;
            w_.render(&image);
            rendering_ = false;
            return image;
        }
        // The picture once the repaints asked for are done.
        const QImage& shown()
        {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
            rendering_ = true;
            for (const QRect& r : asked_)
                w_.render(&image_, r.topLeft(), QRegion(r));
            rendering_ = false;
            asked_ = QRegion();
            return image_;
        }

    protected:
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Paint && !rendering_)
                asked_ += static_cast<QPaintEvent*>(e)->region();
            return false;
        }

    private:
        QWidget& w_;
        bool rendering_ = false;
        QImage image_;
        QRegion asked_;
    };
    static QImage cellArea(const QImage& grid, TFMapeo& f, int row, int col)
    {
        return grid.copy(f.SGMapeo->CellRect(col + 1, row + 1));
    }
};

TEST_F(MapEditor, MenuItemsOpenTheirInstancesShowingTheDevice)
{
    struct Case {
        ui::MenuItem* item;
        const char* global;
        int slot;
        const char* caption;
    } cases[] = {
        {main->Named("MIAdvanceMap"), "FMapeo", 0, "Tabla de Avance 1"},
        {main->Named("MIAFR1"), "FMapeoAFR", 6, "Tabla Lambda 1"},
        {main->Named("TablaCombustibleRampa1"), "FMapeoVE", 3, "Tabla Eficiencia Volumétrica 1"},
        {main->Named("TablaCombustibleRampa2"), "FMapeoVE2", 4, "Tabla Eficiencia Volumétrica 2"},
    };
    // Every map in expert mode (the start configuration has them all simple), injectors
    // and the closed-loop lambda on so its table's item is enabled.
    storeVcnf(3, 0);
    if ((main->Config->GetVcnf(9) & 0xFF) == 0)
        storeVcnf(9, 0x0004);
    if (main->Config->GetVcnf(58) == 0)
        storeVcnf(58, 1);
    ui::MenuItem* ve1 = main->Named("TablaCombustibleRampa1");
    ui::MenuItem* afr1 = main->Named("MIAFR1");
    ASSERT_TRUE(runUntil([&] { return ve1->Visible() && afr1->Enabled(); }));
    for (const Case& c : cases) {
        storeMapCell(c.slot, 7, 9, 42);
        clickMenu(c.item);
        auto* f = dynamic_cast<TFMapeo*>(formInstance(c.global));
        ASSERT_TRUE(f) << c.global;
        EXPECT_TRUE(f->isVisible()) << c.global;
        EXPECT_EQ(f->Caption(), QString::fromUtf8(c.caption));
        EXPECT_EQ(f->mapSlot(), c.slot);
        const double shown = 42 * f->scaleMul() / f->scaleDiv();
        EXPECT_EQ(f->SGMapeo->Cell(10, 8), forms::GridEditor::formatCellValue(shown, f->scaleMul(), f->scaleDiv()))
            << c.global;
        f->SBAceptar->Click();
        EXPECT_FALSE(f->isVisible());
    }
    EXPECT_EQ(FMapeoAFRLearning ? dynamic_cast<TFMapeo*>(FMapeoAFRLearning)->cursorEnabled() : true, false);
}

struct Op {
    bool set;
    double value; // counts to step, or the typed shown value
};
struct Expect {
    int slot, row, col;
    int image;
    double working = kNone; // of the instance's own slot
    const char* text = nullptr;
};
struct EditCase {
    const char* what;
    const char* global;
    int fuelMode;
    bool addLearned;
    std::vector<Expect> stored; // image and device before the edits
    int row, col;
    bool gradual;
    std::vector<Op> ops;
    std::vector<Expect> expect;
};

TEST_F(MapEditor, StepsAndTypedValues)
{
    main->Options->SetUsaAFR(false);
    const EditCase cases[] = {
        {"gradual +1: neighbours keep 0.7 in the working copy",
         "FMapeo", 0, false, {{0, 5, 5, 100}, {0, 5, 6, 100}, {0, 6, 6, 100}}, 5, 5, true, {{false, 1}},
         {{0, 5, 5, 101, 101}, {0, 5, 6, 100, 100.7}, {0, 6, 6, 100, 100.35}}},
        {"gradual +1 twice: the image follows at 1.4",
         "FMapeo", 0, false, {{0, 5, 5, 100}, {0, 5, 6, 100}}, 5, 5, true, {{false, 1}, {false, 1}},
         {{0, 5, 5, 102, 102}, {0, 5, 6, 101, 101.4}}},
        {"gradual -1: neighbours drop a count at once",
         "FMapeo", 0, false, {{0, 5, 5, 100}, {0, 5, 6, 100}}, 5, 5, true, {{false, -1}},
         {{0, 5, 5, 99, 99}, {0, 5, 6, 99, 99.3}}},
        {"+5 stops at the upper limit", "FMapeo", 0, false, {{0, 2, 2, 248}}, 2, 2, false, {{false, 5}},
         {{0, 2, 2, 250, 250}}},
        {"-5 stops at the lower limit", "FMapeo", 0, false, {{0, 2, 2, 2}}, 2, 2, false, {{false, -5}},
         {{0, 2, 2, 0, 0}}},
        {"12.5 degrees stores 62", "FMapeo", 0, false, {{0, 3, 3, 0}}, 3, 3, false, {{true, 12.5}},
         {{0, 3, 3, 62, kNone, "12.4"}}},
        {"12.4 degrees stores 62", "FMapeo", 0, false, {{0, 3, 3, 0}}, 3, 3, false, {{true, 12.4}},
         {{0, 3, 3, 62}}},
        {"lambda view: a step clamps every cell", "FMapeoAFR", 0, false, {{6, 0, 0, 90}, {6, 5, 5, 150}}, 5, 5,
         false, {{false, 1}}, {{6, 0, 0, 105}, {6, 5, 5, 151, kNone, "1.01"}}},
        {"lambda view: a typed value clamps only the selection", "FMapeoAFR", 0, false,
         {{6, 0, 0, 90}, {6, 5, 5, 150}}, 5, 5, false, {{true, 1.1}}, {{6, 0, 0, 90}, {6, 5, 5, 165}}},
        {"learned +4 added: the typed value stores 4 counts less", "FMapeoVE", 0, true,
         {{10, 5, 5, 4}, {3, 5, 5, 100}}, 5, 5, false, {{true, 60.0}},
         {{3, 5, 5, 116, kNone, "60.0"}, {10, 5, 5, 4}}},
        {"additional fuel, 0.05 ms: -10 counts show -0.50 and +1 gives -9", "FMapeoAVE", 1, false,
         {{10, 4, 4, uint8_t(-10)}}, 4, 4, false, {}, {{10, 4, 4, -10, -10, "-0.50"}}},
        {"additional fuel, 0.05 ms: step +1", "FMapeoAVE", 1, false, {{10, 4, 4, uint8_t(-10)}}, 4, 4, false,
         {{false, 1}}, {{10, 4, 4, -9, -9, "-0.45"}}},
        {"additional fuel: -0.35 ms stores -7", "FMapeoAVE", 1, false, {{10, 4, 4, 0}}, 4, 4, false,
         {{true, -0.35}}, {{10, 4, 4, -7, kNone, "-0.35"}}},
        {"volumetric efficiency: +5 on 198 stops at 200, shown 100.0", "FMapeoVE", 0, false, {{3, 2, 2, 198}}, 2, 2,
         false, {{false, 5}}, {{3, 2, 2, 200, 200, "100.0"}}},
        {"fuel time, 0.1 ms: a stored 50 shows 5.0", "FMapeoVE", 2, false, {{3, 4, 4, 50}}, 4, 4, false, {},
         {{3, 4, 4, 50, 50, "5.0"}}},
        {"fuel time, 0.1 ms: 12.3 ms stores 123", "FMapeoVE", 2, false, {{3, 4, 4, 0}}, 4, 4, false,
         {{true, 12.3}}, {{3, 4, 4, 123, kNone, "12.3"}}},
        {"fuel time, 0.1 ms: +5 on 248 stops at 250", "FMapeoVE", 2, false, {{3, 2, 2, 248}}, 2, 2, false,
         {{false, 5}}, {{3, 2, 2, 250, 250, "25.0"}}},
        {"fuel time, 0.1 ms: -1 on 1 gives 0", "FMapeoVE", 2, false, {{3, 2, 2, 1}}, 2, 2, false,
         {{false, -1}}, {{3, 2, 2, 0, 0, "0.0"}}},
        {"second rail, 0.1 ms: 12.3 ms stores 123", "FMapeoVE2", 2, false, {{4, 7, 7, 0}}, 7, 7, false,
         {{true, 12.3}}, {{4, 7, 7, 123, kNone, "12.3"}}},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.what);
        setFuelMode(c.fuelMode);
        for (const Expect& s : c.stored)
            storeMapCell(s.slot, s.row, s.col, uint8_t(s.image));
        TFMapeo* f = openMap(c.global);
        ASSERT_TRUE(f);
        if (c.addLearned)
            f->RBSumarLoAPrendido->SetChecked(true);
        f->RBGradual->SetChecked(c.gradual);
        select(*f, c.row, c.col);
        for (const Op& op : c.ops) {
            if (op.set)
                f->setSelectedCells(op.value);
            else
                f->applyStep(int(op.value));
        }
        const bool isSigned = f->mapSlot() == 10 || f->mapSlot() == 11;
        for (const Expect& e : c.expect) {
            EXPECT_EQ(imageCell(e.slot, e.row, e.col, isSigned && e.slot == f->mapSlot()), e.image)
                << "slot " << e.slot << " cell " << e.row << "," << e.col;
            if (!std::isnan(e.working)) {
                EXPECT_NEAR(f->editor().Working().at(e.row, e.col), e.working, 1e-9);
            }
            if (e.text) {
                EXPECT_EQ(f->SGMapeo->Cell(e.col + 1, e.row + 1), e.text);
            }
        }
        ASSERT_TRUE(settle());
        for (const Expect& e : c.expect)
            EXPECT_EQ(deviceMapCell(e.slot, e.row, e.col), uint8_t(e.image));
        f->RBGradual->SetChecked(false);
        f->SBAceptar->Click();
    }
    setFuelMode(0);
    ASSERT_TRUE(settle());
}

// Each step button's caption says the step a click on it makes, in the table's unit.
TEST_F(MapEditor, StepCaptionsSayTheStepTheButtonsMake)
{
    const struct {
        const char* what;
        const char* global;
        int slot;
        bool usaAfr;
        int fuelMode;
        double perCount; // one stored count in the shown unit
        const char* captions[4]; // +1, +5, -1, -5 counts
    } cases[] = {
        {"advance", "FMapeo", 0, false, 0, 0.2, {"+ 0.2", "+ 1", "- 0.2", "- 1"}},
        {"air/fuel ratio", "FMapeoAFR", 6, true, 0, 0.1, {"+ 0.1", "+ 0.5", "- 0.1", "- 0.5"}},
        {"lambda", "FMapeoAFR", 6, false, 0, 1.0 / 150, {"+ 0.007", "+ 0.033", "- 0.007", "- 0.033"}},
        {"volumetric efficiency", "FMapeoVE", 3, false, 0, 0.5, {"+ 0.5", "+ 2.5", "- 0.5", "- 2.5"}},
        {"fuel time, 0.05 ms", "FMapeoVE", 3, false, 1, 0.05, {"+ 0.05 ms", "+ 0.25 ms", "- 0.05 ms", "- 0.25 ms"}},
        {"fuel time, 0.1 ms", "FMapeoVE", 3, false, 2, 0.1, {"+ 0.1 ms", "+ 0.5 ms", "- 0.1 ms", "- 0.5 ms"}},
    };
    const int start = 140; // inside every table's range, five counts from its ends at least
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        main->Options->SetUsaAFR(c.usaAfr);
        setFuelMode(c.fuelMode);
        storeMapCell(c.slot, 4, 4, uint8_t(start));
        const int slot = c.slot;
        TFMapeo* f = openMap(c.global);
        ASSERT_TRUE(f);
        f->RBGradual->SetChecked(false);
        ui::Button* buttons[] = {f->SBMapeoMas1, f->SBMapeoMas5, f->SBMapeoMenos1, f->SBMapeoMenos5};
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(c.captions[i]);
            EXPECT_EQ(buttons[i]->Caption(), c.captions[i]);
            QTest::mouseClick(f->SGMapeo, Qt::LeftButton, Qt::NoModifier, f->SGMapeo->CellRect(5, 5).center());
            const int before = imageCell(slot, 4, 4);
            QTest::mouseClick(buttons[i], Qt::LeftButton);
            const double made = (imageCell(slot, 4, 4) - before) * c.perCount;
            // The caption's number, to the last digit it shows.
            QString said = buttons[i]->Caption();
            said.remove(" ms").remove(' ');
            const int digits = said.contains('.') ? int(said.size() - said.indexOf('.') - 1) : 0;
            EXPECT_NEAR(made, said.toDouble(), 0.5 * std::pow(10.0, -digits) + 1e-9);
        }
        f->SBAceptar->Click();
    }
    main->Options->SetUsaAFR(false);
    setFuelMode(0);
    ASSERT_TRUE(settle());
}

TEST_F(MapEditor, AStepSendsOnlyTheChangedCellsAndCancelPutsTheDownloadedMapBack)
{
    storeMapCell(0, 8, 8, 120);
    const int before = deviceMapCell(0, 8, 9);
    TFMapeo* f = openMap("FMapeo");
    select(*f, 8, 8);
    f->applyStep(5);
    const int at = slotStorageIndex(0);
    int pending = 0;
    for (int k = 0; k < kMapCells; ++k)
        pending += pendingMaps[at][k] != 0;
    EXPECT_EQ(pending, 1);
    ASSERT_TRUE(settle());
    EXPECT_EQ(deviceMapCell(0, 8, 8), 125);
    EXPECT_EQ(deviceMapCell(0, 8, 9), before);

    f->SBCancelar->Click();
    EXPECT_FALSE(f->isVisible());
    ASSERT_TRUE(settle());
    EXPECT_EQ(deviceMapCell(0, 8, 8), 120);
}

TEST_F(MapEditor, DiscardAndDefaultsReachTheDevice)
{
    storeMapCell(0, 9, 9, 77);
    storeMapCell(0, 1, 9, 7);
    TFMapeo* f = openMap("FMapeo");
    select(*f, 9, 9);
    f->applyStep(1);
    f->SBRestaurar->Click();
    EXPECT_EQ(imageCell(0, 9, 9), 77);
    EXPECT_EQ(f->SGMapeo->Cell(10, 10), "15.4");
    f->SB_RESET->Click();
    // The advance map's default table: 0 but for row 1 (157 at column 9).
    EXPECT_EQ(imageCell(0, 9, 9), 0);
    EXPECT_EQ(f->SGMapeo->Cell(10, 2), "31.4");
    ASSERT_TRUE(settle());
    EXPECT_EQ(deviceMapCell(0, 9, 9), 0);
    EXPECT_EQ(deviceMapCell(0, 1, 9), 157);
    EXPECT_TRUE(f->isVisible());
    f->SBAceptar->Click();
}

TEST_F(MapEditor, TheFirstOnLineTickAfterTheDownloadReloadsOnceAndTakesTheSnapshot)
{
    stationImageValid0 = false;
    TFMapeo* f = open<TFMapeo>("FMapeo");
    ASSERT_TRUE(f);
    select(*f, 2, 2);
    f->applyStep(1);
    run(300);
    EXPECT_FALSE(f->StationOnLine) << "no reload before the download";
    EXPECT_TRUE(f->Config->HasChangedValues()) << "no snapshot before the download";

    // The map as downloaded now, behind the editor's back: only a reload shows it.
    const int at = slotStorageIndex(0);
    imageMaps[at][1 * 16 + 1] = savedMaps[at][1 * 16 + 1] = 60;
    stationImageValid0 = true;
    ASSERT_TRUE(runUntil([&] { return f->StationOnLine; }));
    EXPECT_EQ(f->SGMapeo->Cell(2, 2), "12.0");
    EXPECT_FALSE(f->Config->HasChangedValues()) << "the snapshot holds the step";

    f->applyStep(1);
    run(300);
    EXPECT_TRUE(f->Config->HasChangedValues()) << "one snapshot only";
    f->SBCancelar->Click();
    ASSERT_TRUE(settle());
}

TEST_F(MapEditor, KeysCloseAndStop)
{
    TFMapeo* f = openMap("FMapeo");
    sim->clearCommands(0);
    int key = ui::VK_F10;
    f->FormKeyDown(f, key, {});
    EXPECT_EQ(key, 0);
    EXPECT_TRUE(runUntil([&] {
        for (const auto& c : sim->commands(0))
            if (c[0] == 0)
                return true;
        return false;
    }));
    select(*f, 0, 0);
    const int before = imageCell(0, 0, 0);
    f->applyStep(1);
    key = ui::VK_ESCAPE;
    f->FormKeyDown(f, key, {});
    EXPECT_FALSE(f->isVisible());
    EXPECT_EQ(imageCell(0, 0, 0), before) << "Escape is Cancel";

    f = openMap("FMapeo");
    select(*f, 0, 0);
    f->applyStep(1);
    key = ui::VK_RETURN;
    f->FormKeyDown(f, key, {});
    EXPECT_FALSE(f->isVisible());
    EXPECT_EQ(imageCell(0, 0, 0), before + 1) << "Enter is OK";
    ASSERT_TRUE(settle());
}

TEST_F(MapEditor, SimpleModeCollapsesAndClosesOrOnlyCloses)
{
    // The advance table: both bits of its field, the map collapsed, the word sent.
    storeVcnf(3, 0);
    TFMapeo* f = openMap("FMapeo");
    dialogs->answer(ui::mrYes); // should the curves not hold this table
    f->SB_MODE->Click();
    EXPECT_FALSE(f->isVisible());
    EXPECT_EQ(main->Config->GetVcnf(3) & 0x0600, 0x0600);
    for (int c = 0; c < 16; ++c)
        EXPECT_EQ(imageCell(0, 5, c), 0) << "rows 2-15 cleared";
    ASSERT_TRUE(settle());
    EXPECT_EQ(deviceVcnf(3) & 0x0600, 0x0600);

    // The fuel table of rail 1 while both rails are already simple: nothing collapses again.
    storeVcnf(3, int16_t(main->Config->GetVcnf(3) | 0x6000));
    storeMapCell(3, 7, 7, 99);
    f = openMap("FMapeoVE");
    f->SB_MODE->Click();
    EXPECT_FALSE(f->isVisible());
    EXPECT_EQ(imageCell(3, 7, 7), 99);

    // The additional-fuel table has no simple mode.
    f = openMap("FMapeoAVE");
    EXPECT_FALSE(f->SB_MODE->isVisible());
    f->SB_MODEClick(f);
    EXPECT_TRUE(f->isVisible());
    f->SBAceptar->Click();
}

TEST_F(MapEditor, SimpleModeAsksBeforeLosingATableTheCurvesCannotHold)
{
    struct Case {
        const char* name;
        const char* global;
        std::vector<int> mapSlots;
        int (*table)(int r, int c); // one the curves hold exactly
        int field;                  // the map's bits of VCNF word 3
        bool editFirst;             // a step on one cell just before the switch
        int answer;                 // 0: no question expected
    };
    auto sum = [](int r, int c) { return 100 + 3 * r + c; };
    auto perRow = [](int r, int) { return 120 + 3 * r; };
    const Case cases[] = {
        {"advance, exact: switches at once", "FMapeo", {0}, sum, 0x0600, false, 0},
        {"advance, an edit just before, No", "FMapeo", {0}, sum, 0x0600, true, ui::mrNo},
        {"advance, an edit just before, Yes", "FMapeo", {0}, sum, 0x0600, true, ui::mrYes},
        {"fuel, exact: both rails switch at once", "FMapeoVE", {3, 4}, sum, 0x6000, false, 0},
        {"fuel, an edit of rail 2, No", "FMapeoVE2", {3, 4}, sum, 0x6000, true, ui::mrNo},
        {"air-fuel ratio, exact", "FMapeoAFR", {6}, perRow, 0x1800, false, 0},
        {"air-fuel ratio, an edit, No", "FMapeoAFR", {6}, perRow, 0x1800, true, ui::mrNo},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        storeVcnf(3, 0);
        for (int slot : c.mapSlots)
            for (int r = 0; r < 16; ++r)
                for (int col = 0; col < 16; ++col)
                    storeMapCell(slot, r, col, uint8_t(c.table(r, col)));
        TFMapeo* f = openMap(c.global);
        ASSERT_NE(f, nullptr);
        if (c.editFirst) {
            select(*f, 5, 5);
            f->SBMapeoMas1->Click();
            ASSERT_TRUE(settle());
        }
        std::vector<std::array<uint8_t, 256>> before;
        for (int slot : c.mapSlots) {
            std::array<uint8_t, 256> m{};
            for (int k = 0; k < 256; ++k)
                m[size_t(k)] = deviceMapCell(slot, k / 16, k % 16);
            before.push_back(m);
        }
        dialogs->shown.clear();
        if (c.answer)
            dialogs->answer(c.answer);
        f->SB_MODE->Click();
        ASSERT_TRUE(settle());
        EXPECT_EQ(dialogs->shown.size(), c.answer ? 1u : 0u);
        EXPECT_EQ(dialogs->unscripted, 0);
        if (c.answer && !dialogs->shown.empty()) {
            EXPECT_EQ(dialogs->shown[0].caption, "Cambiar a Modo Simple");
            EXPECT_EQ(dialogs->shown[0].buttons, ui::mbYes | ui::mbNo);
        }
        const bool kept = c.answer == ui::mrNo;
        EXPECT_EQ(f->isVisible(), kept) << "No leaves the table editor open";
        EXPECT_EQ(deviceVcnf(3) & c.field, kept ? 0 : c.field);
        for (size_t k = 0; k < c.mapSlots.size(); ++k)
            for (int cell = 0; cell < 256; ++cell) {
                const uint8_t now = deviceMapCell(c.mapSlots[k], cell / 16, cell % 16);
                if (kept) {
                    ASSERT_EQ(now, before[k][size_t(cell)]) << "slot " << c.mapSlots[k] << " cell " << cell;
                } else if (cell >= 32) {
                    ASSERT_EQ(now, 0) << "collapsed: rows 2-15 cleared";
                }
            }
        for (ui::Form* other : ui::Form::allForms())
            if (other != main && other->isVisible())
                other->hide();
    }
}

TEST_F(MapEditor, CursorFindsTheOperatingPoint)
{
    TFMapeo* f = openMap("FMapeo");
    const forms::GridAxes& a = f->editor().Axes();
    auto mid = [](const std::vector<double>& p, int i) { return int(std::trunc((p[size_t(i)] + p[size_t(i) + 1]) / 2)); };
    const auto& rpm = a.colPoints;
    const auto& load = a.rowPoints;
    struct Case {
        const char* what;
        int rpm, load, row, col;
    } cases[] = {
        {"inside", int(rpm[6]), int(load[6]), 6, 6},
        {"on the midpoints: RPM goes up, load down", mid(rpm, 3), mid(load, 3), 3, 4},
        {"just past the midpoints", mid(rpm, 3) - 1, mid(load, 3) + 1, 4, 3},
        {"below the axes", int(rpm[0]) - 1, int(load[0]) - 1, 0, 0},
        {"above the axes", int(rpm[15]) + 500, int(load[15]) + 500, 15, 15},
    };
    for (const Case& c : cases) {
        setLive(0, 8, uint16_t(int16_t(c.rpm)));
        setLoad(c.load);
        EXPECT_TRUE(runUntil([&] { return f->cursorRow() == c.row && f->cursorCol() == c.col; }))
            << c.what << ": at " << f->cursorRow() << "," << f->cursorCol();
    }
    // The cursor keeps running while another window is in front.
    main->Activate();
    EXPECT_FALSE(f->IsActive());
    EXPECT_TRUE(moveCursor(*f, 9, 2));
    f->SBAceptar->Click();
}

// Only the cells that change are repainted: what the screen shows must still be what
// the grid draws, at the cell the cursor left as at the one it reached.
TEST_F(MapEditor, TheScreenFollowsTheCursorAndTheLambdaItRecords)
{
    TFMapeo* f = openMap("FMapeo");
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f));
    // The window paints only once it has taken the platform's word that it is shown.
    ASSERT_TRUE(runUntil([&] {
        QCoreApplication::processEvents();
        return f->testAttribute(Qt::WA_Mapped);
    }));
    f->clearLambdaInfo();
    select(*f, 0, 0);
    setLive(0, 16, 950);
    ASSERT_TRUE(moveCursor(*f, 4, 4));
    ASSERT_TRUE(runUntil([&] { return f->lambdaInfo(4, 4) == 6; }));
    struct Step {
        const char* what;
        int row, col, lambda, index;
    } steps[] = {
        {"the cursor moves on", 10, 12, 950, 6},
        {"the lambda changes under the cursor", 10, 12, 1400, 1},
        {"the cursor moves into the next column", 10, 13, 1400, 1},
        {"the cursor returns to a visited cell", 4, 4, 688, 9},
    };
    Screen screen(*f->SGMapeo);
    QImage before = screen.shown();
    ASSERT_TRUE(before == screen.fresh());
    int fromRow = 4, fromCol = 4;
    for (const Step& s : steps) {
        setLive(0, 16, uint16_t(s.lambda));
        ASSERT_TRUE(moveCursor(*f, s.row, s.col)) << s.what;
        ASSERT_TRUE(runUntil([&] { return f->lambdaInfo(s.row, s.col) == s.index; })) << s.what;
        const QImage shown = screen.shown();
        EXPECT_TRUE(shown == screen.fresh()) << s.what << ": the screen is not what the grid draws";
        EXPECT_FALSE(cellArea(shown, *f, s.row, s.col) == cellArea(before, *f, s.row, s.col)) << s.what << ": the cell reached";
        if (fromRow != s.row || fromCol != s.col) {
            EXPECT_FALSE(cellArea(shown, *f, fromRow, fromCol) == cellArea(before, *f, fromRow, fromCol)) << s.what << ": the cell left";
        }
        before = shown;
        fromRow = s.row;
        fromCol = s.col;
    }
    f->SBAceptar->Click();
}

TEST_F(MapEditor, TheLoadTypeChoosesTheLiveWordOfTheLoad)
{
    TFMapeo* f = openMap("FMapeo");
    // Word 14 is the throttle position, word 9 the manifold pressure; the word the type
    // does not read is set where it would put the cursor on the other edge.
    constexpr int kLow = -100, kHigh = 30000;
    struct Case {
        int loadType; // VCNF 26 bits 0-3, the advance map's load axis
        int word14, word9;
        int row;
    } cases[] = {
        {0, kHigh, kLow, 15}, {0, kLow, kHigh, 0}, {8, kHigh, kLow, 15}, {8, kLow, kHigh, 0},
        {1, kLow, kHigh, 15}, {1, kHigh, kLow, 0}, {2, kLow, kHigh, 15}, {7, kHigh, kLow, 0},
        {9, kLow, kHigh, 15}, {9, kHigh, kLow, 0},
    };
    setLive(0, 8, 3000);
    for (const Case& c : cases) {
        storeVcnf(26, int16_t(c.loadType));
        setLive(0, 14, uint16_t(int16_t(c.word14)));
        setLive(0, 9, uint16_t(int16_t(c.word9)));
        ASSERT_TRUE(runUntil([&] {
            return main->Comm->GetSystemVar(14) == uint16_t(int16_t(c.word14)) &&
                   main->Comm->GetSystemVar(9) == uint16_t(int16_t(c.word9));
        }));
        // One tick with these words and this type (it takes the reload the type asks for).
        f->Timer1.Fire();
        EXPECT_EQ(f->cursorRow(), c.row) << "load type " << c.loadType << ", word 14 " << c.word14;
    }
    f->SBAceptar->Click();
}

TEST_F(MapEditor, LambdaIsRecordedPerCellAndDrawn)
{
    TFMapeo* f = openMap("FMapeo");
    f->clearLambdaInfo();
    select(*f, 0, 0);
    ASSERT_TRUE(moveCursor(*f, 4, 4));
    struct Case {
        int live, stored, index;
        uint32_t cursor;
    } cases[] = {
        {1312, 1312, 1, rgb(0x0000FF)}, {1400, 1400, 1, rgb(0x0000FF)}, {1311, 1311, 2, rgb(0x0080C0)},
        {688, 688, 9, rgb(0xC02020)},   {600, 600, 10, rgb(0xC02020)},  {1500, 1400, 1, rgb(0x0000FF)},
        {500, 600, 10, rgb(0xC02020)},
    };
    for (const Case& c : cases) {
        setLive(0, 16, uint16_t(c.live));
        EXPECT_TRUE(runUntil([&] { return f->lambdaInfo(4, 4) == c.index && f->liveLambda() == c.stored; }))
            << c.live << ": index " << int(f->lambdaInfo(4, 4)) << ", lambda " << f->liveLambda();
        const ui::CellFormat fmt = format(*f, 4, 4);
        EXPECT_EQ(fmt.BackgroundColor, c.cursor) << c.live;
        EXPECT_EQ(fmt.BevelLight, rgb(0x000080)) << c.live;
    }
    // Inside the selection the cursor is drawn darker, with yellow bevels.
    select(*f, 4, 4);
    setLive(0, 16, 1400);
    ASSERT_TRUE(runUntil([&] { return f->liveLambda() == 1400; }));
    EXPECT_EQ(format(*f, 4, 4).BackgroundColor, rgb(0x00807F));
    EXPECT_EQ(format(*f, 4, 4).BevelLight, rgb(0xFFFF00));
    select(*f, 0, 0);

    // A cell visited at 0.95 keeps its pale colour after the cursor left, and after closing.
    setLive(0, 16, 950);
    ASSERT_TRUE(runUntil([&] { return f->lambdaInfo(4, 4) == 6; }));
    ASSERT_TRUE(moveCursor(*f, 10, 12));
    EXPECT_EQ(format(*f, 4, 4).BackgroundColor, rgb(0xBDD9A6));
    ASSERT_TRUE(settle());
    screenshot(*f, "map_editor_advance");
    f->SBAceptar->Click();
    f = openMap("FMapeo");
    EXPECT_EQ(f->lambdaInfo(4, 4), 6);
    f->SBBorrarInfoLambda->Click();
    EXPECT_EQ(f->lambdaInfo(4, 4), 0);
    EXPECT_EQ(format(*f, 4, 4).BackgroundColor, main->spSkinData1->SkinColors.cWindow);
    f->SBAceptar->Click();
}

// Fuel calibrated as injection time in 0.1 ms: what the table shows and what its value box
// and step buttons allow, then a step clicked on a cell near the top.
TEST_F(MapEditor, FuelTimeInTenthsOfAMillisecond)
{
    setFuelMode(2);
    storeMapCell(3, 2, 2, 248);
    TFMapeo* f = openMap("FMapeoVE");
    ASSERT_TRUE(f);
    EXPECT_EQ(f->Caption(), QString::fromUtf8("Tiempo de Inyección para la Rampa Principal"));
    EXPECT_EQ(f->SBMapeoMas1->Caption(), "+ 0.1 ms");
    EXPECT_EQ(f->SBMapeoMas5->Caption(), "+ 0.5 ms");
    EXPECT_EQ(f->SBMapeoMenos1->Caption(), "- 0.1 ms");
    EXPECT_EQ(f->SBMapeoMenos5->Caption(), "- 0.5 ms");
    EXPECT_DOUBLE_EQ(f->SE_MAPEO->MinValue(), 0);
    EXPECT_DOUBLE_EQ(f->SE_MAPEO->MaxValue(), 25.0);
    EXPECT_EQ(f->SE_MAPEO->Decimals(), 1);
    EXPECT_EQ(f->SGMapeo->Cell(3, 3), "24.8");

    QTest::mouseClick(f->SGMapeo, Qt::LeftButton, Qt::NoModifier, f->SGMapeo->CellRect(3, 3).center());
    QTest::mouseClick(f->SBMapeoMas5, Qt::LeftButton);
    EXPECT_EQ(imageCell(3, 2, 2), 250);
    EXPECT_EQ(f->SGMapeo->Cell(3, 3), "25.0");
    ASSERT_TRUE(settle());
    EXPECT_EQ(deviceMapCell(3, 2, 2), 250);
    f->SBAceptar->Click();
    setFuelMode(0);
    ASSERT_TRUE(settle());
}

// Only a running engine's lambda is a measurement: the words of a stopped engine leave
// no mark, wherever they put the cursor.
TEST_F(MapEditor, LambdaIsRecordedOnlyWhileTheEngineRuns)
{
    TFMapeo* f = openMap("FMapeo");
    const forms::GridAxes& a = f->editor().Axes();
    struct Case {
        const char* what;
        int rpm;
        int index; // what the cursor's cell records
    } cases[] = {
        {"stopped", 0, 0},
        {"reported below zero", -1, 0},
        {"idling", int(a.colPoints[2]), 6},
        {"below the first breakpoint", int(a.colPoints[0]) - 1, 6},
    };
    for (const Case& c : cases) {
        f->clearLambdaInfo();
        setLive(0, 16, 950);
        setLoad(int(a.rowPoints[5]));
        setLive(0, 8, uint16_t(int16_t(c.rpm)));
        ASSERT_TRUE(runUntil([&] { return main->Comm->GetSystemVar(8) == uint16_t(int16_t(c.rpm)); })) << c.what;
        mainTicks(4);
        ASSERT_EQ(f->cursorRow(), 5) << c.what;
        EXPECT_EQ(f->lambdaInfo(f->cursorRow(), f->cursorCol()), c.index) << c.what;
    }
    f->SBAceptar->Click();
}

// A reconnection leaves the record as the running engine made it: the link's zero words
// until the unit's first live values are no visit of the lowest cell.
TEST_F(MapEditor, ReconnectionRecordsNoVisit)
{
    // The fuel tables in expert mode, injectors on rail 1, so the item opens the table.
    storeVcnf(3, 0);
    if ((main->Config->GetVcnf(9) & 0xFF) == 0)
        storeVcnf(9, 0x0004);
    ASSERT_TRUE(runUntil([&] { return main->Named("TablaCombustibleRampa1")->Visible(); }));
    clickMenu("TablaCombustibleRampa1");
    auto* f = dynamic_cast<TFMapeo*>(formInstance("FMapeoVE"));
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(runUntil([f] { return f->StationOnLine; }));
    ASSERT_TRUE(activate(f));
    QTest::mouseClick(f->SBBorrarInfoLambda, Qt::LeftButton);
    setLive(0, 16, 950);
    ASSERT_TRUE(moveCursor(*f, 3, 2));
    ASSERT_TRUE(runUntil([&] { return f->lambdaInfo(3, 2) == 6; }));
    ASSERT_TRUE(unplugStation(0));
    ASSERT_TRUE(plugStation(0));
    ASSERT_TRUE(runUntil([&] { return f->cursorRow() == 3 && f->cursorCol() == 2; }));
    mainTicks(4);
    for (int r = 0; r < 16; ++r)
        for (int c = 0; c < 16; ++c)
            EXPECT_EQ(f->lambdaInfo(r, c), r == 3 && c == 2 ? 6 : 0) << "row " << r << ", column " << c;
    select(*f, 8, 8);
    EXPECT_EQ(format(*f, 0, 0).BackgroundColor, main->spSkinData1->SkinColors.cWindow) << "no pale mark";
    f->SBAceptar->Click();
}

TEST_F(MapEditor, FuelTableScreenshot)
{
    setFuelMode(1);
    TFMapeo* f = openMap("FMapeoVE");
    select(*f, 3, 2, 6, 5);
    f->showSelectionMean();
    EXPECT_EQ(f->Caption(), QString::fromUtf8("Tiempo de Inyección para la Rampa Principal"));
    EXPECT_EQ(f->SBMapeoMas1->Caption(), "+ 0.05 ms");
    EXPECT_TRUE(f->RBSumarLoAPrendido->isVisible());
    run(200);
    screenshot(*f, "map_editor_fuel");
    f->SBAceptar->Click();
    setFuelMode(0);
    ASSERT_TRUE(settle());
}

} // namespace
