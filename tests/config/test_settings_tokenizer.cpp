/*
 * Checks how settings text is cut into numbers, identifiers, strings and braces, and how section
 * names and file paths are resolved. The tokens helpers drain a source into a list that ends with
 * the first negative code, and the tests compare that list with an expected one. Bytes come either
 * from memory or from ChunkedSource, which hands out small pieces or reports a failure, so refills
 * and read errors go through the same tokenizer calls.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/Manarch.h"

using namespace manarch;

namespace {

struct Tok {
    int code;
    std::string text; // identifier or string text; unused otherwise
    double number = 0.0;
};

// Compares only the field that the code gives meaning to, so a brace or an end code matches
// whatever else the token holds. Numbers compare without tolerance: reading 1.2 must give the very
// double that the literal 1.2 gives.
bool operator==(const Tok& a, const Tok& b)
{
    if (a.code != b.code)
        return false;
    if (a.code == kNumber)
        return a.number == b.number;
    if (a.code == kIdentifier || a.code == kString)
        return a.text == b.text;
    return true;
}

// Lets gtest print tokens when a comparison fails. It has to stay in the namespace of Tok, or
// gtest's lookup will not find it.
std::ostream& operator<<(std::ostream& os, const Tok& t)
{
    return os << "{" << t.code << " '" << t.text << "' " << t.number << "}";
}

// Hands out its bytes a few at a time, so tokens straddle buffer refills; optionally
// fails after the bytes instead of ending.
class ChunkedSource : public ManarchSource {
public:
    // The chunk must be at least 1: with 0, read would return 0 while bytes remain, which is also
    // its answer for the end of the data.
    ChunkedSource(std::string bytes, size_t chunk, bool failAtEnd = false)
        : bytes_(std::move(bytes)), chunk_(chunk), failAtEnd_(failAtEnd)
    {
    }
    long read(unsigned char* buffer, size_t n) override
    {
        if (pos_ >= bytes_.size())
            return failAtEnd_ ? -1 : 0;
        // The smallest of the caller's room, the chunk and what is left. "7 abc" in chunks of 2
        // comes out as "7 ", "ab" and "c", and the next call returns 0 or -1.
        size_t k = std::min({n, chunk_, bytes_.size() - pos_});
        std::copy(bytes_.begin() + pos_, bytes_.begin() + pos_ + k, buffer);
        pos_ += k;
        return static_cast<long>(k);
    }

private:
    std::string bytes_;
    size_t chunk_;
    bool failAtEnd_;
    size_t pos_ = 0;
};

// Every token up to and including the first negative code.
std::vector<Tok> tokens(ManarchSource& source)
{
    Manarch m(source);
    std::vector<Tok> out;
    for (;;) {
        int code = m.nextToken();
        Tok t{code, code == kIdentifier || code == kString ? m.token() : std::string()};
        if (code == kNumber)
            t.number = m.number();
        out.push_back(t);
        // The cap ends the loop even if no negative code ever comes; the longest list expected in
        // tokenCases has 7 tokens.
        if (code < 0 || out.size() > 50)
            return out;
    }
}

std::vector<Tok> tokens(const std::string& text)
{
    ManarchMemorySource source(text.data(), text.size());
    return tokens(source);
}

// Must stay above tokenCases, which copies it during initialisation; objects in one file are
// initialised in the order they are defined.
const Tok End{kEndOfData, ""};

struct TokenCase {
    const char* name;
    std::string input;
    std::vector<Tok> expected;
};

// Most inputs end in a blank because a word only counts once a byte follows it: "1 2" yields just
// 1. The rest of a word after its number prefix is dropped, so "12-3" gives 12 and no -3. The
// newline case has no End because its own code is negative and stops the list. The split literals
// keep a hex escape from swallowing the next character, as "\xff5" would.
const TokenCase tokenCases[] = {
    {"numbers take the longest decimal prefix",
     "12.5 -3 12-3 1.2.3 5. -.5 ",
     {{kNumber, "", 12.5}, {kNumber, "", -3}, {kNumber, "", 12}, {kNumber, "", 1.2}, {kNumber, "", 5},
      {kNumber, "", -0.5}, End}},
    {"words with letters are identifiers", "0x10 1e5 A_1 -x 12.5x ",
     {{kIdentifier, "0x10"}, {kIdentifier, "1e5"}, {kIdentifier, "A_1"}, {kIdentifier, "-x"},
      {kIdentifier, "12.5x"}, End}},
    {"a minus after a letter starts a new number", "x-1 ", {{kIdentifier, "x"}, {kNumber, "", -1}, End}},
    {"a word cannot begin with underscore or point", "_foo .5 ",
     {{kIdentifier, "foo"}, {kNumber, "", 5}, End}},
    {"braces stop words and come alone", "{A}{7}",
     {{kOpenBrace, ""}, {kIdentifier, "A"}, {kCloseBrace, ""}, {kOpenBrace, ""}, {kNumber, "", 7},
      {kCloseBrace, ""}, End}},
    {"strings keep backslashes, braces and semicolons", "\"a\\b;{}\" ",
     {{kString, "a\\b;{}"}, End}},
    {"a newline inside a string", "\"ab\ncd\"", {{kNewlineInString, ""}}},
    {"a comment is skipped whole", "; { \" } 12\n{", {{kOpenBrace, ""}, End}},
    {"a comment up to the end of the data", "7 ; nothing after", {{kNumber, "", 7}, End}},
    {"a number at the very end is lost", "1 2", {{kNumber, "", 1}, End}},
    {"a string at the very end is lost", "\"abc", {End}},
    {"a minus sign alone is no number", "- -. ", {{kIdentifier, "-"}, {kIdentifier, "-."}, End}},
    {"blanks, tabs, CR and other punctuation separate", "\t1\r\n,2+3 ",
     {{kNumber, "", 1}, {kNumber, "", 2}, {kNumber, "", 3}, End}},
    {"byte 255 is an ordinary byte", "\xff" "5\xff\"a\xff" "b\" ",
     {{kNumber, "", 5}, {kString, "a\xff" "b"}, End}},
};

} // namespace

TEST(Tokenizer, TokensOfTheFormat)
{
    for (const TokenCase& c : tokenCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tokens(c.input), c.expected);
        // The same bytes handed out one at a time give the same tokens.
        ChunkedSource slow(c.input, 1);
        EXPECT_EQ(tokens(slow), c.expected);
    }
}

TEST(Tokenizer, TokensAcrossBufferRefills)
{
    // Words straddle the 10000-byte buffer.
    std::string text;
    std::vector<Tok> expected;
    for (int i = 0; text.size() < 3 * Manarch::kBufferSize; ++i) {
        text += std::to_string(i) + ".25\tW" + std::to_string(i) + " ";
        // A quarter is exact in binary, so the strict comparison of numbers holds for every i.
        expected.push_back({kNumber, "", i + 0.25});
        // Appended, not prefixed: GCC 12 at -O3 warns falsely on a literal + temporary.
        expected.push_back({kIdentifier, std::string("W").append(std::to_string(i))});
    }
    ManarchMemorySource source(text.data(), text.size());
    Manarch m(source);
    for (const Tok& want : expected) {
        // Reads token by token because the tokens helper would stop after 51.
        int code = m.nextToken();
        Tok got{code, code == kIdentifier ? m.token() : std::string(), code == kNumber ? m.number() : 0.0};
        ASSERT_EQ(got, want);
    }
    EXPECT_EQ(m.nextToken(), kEndOfData);
}

TEST(Tokenizer, ReadErrorIsNotTheEndOfTheData)
{
    ChunkedSource failing("7 abc", 2, /*failAtEnd=*/true);
    Manarch m(failing);
    EXPECT_EQ(m.nextToken(), kNumber);
    EXPECT_EQ(m.nextToken(), kReadError); // inside the word "abc"
    EXPECT_EQ(m.nextToken(), kReadError); // and it stays failed
    // Here the word is complete before the failure, so the section is judged first and the error
    // only shows on the next call.
    ChunkedSource failingBetween("{ X ", 10, true);
    Manarch s(failingBetween);
    EXPECT_EQ(s.nextSection(), kUnknownSection);
    EXPECT_EQ(s.nextSection(), kReadError);
}

TEST(Tokenizer, OverlongTokensStayBounded)
{
    std::string longString = "\"" + std::string(5000, 'a') + "\" ";
    std::string longNumber = std::string(5000, '1') + " ";
    std::string longName = std::string(5000, 'Z') + " ";
    auto s = tokens(longString);
    // Just the string and the end code: the cut-off part must not come back as further tokens.
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0].code, kString);
    EXPECT_EQ(s[0].text.size(), Manarch::kTokenMax);
    // A number too long to keep is not read as some other number.
    EXPECT_EQ(tokens(longNumber).front().code, kIdentifier);
    EXPECT_EQ(tokens(longName).front().text.size(), Manarch::kTokenMax);
}

TEST(Tokenizer, SectionLookup)
{
    // The search runs to the next opening brace, and the token after it must be an identifier to
    // count as a name. In the long row the braces inside the string and the comment are passed
    // over, and the newline ends the comment. A lone "{" has a section without a name, while empty
    // input has no section at all.
    struct Case {
        const char* input;
        int section;
    } cases[] = {
        {"{ STANDARTCONF ", kStandartConf},
        {"{ standartconf ", kUnknownSection},
        {"{ NOT_A_SECTION ", kUnknownSection},
        {"{ 123 ", kNoSectionName},
        {"{ - ", kNoSectionName},
        {"{ \"ETC_CONF\" ", kNoSectionName},
        {"{ }", kNoSectionName},
        {"{", kNoSectionName},
        {"1 2 } x \"{\" ; {\n { ETC_CONF ", kEtcConf},
        {"} 1 2 ", kEndOfData},
        {"", kEndOfData},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        std::string text = c.input;
        ManarchMemorySource source(text.data(), text.size());
        Manarch m(source);
        EXPECT_EQ(m.nextSection(), c.section);
    }
}

TEST(Tokenizer, SectionNameTable)
{
    // Every name finds its own index; spot checks at the edges of each group.
    for (int i = 0; i < kSectionCount; ++i)
        EXPECT_EQ(lookupSectionName(sectionNames[i]), i) << sectionNames[i];
    // Fixed positions are needed as well, since two swapped names would still find their own
    // indexes in the loop above.
    struct Entry {
        int index;
        const char* name;
    } entries[] = {
        {0, "STANDARTCONF"},        {2, "MAPANALISYS"},         {7, "MAPINGCONF_3"},
        {8, "MAPINGCONF_SPARK_1"},  {13, "MAPINGCONF_VE_3"},    {16, "MAPINGCONF_AFR_3"},
        {19, "ETC_MAPCONF"},        {21, "MAPINGCONF_AVE_2"},   {22, "MAPINGCONF_AT_12"},
        {29, "MAPINGCONF_AT_19"},   {30, "GBX_CONF"},           {40, "GBX_MAPCONF_8"},
        {41, "FUBLOCK"},            {42, "QXLUM_V1"},           {73, "QXLUM_V18_105EUPGRADE"},
        {84, "VELKO_CONNECT_V1"},   {99, "VELKO_PANEL_V5"},     {110, "VELKO_RAN_190_V1"},
    };
    for (const Entry& e : entries)
        EXPECT_STREQ(sectionNames[e.index], e.name);
}

TEST(Tokenizer, FileBaseName)
{
    // Only the last dot after the last slash cuts the extension: "a.b.vkran" keeps "a.b", and the
    // dot in "/dir.v2/" is ignored.
    struct Case {
        const char* path;
        const char* base;
        const char* name;
    } cases[] = {
        {"/home/u/Coche 1.vkran", "Coche 1", "Coche 1.vkran"},
        {"coche.vkran", "coche", "coche.vkran"},
        {"/dir.v2/coche", "coche", "coche"},
        {"a.b.vkran", "a.b", "a.b.vkran"},
        {"/dir/", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fileBaseName(c.path), c.base) << c.path;
        EXPECT_EQ(fileName(c.path), c.name) << c.path;
    }
}
