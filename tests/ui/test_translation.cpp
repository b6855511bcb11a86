// Catalogues and the translator: a form is translated from its original texts each
// time, so it can switch languages back and forth.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <string>
#include <utility>
#include <vector>

#include "tests/common/MoWriter.h"
#include "UiTestApp.h"
#include "ui/Controls.h"
#include "ui/Form.h"
#include "ui/Menus.h"
#include "ui/Translation.h"

namespace {

TEST(MoCatalog, ReadsBothByteOrdersAndRefusesDamage)
{
    for (bool big : {false, true}) {
        ui::MoCatalog c;
        ASSERT_TRUE(c.Parse(moBytes({{"Open", "Abrir"}, {"Save", "Guardar"}}, big)));
        EXPECT_EQ(c.Size(), 2u);
        ASSERT_NE(c.Find("Save"), nullptr);
        EXPECT_EQ(*c.Find("Save"), "Guardar");
        EXPECT_EQ(c.Find("Exit"), nullptr);
    }
    ui::MoCatalog c;
    std::string bytes = moBytes({{"Open", "Abrir"}});
    EXPECT_FALSE(c.Parse(bytes.substr(0, bytes.size() - 8))); // strings cut off
    EXPECT_FALSE(c.Parse("not a catalogue at all, really"));
    std::string wrongTable = bytes;
    wrongTable[12] = char(0xF0); // original table beyond the end
    EXPECT_FALSE(c.Parse(wrongTable));
    EXPECT_EQ(c.Size(), 0u);
}

// A catalogue whose `entries` translations all point at one string of `shared` bytes.
std::string sharedTranslationMo(uint32_t entries, uint32_t shared)
{
    std::string out;
    auto word = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(char((v >> (8 * i)) & 0xFF));
    };
    std::string keys;
    std::vector<std::pair<uint32_t, uint32_t>> keyAt;
    const uint32_t stringsAt = 28 + 16 * entries;
    for (uint32_t i = 0; i < entries; ++i) {
        const std::string k = std::string("k").append(std::to_string(i));
        keyAt.push_back({uint32_t(k.size()), stringsAt + uint32_t(keys.size())});
        keys += k + '\0';
    }
    const uint32_t translationAt = stringsAt + uint32_t(keys.size());
    for (uint32_t v : {0x950412deu, 0u, entries, 28u, 28 + 8 * entries, 0u, 0u})
        word(v);
    for (const auto& [len, off] : keyAt) {
        word(len);
        word(off);
    }
    for (uint32_t i = 0; i < entries; ++i) {
        word(shared);
        word(translationAt);
    }
    return out + keys + std::string(shared, 'x') + '\0';
}

TEST(MoCatalog, StringsSharedByManyEntriesAreBounded)
{
    ui::MoCatalog c;
    // A few entries with one translation, as a catalogue may have.
    ASSERT_TRUE(c.Parse(sharedTranslationMo(3, 2)));
    EXPECT_EQ(c.Size(), 3u);
    ASSERT_NE(c.Find("k2"), nullptr);
    EXPECT_EQ(*c.Find("k2"), "xx");
    // 2000 entries on one 64 KB text would keep 128 MB from a 110 KB file.
    EXPECT_FALSE(c.Parse(sharedTranslationMo(2000, 64 * 1024)));
    EXPECT_EQ(c.Size(), 0u);
}

class Translating : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureUiTestApp();
        ASSERT_TRUE(dir.isValid());
        writeMo(dir.filePath("de/LC_MESSAGES/default.mo"), {{"Open", "Öffnen"}, {"Title", "Titel"}, {"one", "eins"}});
        writeMo(dir.filePath("fr/LC_MESSAGES/default.mo"), {{"Open", "Ouvrir"}, {"one", "un"}});
        QDir().mkpath(dir.filePath("it/LC_MESSAGES")); // a folder without catalogue
        tr.SetLocaleFolder(dir.path());
    }
    QTemporaryDir dir;
    ui::Translator tr;
};

TEST_F(Translating, ListsLanguagesThatHaveACatalogue)
{
    EXPECT_EQ(tr.GetListOfLanguages(), (QStringList{"de", "fr"}));
}

TEST_F(Translating, RetranslationStartsFromTheOriginalTexts)
{
    ui::Form form("FT");
    form.SetCaption("Title");
    ui::Label label(&form, "Open");
    ui::RadioGroup group(&form, "Title", {"one", "two"});
    ui::Edit edit(&form, "Open"); // values are not texts to translate
    ui::MenuItem item(&form, "MI", "Open");
    ui::Label excluded(&form, "Open");
    ui::Translator::DoNotTranslate(&excluded);

    tr.UseLanguage("de");
    tr.TranslateComponent(&form);
    EXPECT_EQ(form.Caption(), "Titel");
    EXPECT_EQ(label.Caption(), "Öffnen");
    EXPECT_EQ(group.Caption(), "Titel");
    EXPECT_EQ(group.Items(), (QStringList{"eins", "two"}));
    EXPECT_EQ(item.Caption(), "Öffnen");
    EXPECT_EQ(edit.Text(), "Open");
    EXPECT_EQ(excluded.Caption(), "Open");

    tr.UseLanguage("fr");
    tr.RetranslateComponent(&form);
    EXPECT_EQ(label.Caption(), "Ouvrir");
    EXPECT_EQ(form.Caption(), "Title"); // no French title: back to the original
    EXPECT_EQ(group.Items(), (QStringList{"un", "two"}));

    // A text the code replaced is the new original.
    label.SetCaption("Title");
    tr.UseLanguage("de");
    tr.RetranslateComponent(&form);
    EXPECT_EQ(label.Caption(), "Titel");

    tr.UseLanguage("");
    tr.RetranslateComponent(&form);
    EXPECT_EQ(item.Caption(), "Open");
    EXPECT_EQ(tr.gettext("Open"), "Open");
}

TEST_F(Translating, BoundDomainIgnoresTheLanguage)
{
    writeMo(dir.filePath("languagecodes.mo"), {{"de", "Deutsch"}});
    tr.BindTextDomainToFile("languagecodes", dir.filePath("languagecodes.mo"));
    EXPECT_EQ(tr.dgettext("languagecodes", "de"), "Deutsch");
    tr.UseLanguage("fr");
    EXPECT_EQ(tr.dgettext("languagecodes", "de"), "Deutsch");
    EXPECT_EQ(tr.gettext("Open"), "Ouvrir");
}

} // namespace
