/*
 * Checks that stored supervision codes lead to the right row of the variable table, and that the
 * slot descriptions and LED names start out with the expected texts. Codes go through both the row
 * lookup and the index lookup, which must agree; codes without a variable end at row 0.
 */
#include <gtest/gtest.h>

#include "config/Leds.h"
#include "config/Supervision.h"

TEST(Supervision, VariableByStoredCode)
{
    struct Row {
        int code;
        int row;       // supervisionVariableByCode
        int index;     // supervisionVariableIndex
        const char* name;
    } rows[] = {
        {0, 0, 0, "Supervision sin usar"},
        {9, 1, 1, "RPM"},
        {35, 4, 4, "MAP o TPS"},
        {16, 23, 23, "Presion de Aceite"},
        {34, 22, 22, "Relacion Aire/Combustible calculada"},
        {100, 0, 0, "Supervision sin usar"},
        {-5, 0, 0, "Supervision sin usar"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.code);
        const supervision_variable_t& v = supervisionVariableByCode(r.code);
        // Comparing addresses proves that the table's own row is returned, not a copy.
        EXPECT_EQ(&v, &supervisionVariables[r.row]);
        EXPECT_EQ(v.name, r.name);
        EXPECT_EQ(supervisionVariableIndex(r.code), r.index);
    }
    // Every live index appears once, so a stored code always finds its own row back.
    for (int i = 1; i < kSupervisionVariables; ++i)
        EXPECT_EQ(supervisionVariableIndex(supervisionVariables[i].liveIndex + 1), i);

    const supervision_variable_t& map = supervisionVariables[2];
    EXPECT_EQ(map.unit, "[BAR]");
    EXPECT_DOUBLE_EQ(map.scale, 0.001);
    EXPECT_EQ(map.max, 3000);
    EXPECT_EQ(map.decimals, 2);
}

TEST(Supervision, SlotsAndLeds)
{
    EXPECT_EQ(supervisionDescriptions[0].text, "Desconectado");
    EXPECT_EQ(supervisionDescriptions[3].text, "#3");
    for (const TSupervisionDescription& d : supervisionDescriptions)
        EXPECT_EQ(d.variable, &supervisionVariables[0]);
    EXPECT_EQ(ledNames[0], "Led Amarillo");
    EXPECT_EQ(ledNames[5], "Led Azul 1");
    EXPECT_EQ(ledNames[8], "Led Rojo 4");
}
