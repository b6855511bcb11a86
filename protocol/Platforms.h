/*
 * Maps a platform's record number to its flash range, identifier and display names. The table is
 * constant data, one copy for the whole program however many files include it, and
 * platformDisplayName() scans it from the top and returns the name as a std::string of its own.
 * Rows are matched by record number and not by position, because the numbering has a gap. Code
 * that wants the flash offsets or the identifier has to walk the table itself, as the lookup gives
 * names only.
 */
#pragma once
// The device platforms the stations report as their model: flash layout, identifier and
// the names the window shows.  Records not listed here are platforms without a name.

#include <cstdint>
#include <string>

// The rows fill these fields by position, so a field added or moved here means changing the rows
// too. start and last share a type, as do the three strings, so a swap within either group still
// compiles.
struct PlatformDef {
    // The key of the row, not its index: 29 has no row, so record 30 sits at index 28.
    int record;
    const char* identifier;
    // In the table, a multiple of 0x1000 that lies below last.
    uint32_t start;  // offsets from the flash base
    // In the table, a multiple of 4 just below a rounder boundary: 0xF3FC + 4 = 0xF400, so with a
    // start of 0x1000 the range spans 0xE400 bytes when the four bytes at last are counted.
    uint32_t last;
    // Must not be null: the lookup falls back on it without a test, and a std::string cannot be
    // built from a null pointer.
    const char* name1;
    const char* name2;  // null: the same as name1
};

// Record numbers must stay unique: the lookup stops at the first match, so a second row with the
// same number would never be found by it. Rows 13 to 18 and 23 repeat the identifier as the name.
inline constexpr PlatformDef kPlatforms[] = {
    {1, "QXLUM_V1", 0x1000, 0xF3FC, "QX-LUM-4C (HV 1.0x)", "QX-LUM-6C (HV 1.0x)"},
    {2, "QXLUM_V2", 0x1000, 0xF3FC, "QX-LUM-4C (HV 2.0x)", "QX-LUM-6C (HV 2.0x)"},
    {3, "QXLUM_V3", 0x1000, 0xF3FC, "QX-LUM-4C (HV 3.0x)", "QX-LUM-6C (HV 3.0x)"},
    {4, "QXLUM_V4", 0x1000, 0xF3FC, "QX-LUM-4C (HV 4.0x 5.0x 6.0x)", "QX-LUM-6C (HV 4.0x 5.0x 6.0x)"},
    {5, "QXLUM_V64", 0x1000, 0xF3FC, "QX-LUM-4C (HV 6.40)", "QX-LUM-6C (HV 6.40)"},
    {6, "QXLUM_V7", 0x1000, 0xF3FC, "QX-LUM-4C (HV 7.0x P)", "QX-LUM-6C (HV 7.0x P)"},
    {7, "QXLUM_V4_105", 0x1000, 0xE7FC, "QX-LUM-4C (HV 6.5x)", "QX-LUM-6C (HV 6.5x)"},
    {8, "QXLUM_V64_105", 0x1000, 0xE7FC, "QX-LUM-4C (HV 6.90 E)", nullptr},
    {9, "QXLUM_V7_105", 0x1000, 0xE7FC, "QX-LUM-4C (HV 7.0x)", "QX-LUM-6C (HV 7.0x)"},
    {10, "QXLUM_V7_105_RC", 0x4000, 0x3E7FC, "QX-LUM-4C (HV-7.0x-C)", "QX-LUM-6C (HV-7.0x-C)"},
    {11, "QXLUM_V79_105", 0x1000, 0xE7FC, "QX-LUM-4C (HV-7.89)", nullptr},
    {12, "QXLUM_V8_105", 0x1000, 0xE7FC, "QX-LUM-4C (HV-8.0x)", nullptr},
    {13, "QXSLV1_103R8", 0x1000, 0xF3FC, "QXSLV1_103R8", nullptr},
    {14, "QXSLV1_105R8", 0x1000, 0xE7FC, "QXSLV1_105R8", nullptr},
    {15, "QXSLV1_107RC", 0x8000, 0x3E7FC, "QXSLV1_107RC", nullptr},
    {16, "QXSLV1_105RC", 0x8000, 0x3E7FC, "QXSLV1_105RC", nullptr},
    {17, "QXCNV3_105RC", 0x8000, 0x3E7FC, "QXCNV3_105RC", nullptr},
    {18, "QXCNV3_105R8", 0x1000, 0xE7FC, "QXCNV3_105R8", nullptr},
    {19, "QXLUM_V8_105_DS", 0x1000, 0xE7FC, "QX-LUM-4C DS (HV-9.0x)", nullptr},
    {20, "QXLUM_V10_EXP", 0x1000, 0xE7FC, "QX-LUM-4C (HV-10.x EXP)", nullptr},
    {21, "QXLUM_V11", 0x1000, 0xE7FC, "QX-LUM-4C (HV-11.x)", nullptr},
    {22, "QXLUM_V12", 0x4000, 0x3E7FC, "QX-LUM-4C OBD-II (HV-12.x)", nullptr},
    {23, "QXLUM_TT_V0", 0x10000, 0xFFFFC, "QXLUM_TT_V0", nullptr},
    {24, "QXLUM_V16", 0x4000, 0x3E7FC, "QX-LUM-4C OBD-II (HV-16.x, HV-18.x)", nullptr},
    {25, "QXLUM_V16_DS", 0x4000, 0x3E7FC, "QX-LUM-4C DS (HV-16.x HV-18.x)", nullptr},
    {26, "QXLUM_V18_ID", 0x4000, 0x3FFFC, "QX-LUM-4C ID (HV-18.x)", nullptr},
    {27, "QXLUM_V19", 0x4000, 0x3FFFC, "QX-LUM-6C OBD-II (HV-19.xx HV-24.xx)", nullptr},
    {28, "QXLUM_V19_ID", 0x4000, 0x3FFFC, "QX-LUM-6C ID (HV-19.xx)", nullptr},
    {30, "QXLUM_V18_103", 0x1000, 0xF3FC, "QX-LUM-4C (HV-18.5x)", nullptr},
    {31, "QXLUM_V18_105ECO", 0x4000, 0x3E7FC, "QX-LUM-4C (HV-18.4x)", nullptr},
    {32, "QXLUM_V18_105EUPGRADE", 0x4000, 0x3E7FC, "QX-LUM-4C (HV-18.0x)", nullptr},
    {33, "QXLUM_BGC4_V1", 0x1000, 0xF3FC, "QX-LUM-BG-4C", nullptr},
    {34, "QXLUM_DEVAN_V1", 0x1000, 0xF3FC, "QX-LUM-DEVAN 2.4", nullptr},
    {35, "QXLUM_V22", 0x4000, 0x3E7FC, "QX-48 AO (HV-25.0x)", nullptr},
    {36, "QXLUM_V22_PANEL", 0x4000, 0x3E7FC, "QX-48 O (HV-25.2x)", nullptr},
    {37, "QXLUM_V22_ECO", 0x1000, 0xF3FC, "QX-48 A (HV-25.5x)", "QX-48 (HV-25.5x)"},
    {38, "QXLUM_V22_ECO_PANEL", 0x1000, 0xF3FC, "QX-48 (HV-25.7x)", nullptr},
    {39, "QXLUM_V23_ID", 0x4000, 0x3FFFC, "QX-LUM-4C ID (HV-23.x)", nullptr},
    {40, "VELKO_V18_ID", 0x4000, 0x3FFFC, "RAN-200 (HV-21.x)", nullptr},
    {41, "VELKO_V19_ID", 0x4000, 0x3FFFC, "RAN-3x0 (HV-19.x)", nullptr},
    {42, "VELKO_PANEL_V1", 0x8000, 0x3E7FC, "RAN-150 (HV-1-4)", nullptr},
    {43, "VELKO_CONNECT_V1", 0x8000, 0x3E7FC, "RAN-100", nullptr},
    {44, "VELKO_ETC_V1", 0x4000, 0x3E7FC, "RAN-180 (ETC)", nullptr},
    {45, "QXLUM_V21_405", 0x4000, 0x3FFFC, "QX-LUM-4C OBD-II (HV-21.6x)", nullptr},
    {46, "QXLUM_V22_405_PANEL", 0x4000, 0x3FFFC, "QX-48 O (HV-25.6x)", nullptr},
    {47, "VELKO_V21_405", 0x4000, 0xFFFFC, "RAN-200 (HV-21.6x)", nullptr},
    {48, "VELKO_V24_405", 0x4000, 0xFFFFC, "RAN-300 (HV-24.6x)", nullptr},
    {49, "QXLUM_V21_205", 0x4000, 0x1FFFC, "QX-LUM-4C OBD-II (HV-21.7x)", nullptr},
    {50, "QXLUM_V25_205", 0x4000, 0x1FFFC, "QX-48 AO (HV-25.1x)", nullptr},
    {51, "QXLUM_V25_205_PANEL", 0x4000, 0x1FFFC, "QX-48 O (HV-25.3x)", nullptr},
    {52, "QXLUM_CH24_V27", 0x4000, 0x3FFFC, "QX-24 (HV-27.xx)", nullptr},
    {53, "QXLUM_CH48_V28", 0x1000, 0xF3FC, "QX-48-ECO (HV-28.xx)", nullptr},
    {54, "QXLUM_V21_GD105", 0x4000, 0x3E7FC, "QX-LUM-4C OBD-II (HV-21.8x)", nullptr},
    {55, "QXLUM_V25_GD105", 0x4000, 0x3E7FC, "QX-48 AO (HV-25.4x)", nullptr},
    {56, "QXLUM_V25_GD105_PANEL", 0x4000, 0x3E7FC, "QX-48 O (HV-25.4x)", nullptr},
    {57, "QXLUM_V24_205_VB", 0x4000, 0x1FFFC, "QX-LUM-6C OBD-II (HV-24.2x)", nullptr},
    {58, "VELKO_PANEL_V5", 0x8000, 0x3E7FC, "RAN-150 (HV-5.xx)", nullptr},
    {59, "QXLUM_V30", 0x4000, 0x3E7FC, "QX-LUM-4C OBD-II (HV-30.xx)", nullptr},
    {60, "QXLUM_V30_ID", 0x4000, 0x3FFFC, "QX-LUM-4C ID (HV-30.xx)", nullptr},
    {61, "QXLUM_V30_GD105", 0x4000, 0x3E7FC, "QX-LUM-4C OBD-II (HV-30.8x)", nullptr},
    {62, "VELKO_V30", 0x4000, 0x3FFFC, "RAN-200 (HV-30.0x)", "RAN-200 (HV-30.xx)"},
    {63, "VELKO_V30_405", 0x8000, 0xFFFFC, "RAN-200 (HV-30.4x) USB", nullptr},
    {64, "VELKO_V30_205_USB", 0x8000, 0x3FFFC, "RAN-200 (HV-30.2x) USB", nullptr},
    {65, "VELKO_GBX_19", 0x4000, 0x3FFFC, "RAN-192 (GBX)", nullptr},
    {66, "VELKO_OLMERI_2", 0x8000, 0x3E7FC, "RAN-110 USB", nullptr},
    {67, "VELKO_RAN_250_V1", 0x18000, 0xF3FFC, "RAN-250 (HV-1.xx)", nullptr},
    {68, "VELKO_OLMERI_4", 0x8000, 0x3E7FC, "RAN-110 USB V4", nullptr},
    {69, "VELKO_RAN_190_V1", 0x18000, 0xF3FFC, "RAN-190 inDASH (HV-1.xx)", nullptr},
    {70, "QXLUM_V32_ID", 0x8000, 0x3FFFC, "QX-LUM-4C ID (HV-32.xx)", nullptr},
};

// The platform's name as shown (`second`: the name of its second variant), "" when unknown.
inline std::string platformDisplayName(int platform, bool second)
{
    // Platform 1 gives "QX-LUM-4C (HV 1.0x)", or "QX-LUM-6C (HV 1.0x)" when second is set;
    // platform 8 gives "QX-LUM-4C (HV 6.90 E)" either way, as its name2 is null. The && binds
    // tighter than the ?:, so both conditions together choose name2.
    for (const PlatformDef& d : kPlatforms)
        if (d.record == platform)
            return second && d.name2 ? d.name2 : d.name1;
    // Reached for 0, 29, negative numbers and those above 70. No row has an empty name, so a
    // caller can tell an unknown platform by the empty result.
    return "";
}
