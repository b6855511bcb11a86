/*
 * Looks up the program's fixed texts by number in a constant table and hands them to the
 * translator, so the text written here doubles as the translation key.
 */
#include "forms/common/Resources.h"

#include <map>

#include "ui/Translation.h"

namespace {

const std::map<int, const char*>& table()
{
    // Built on the first call, so the table is ready even when another static object asks for a
    // text during start-up.
    static const std::map<int, const char*> t = {
        {1029, "On Line"},
        {1033, "V"},
        {1035, "Can not open selected file!!"},
        {1036, "Can not save selected file !!"},
        {1039, "No Limit"},
        {1040, "Are you really sure that you want to re-establish the factory default settings?"},
        {1041, "Selected file already exist, replace?"},
        {4256, "NTC 2K"},
        {4257, "NTC 5K"},
        {4258, "NTC 10K"},
        {4259, "NTC 3K"},
        {4260, "NTC 1K"},
        {4261, "NTC 1,5K"},
        {4262, "FIAT 2K"},
        {4387, "Target in Boot Mode"},
        {4704, "A new application version is ready to be installed. The application must be closed during the "
               "installation process. Do you want to proceed?"},
    };
    return t;
}

} // namespace

QString resourceTextAsWritten(int id)
{
    auto it = table().find(id);
    return it == table().end() ? QString() : QString::fromUtf8(it->second);
}

QString loadResourceText(int id) { return ui::translator().gettext(resourceTextAsWritten(id)); }
