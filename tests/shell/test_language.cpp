// The language switch with two small catalogues in the program's locale folder.
#include "tests/common/MoWriter.h"
#include "ShellFixture.h"
#include "shell/Umain.h"

namespace {

// Adds small translation catalogues to the shell fixture. They are written after the base SetUp,
// which provides ProgramFolder, and before a test builds its window, which makes its language
// items from them.
class Language : public ShellFixture {
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        const QString locale = ProgramFolder + "locale/";
        writeMo(locale + "de/LC_MESSAGES/default.mo",
                {{"&Open", "Ö&ffnen"}, {"Can not open selected file!!", "Datei kann nicht geöffnet werden"}});
        // French has no entry for the open error, so the switch to it shows what happens to a text
        // without a translation.
        writeMo(locale + "fr/LC_MESSAGES/default.mo", {{"&Open", "&Ouvrir"}});
        writeMo(locale + "languagecodes.mo", {{"de", "Deutsch"}, {"fr", "Français"}});
    }
    // Items are found by their name, "MI" plus the language code, as in "MIde". The result is null
    // when there is no such item.
    ui::MenuItem* languageItem(TFMain& m, const QString& name)
    {
        for (ui::MenuItem* i : m.Named("SMLanguage")->Items())
            if (i->Name() == name)
                return i;
        return nullptr;
    }
};

TEST_F(Language, SwitchTranslatesFromTheOriginalsAndIsStored)
{
    TFMain main;
    // One item per translation found, named by its code and showing its language's name.
    QStringList names, captions;
    for (ui::MenuItem* i : main.Named("SMLanguage")->Items()) {
        names << i->Name();
        captions << i->Caption();
    }
    EXPECT_EQ(names, (QStringList{"MIde", "MIfr"}));
    EXPECT_EQ(captions, (QStringList{"Deutsch", "Français"}));
    ui::MenuItem* de = languageItem(main, "MIde");
    ui::MenuItem* fr = languageItem(main, "MIfr");
    // Both pointers are used below, so a missing item must end the test here.
    ASSERT_TRUE(de && fr);
    EXPECT_EQ(de->Caption(), "Deutsch");
    EXPECT_EQ(main.Named("Abrir1")->Caption(), "&Open");

    // Any value other than -1 would do: the switch is expected to put it back to -1, which could
    // not be seen if it already stood there.
    ecuOfferedVersion = 0x500;
    de->Click();
    EXPECT_EQ(main.Named("Abrir1")->Caption(), "Ö&ffnen");
    EXPECT_EQ(main.OpenErrorText, "Datei kann nicht geöffnet werden");
    EXPECT_EQ(main.Caption(), kProgramTitle); // the bare title until the next rebuild
    EXPECT_TRUE(de->Checked());
    EXPECT_FALSE(fr->Checked());
    EXPECT_EQ(main.Options->LangCode(), "de");
    EXPECT_EQ(ecuOfferedVersion, -1);

    // Going from German straight to French shows that lookups start from the original texts.
    // "Ö&ffnen" is no key in the French catalogue; "&Open" is. The open error, missing there,
    // returns to its English original instead of staying German.
    fr->Click();
    EXPECT_EQ(main.Named("Abrir1")->Caption(), "&Ouvrir");
    EXPECT_EQ(main.OpenErrorText, "Can not open selected file!!");
    EXPECT_TRUE(fr->Checked());
    EXPECT_FALSE(de->Checked());
    main.UpdateTitle();
    EXPECT_EQ(main.Caption(), main.TitleText);
}

// The inner scope destroys the first window before the second is built, as between two runs. The
// second is given no language by the test, so it has to pick up German by itself.
TEST_F(Language, TheStoredLanguageAppliesAtTheNextStart)
{
    {
        TFMain first;
        languageItem(first, "MIde")->Click();
    }
    TFMain second;
    EXPECT_EQ(second.Named("Abrir1")->Caption(), "Ö&ffnen");
    EXPECT_TRUE(languageItem(second, "MIde")->Checked());
}

} // namespace
