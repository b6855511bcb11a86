/*
 * Checks the calendar arithmetic and the value slots of TGVar. For the calendar, split breaks a
 * count of seconds from 1970 into date and time through TGVar, and expectMatchesReference compares
 * the result with a date worked out separately by civilFromDays. Some TGVar getters change the
 * count they are given, so the tests check what is left in it as well as what is returned. The
 * last two tests cover text length and which slots an assignment touches.
 */
#include "platform/Gvar.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Independent reference: days since 1970-01-01 to a civil date (proleptic Gregorian).
struct Civil {
    int64_t y;
    int m, d;
};
Civil civilFromDays(int64_t z) {
    // Moves day 0 to 1 March of year 0, so a leap day ends its year and each 400-year era has
    // 146097 days. Day 0 becomes 719468: era 4, year 369 of it, day 306, hence 1 January.
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int d = int(doy - (153 * mp + 2) / 5 + 1);
    const int m = int(mp < 10 ? mp + 3 : mp - 9);
    // January and February close a year counted from March, so they belong to the next civil year:
    // 369 + 1600 + 1 = 1970.
    return {yoe + era * 400 + (m <= 2), m, d};
}

struct Fields {
    int anio, mes, dia, hora, min, seg;
};
Fields split(int32_t count) {
    // The calls go from year down to second on the same count, because ObtenerAnio and ObtenerDias
    // take out what they counted and leave the rest.
    TGVar v;
    Fields f{};
    f.anio = v.ObtenerAnio(count) + 1900;
    f.mes = v.ObtenerMes(count);
    f.dia = v.ObtenerDias(count) + 1;
    f.hora = v.ObtenerHoras(count);
    f.min = v.ObtenerMinutos(count);
    f.seg = v.ObtenerSegundos(count);
    return f;
}

void expectMatchesReference(int32_t count) {
    const int64_t c = count;
    int64_t days = c / 86400;
    int64_t rem = c % 86400;
    // Division truncates toward zero, so a time before 1970 borrows a day: -1 becomes day -1 with
    // 86399 seconds, 23:59:59 on 31 December 1969.
    if (rem < 0) {
        rem += 86400;
        --days;
    }
    const Civil ref = civilFromDays(days);
    const Fields f = split(count);
    EXPECT_EQ(f.anio, ref.y) << count;
    EXPECT_EQ(f.mes, ref.m) << count;
    EXPECT_EQ(f.dia, ref.d) << count;
    EXPECT_EQ(f.hora, rem / 3600) << count;
    EXPECT_EQ(f.min, rem % 3600 / 60) << count;
    EXPECT_EQ(f.seg, rem % 60) << count;
}

}  // namespace

// The sweep counts in 64 bits, as the step past INT32_MAX would overflow an int32_t and the loop
// could not end properly.
TEST(Calendar, SweepAgreesWithDaysFromCivil) {
    // Every ~3.3 days across the whole 32-bit range, plus the edges of every year.
    for (int64_t c = INT32_MIN; c <= INT32_MAX; c += 287953) expectMatchesReference(int32_t(c));
    for (int32_t c : {0, 1, -1, 31536000 - 1, 31536000, 951782400, 951868800, INT32_MAX, INT32_MIN})
        expectMatchesReference(c);
}

TEST(Calendar, NamedDatesAndRemainders) {
    struct Case {
        int32_t count;
        int anio, mes, dia, hora, min, seg;
    } cases[] = {
        {0, 1970, 1, 1, 0, 0, 0},
        {31 * 86400 - 1, 1970, 1, 31, 23, 59, 59},
        {31 * 86400, 1970, 2, 1, 0, 0, 0},
        {951782400, 2000, 2, 29, 0, 0, 0},
        {951868800, 2000, 3, 1, 0, 0, 0},
        {-1, 1969, 12, 31, 23, 59, 59},
        {-31536000, 1969, 1, 1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const Fields f = split(c.count);
        EXPECT_EQ((std::to_string(f.anio) + "-" + std::to_string(f.mes) + "-" + std::to_string(f.dia) + " " +
                   std::to_string(f.hora) + ":" + std::to_string(f.min) + ":" + std::to_string(f.seg)),
                  (std::to_string(c.anio) + "-" + std::to_string(c.mes) + "-" + std::to_string(c.dia) + " " +
                   std::to_string(c.hora) + ":" + std::to_string(c.min) + ":" + std::to_string(c.seg)))
            << c.count;
    }
    TGVar v;
    int32_t n = 1;
    EXPECT_EQ(v.ObtenerAnio(n), 70);
    EXPECT_EQ(n, 1);
    // Exactly the 365 days of 1970, so the year advances to 71 and nothing remains.
    n = 31536000;
    EXPECT_EQ(v.ObtenerAnio(n), 71);
    EXPECT_EQ(n, 0);
    n = 0;
    EXPECT_EQ(v.ObtenerAnio(n), 70);
    EXPECT_FALSE(v.GetEsAnioBisiesto());
}

TEST(Calendar, DurationFieldsTruncateTowardZero) {
    TGVar v;
    // One day and one hour back: rounding down would give -2 days instead of -1 with -3600 left.
    int32_t n = -90000;
    EXPECT_EQ(v.ObtenerDias(n), -1);
    EXPECT_EQ(n, -3600);
    n = 125;
    EXPECT_EQ(v.ObtenerSegundos(n), 5);
    EXPECT_EQ(n, 125);
}

TEST(Calendar, LeapYearRule) {
    // The argument is years since 1900.
    EXPECT_TRUE(esBisiesto(100));   // 2000
    EXPECT_FALSE(esBisiesto(0));    // 1900
    EXPECT_FALSE(esBisiesto(200));  // 2100
    EXPECT_TRUE(esBisiesto(96));    // 1996
    // The first index picks the leap-year row, the second is the month counted from 0.
    EXPECT_EQ(DiasPorMes[1][1], 29);
    EXPECT_EQ(DiasPorMes[0][1], 28);
}

TEST(TGVarValue, TextIsCutTo2047AndAlwaysTerminated) {
    for (size_t len : {size_t(0), size_t(2047), size_t(2048), size_t(5000)}) {
        const std::wstring s(len, L'x');
        TGVar byCtor(s.c_str());
        TGVar byAssign;
        byAssign = s.c_str();
        const size_t want = len < 2047 ? len : 2047;
        EXPECT_EQ(std::wstring(byCtor.GetTexto()).size(), want);
        EXPECT_EQ(std::wstring(byAssign.GetTexto()).size(), want);
        EXPECT_EQ(byCtor.GetTipo(), 3);
    }
}

TEST(TGVarValue, AssignmentCopiesOnlyTheActiveSlot) {
    TGVar v(L"abc");
    // The type changes to 1 and the integer is copied, while the old text stays readable.
    v = TGVar(42);
    EXPECT_EQ(v.GetTipo(), 1);
    EXPECT_EQ(v.GetInt(), 42);
    EXPECT_EQ(std::wstring(v.GetTexto()), L"abc");

    TGVar d(2.5);
    TGVar copy(d);  // copy construction takes every slot
    EXPECT_EQ(copy.GetTipo(), 2);
    EXPECT_EQ(copy.GetDouble(), 2.5);
    v = 'q';
    EXPECT_EQ(v.GetTipo(), 0);
    EXPECT_EQ(v.GetChar(), 'q');
    EXPECT_EQ(v.GetInt(), 42);
    EXPECT_EQ(TGVar::Segundos(90061).GetTipo(), 4);
}
