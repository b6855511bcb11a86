#pragma once
// The program's string table: texts by id, passed through the translation of the
// language in use.

#include <QString>

// The text of a string-table id in the current language; "" for an unknown id.
QString loadResourceText(int id);
// The text as written in the table (not translated); "" for an unknown id.
QString resourceTextAsWritten(int id);
