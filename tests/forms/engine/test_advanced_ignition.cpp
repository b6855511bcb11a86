// The advanced ignition form against the simulated engine unit: the advance return
// rate in the advance-corrections record and the per-cylinder offsets record.

#include <array>

#include "tests/common/FormFixture.h"
#include "components/GEdit.h"
#include "config/Crc.h"
#include "forms/engine/Uconfiguracionencedidoavanzada.h"

namespace {

using Advanced = TFConfiguracionEncedidoAvanzada;

// Slot, first row and size of each record, with 16 cells to a row: the 48 rate bytes fill rows 4
// to 6 of slot 7. Both sizes count the checksum, which is the last byte.
constexpr int kRateSlot = 7, kRateRow = 4, kRateBytes = 48;
constexpr int kOffsetSlot = 12, kOffsetRow = 13, kOffsetBytes = 16;

template <size_t N>
using Block = std::array<uint8_t, N>;

class AdvancedIgnition : public FormFixture {
protected:
    // Records have to be stored before this call if the form is to load them. The result is null
    // when no form of this type came up, so callers assert on it first; a station that stays off
    // line is recorded as a failure, but the form is still returned.
    Advanced* openAdvanced()
    {
        clickMenu("AjustesAvanzados1");
        auto* f = dynamic_cast<Advanced*>(formInstance("FConfiguracionEncedidoAvanzada"));
        if (f) {
            EXPECT_TRUE(runUntil([f] { return f->StationOnLine; }));
            run(120);
        }
        return f;
    }
    template <size_t N>
    Block<N> device(int slot, int row) const
    {
        Block<N> b{};
        // Byte i sits at row + i / 16, column i % 16: byte 33 of the rate record is in row 6,
        // column 1.
        for (size_t i = 0; i < N; ++i)
            b[i] = deviceMapCell(slot, row + int(i) / 16, int(i) % 16);
        return b;
    }
    template <size_t N>
    void store(int slot, int row, Block<N> b, bool sealed = true)
    {
        // The last byte is overwritten here whatever the caller put in it; the block is passed by
        // value, so the caller's copy stays as it was.
        b[N - 1] = crc8J1850(b.data(), N - 1);
        // XOR with a non-zero constant changes the byte for certain, so the checksum cannot match
        // by chance.
        if (!sealed)
            b[N - 1] ^= 0x5A;
        for (size_t i = 0; i < N; ++i)
            storeMapCell(slot, row + int(i) / 16, int(i) % 16, b[i]);
    }
    template <size_t N>
    static bool sealed(const Block<N>& b)
    {
        return crc8J1850(b.data(), N - 1) == b[N - 1];
    }
};

TEST_F(AdvancedIgnition, TheCylinderCountEnablesTheOffsetsThatExistAndAllShowTheirBytes)
{
    Block<kOffsetBytes> offsets{};
    // Runs from -20 to 15, so both signs are covered; negative values are stored as two's
    // complement bytes.
    for (int k = 0; k < 8; ++k)
        offsets[size_t(k)] = uint8_t(int8_t(5 * k - 20));
    offsets[10] = 0x77; // a field of another form, passed through
    store(kOffsetSlot, kOffsetRow, offsets);
    storeVcnf(6, 4);
    Advanced* f = openAdvanced();
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(f->isVisible());
    // With word 6 at 4, cylinders 5 to 8 are disabled but still have to show their stored bytes.
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(f->SS_OFFSET[k]->Enabled(), k < 4) << k + 1;
        EXPECT_EQ(f->SS_OFFSET[k]->Value(), 5 * k - 20) << k + 1;
    }
    // One count is a tenth: -20 reads "-2.00".
    EXPECT_EQ(f->GE_OFFSET[0]->Text(), "-2.00");
    screenshot(*f, "advanced_ignition");

    f->SS_OFFSET[2]->SetValue(-33);
    // The device cells are read back below, so the change has to settle first.
    ASSERT_TRUE(settle());
    const auto written = device<kOffsetBytes>(kOffsetSlot, kOffsetRow);
    EXPECT_EQ(int8_t(written[2]), -33);
    EXPECT_EQ(written[10], 0x77);
    EXPECT_TRUE(sealed(written));
    EXPECT_EQ(f->GE_OFFSET[2]->Text(), "-3.30");
    f->SBAceptar->Click();
}

TEST_F(AdvancedIgnition, BadChecksumsShowTheDefaultsAndTheFirstChangeWritesWholeSealedRecords)
{
    Block<kRateBytes> rate{};
    // Non-zero filler that differs from the defaults (byte 32 is 35, byte 33 is 36), so a rejected
    // byte that leaked into the form or the new record would show.
    for (size_t i = 0; i < kRateBytes; ++i)
        rate[i] = uint8_t(i + 3);
    store(kRateSlot, kRateRow, rate, false);
    Block<kOffsetBytes> offsets{};
    offsets.fill(0x11);
    store(kOffsetSlot, kOffsetRow, offsets, false);
    storeVcnf(6, 8);
    Advanced* f = openAdvanced();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->SS_advance_return_to_nornal_angle_per_ms->Value(), 10);
    EXPECT_EQ(f->GE_advance_return_to_nornal_angle_per_ms->Text(), "1.00");
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(f->GE_OFFSET[k]->Text(), "0.00") << k + 1;

    // One change for each record, since the two are stored and sealed separately.
    f->SS_advance_return_to_nornal_angle_per_ms->SetValue(25);
    f->SS_OFFSET[5]->SetValue(12);
    ASSERT_TRUE(settle());
    const auto r = device<kRateBytes>(kRateSlot, kRateRow);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(r[size_t(i)], 0) << "curve byte " << i;
    EXPECT_EQ(r[32], 129) << "the cranking advance's default";
    EXPECT_EQ(r[33], 25);
    for (int i = 34; i < 47; ++i)
        EXPECT_EQ(r[size_t(i)], 0) << "reserved byte " << i;
    EXPECT_TRUE(sealed(r));
    const auto o = device<kOffsetBytes>(kOffsetSlot, kOffsetRow);
    // Byte 15 is left out because it holds the checksum.
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(o[size_t(i)], i == 5 ? 12 : 0) << i;
    EXPECT_TRUE(sealed(o));
    f->SBAceptar->Click();
}

TEST_F(AdvancedIgnition, EveryRateWriteClearsTheReservedBytesAndDefaultsKeepTheOffsets)
{
    Block<kRateBytes> rate{};
    // Markers that differ from the defaults: 40 against 129 and 30 against 10, so a kept byte can
    // be told from a reset one.
    rate[5] = 7;
    rate[32] = 40;
    rate[33] = 30;
    for (int i = 34; i < 47; ++i)
        rate[size_t(i)] = 0xA5;
    store(kRateSlot, kRateRow, rate);
    Block<kOffsetBytes> offsets{};
    offsets[0] = uint8_t(int8_t(-70));
    offsets[1] = 9;
    store(kOffsetSlot, kOffsetRow, offsets);
    storeVcnf(6, 8);
    Advanced* f = openAdvanced();
    ASSERT_NE(f, nullptr);
    // Beyond the slider: shown at its end, the display tells the stored value.
    EXPECT_EQ(f->SS_OFFSET[0]->Value(), -50);
    EXPECT_EQ(f->GE_OFFSET[0]->Text(), "-7.00");
    EXPECT_EQ(f->GE_advance_return_to_nornal_angle_per_ms->Text(), "3.00");

    f->SBResetMapa->Click();
    ASSERT_TRUE(settle());
    const auto r = device<kRateBytes>(kRateSlot, kRateRow);
    EXPECT_EQ(r[33], 10);
    // This record had a valid checksum, so its curve and cranking advance survive the reset,
    // unlike in the bad checksum test.
    EXPECT_EQ(r[5], 7);
    EXPECT_EQ(r[32], 40);
    for (int i = 34; i < 47; ++i)
        EXPECT_EQ(r[size_t(i)], 0) << "reserved byte " << i;
    EXPECT_TRUE(sealed(r));
    EXPECT_EQ(f->GE_advance_return_to_nornal_angle_per_ms->Text(), "1.00");
    const auto o = device<kOffsetBytes>(kOffsetSlot, kOffsetRow);
    // Writing back the slider's position would have turned -70 into -50.
    EXPECT_EQ(int8_t(o[0]), -70) << "nothing written until that slider moves";
    EXPECT_EQ(o[1], 9);
    f->SBAceptar->Click();
}

TEST_F(AdvancedIgnition, AnOffsetWrittenElsewhereShowsOnTheNextTick)
{
    storeVcnf(6, 8);
    Advanced* f = openAdvanced();
    ASSERT_NE(f, nullptr);
    cylinder_offsets_config_t rec{};
    // The record is read first so that setting one offset leaves its other bytes alone.
    main->Config->GetCylinderAdvanceOffsets(&rec);
    rec.offsets[7] = -15;
    main->Config->SetCylinderAdvanceOffsets(&rec);
    EXPECT_TRUE(runUntil([f] { return f->SS_OFFSET[7]->Value() == -15; }));
    EXPECT_EQ(f->GE_OFFSET[7]->Text(), "-1.50");
    f->SBCancelar->Click();
}

} // namespace
