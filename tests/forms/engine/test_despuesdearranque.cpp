// The after-start enrichment form against the simulated engine unit: its 4 x 4 table
// in the after-start record, the stored flag, the defaults and no live cell.

#include "tests/common/FormFixture.h"
#include "config/Crc.h"
#include "forms/engine/Uconfiguracioninyecciondespuesdearranque.h"

namespace {

using AfterStart = TFConfiguracionInyeccionDespuesDeArranque;

// Fixture for a 32-byte record: bytes 0-15 are the signed grid cells row by row, byte 16 is the
// stored flag, bytes 17-30 are other settings and byte 31 is the check byte. Tests seed it with
// storeRecord, open the form, act on it, wait with settle and then compare what deviceByte reads
// back.
class AfterStartForm : public FormFixture {
protected:
    AfterStart* openForm()
    {
        clickMenu("CompensacinpostArranque1");
        auto* f = dynamic_cast<AfterStart*>(formInstance("FConfiguracionInyeccionDespuesDeArranque"));
        if (f) {
            // A timeout records a failure here but the form is still returned; only a failed cast
            // gives the caller null.
            EXPECT_TRUE(runUntil([f] { return f->StationOnLine; }));
            run(120);
        }
        return f;
    }
    // Rows 13-14 of slot 7: the grid, the flag, bytes 17-30 as `tail`, a valid check byte.
    void storeRecord(std::initializer_list<std::pair<int, int8_t>> cells, uint8_t flag, uint8_t tail)
    {
        // Cells the caller does not list stay 0.
        uint8_t b[32] = {};
        for (auto [at, v] : cells)
            b[at] = uint8_t(v);
        b[16] = flag;
        // Adding the index makes neighbouring bytes differ, so a shifted write shows: with tail
        // 0x10, byte 20 holds 0x10 + 20 = 36.
        for (int i = 17; i < 31; ++i)
            b[i] = uint8_t(tail + i);
        // Computed last, because it covers the grid, the flag and the tail.
        b[31] = crc8J1850(b, 31);
        for (int i = 0; i < 32; ++i)
            storeMapCell(7, 13 + i / 16, i % 16, b[i]);
    }
    uint8_t deviceByte(int i) const { return deviceMapCell(7, 13 + i / 16, i % 16); }
    // Row 0 and column 0 of the grid hold the headers, so table cell (1, 2) is selected as column
    // 3, row 2.
    void select(AfterStart* f, int row, int col) { f->SGMapeo->SetSelection({col + 1, row + 1, col + 1, row + 1}); }
};

TEST_F(AfterStartForm, StepsStayWithinFiftyAndSetTheFlag)
{
    struct Case {
        int8_t start;
        double step;
        int8_t stored;
    };
    // -48 - 5 = -53 stops at -50 and 47 + 5 = 52 stops at 50; the other two stay inside the range.
    const Case cases[] = {{-48, -5, -50}, {47, 5, 50}, {10, -1, 9}, {0, 1, 1}};
    for (const Case& c : cases) {
        // The flag starts at 0, so the 1 read back below can only come from the step.
        storeRecord({{6, c.start}}, 0, 0x10);
        AfterStart* f = openForm();
        ASSERT_NE(f, nullptr);
        select(f, 1, 2); // byte 4 x 1 + 2
        f->StepSelectedCells(c.step);
        ASSERT_TRUE(settle());
        EXPECT_EQ(int8_t(deviceByte(6)), c.stored) << int(c.start) << " " << c.step;
        EXPECT_EQ(deviceByte(16), 1);
        EXPECT_EQ(deviceByte(20), 0x10 + 20) << "other settings stay";
        f->SBAceptar->Click();
    }
}

TEST_F(AfterStartForm, TypedValuesTruncateAndEveryStoreSetsTheFlag)
{
    storeRecord({}, 0, 0x20);
    AfterStart* f = openForm();
    struct Case {
        int row, col;
        double typed;
        int8_t stored;
    };
    // -3.7 becomes -3, so the fraction is dropped toward zero, not rounded down; 80 stops at 50.
    // The first case types 0 into an all-zero grid, where only the flag can change.
    const Case cases[] = {{0, 0, 0.0, 0}, {2, 1, -3.7, -3}, {3, 3, 12.9, 12}, {1, 0, 80, 50}};
    for (const Case& c : cases) {
        select(f, c.row, c.col);
        f->SE_CORRECTION->SetValue(c.typed);
        int key = 13;
        // Calls the Enter handler directly, with key code 13, instead of sending a Qt key event.
        f->SE_CORRECTION->OnKeyDown(f->SE_CORRECTION, key, {});
        ASSERT_TRUE(settle());
        EXPECT_EQ(int8_t(deviceByte(4 * c.row + c.col)), c.stored) << c.typed;
        EXPECT_EQ(deviceByte(16), 1) << "also for an all-zero grid";
    }
    screenshot(*f, "despuesdearranque");
    f->SBAceptar->Click();
}

TEST_F(AfterStartForm, DefaultsClearTheGridAndTheFlagOnly)
{
    // The first and last cells are filled; byte 15 is row 3, column 3 of the table, shown at
    // Cell(4, 4).
    storeRecord({{0, 20}, {15, -30}}, 1, 0x30);
    AfterStart* f = openForm();
    EXPECT_EQ(f->SGMapeo->Cell(4, 4).trimmed(), "-30");
    f->SBResetMapa->Click();
    ASSERT_TRUE(settle());
    // The bound includes byte 16, the flag.
    for (int i = 0; i <= 16; ++i)
        EXPECT_EQ(deviceByte(i), 0) << i;
    for (int i = 17; i < 31; ++i)
        EXPECT_EQ(deviceByte(i), uint8_t(0x30 + i)) << i;
    uint8_t b[32];
    for (int i = 0; i < 32; ++i)
        b[i] = deviceByte(i);
    // The grid and flag changed while the tail did not, so this holds only if the check byte was
    // computed again.
    EXPECT_EQ(crc8J1850(b, 31), b[31]);
    EXPECT_EQ(f->SGMapeo->Cell(1, 1).trimmed(), "0");
    f->SBAceptar->Click();
}

// The unit reports no operating point on this table: no cell is drawn as the live one,
// however long the form is on line.
TEST_F(AfterStartForm, HeadersCaptionsAndNoLiveCell)
{
    AfterStart* f = openForm();
    EXPECT_EQ(f->SGMapeo->Cell(0, 0), "[%]");
    EXPECT_EQ(f->SGMapeo->Cell(4, 0), "25 s");
    EXPECT_EQ(f->SGMapeo->Cell(0, 1), "10 °C");
    EXPECT_EQ(f->SBMapeoMenos5->Caption(), "- 5");
    EXPECT_EQ(f->SBMapeoMas1->Caption(), "+ 1");
    f->SGMapeo->SetSelection({3, 3, 3, 3});
    mainTicks(4);
    ui::CellFormat plain{};
    // Cell (2, 1) is the colour reference. It must not be the selected cell, which is why the
    // selection was moved to (3, 3).
    f->SGMapeo->OnCellFormat(f->SGMapeo, 2, 1, plain);
    for (int row = 1; row <= 4; ++row)
        for (int col = 1; col <= 4; ++col) {
            if (row == 3 && col == 3)
                continue; // the selection
            ui::CellFormat cell{};
            f->SGMapeo->OnCellFormat(f->SGMapeo, col, row, cell);
            EXPECT_EQ(cell.BackgroundColor, plain.BackgroundColor) << "cell " << col << "," << row;
        }
    screenshot(*f, "despuesdearranque_no_live_cell");
    f->SBAceptar->Click();
}

} // namespace
