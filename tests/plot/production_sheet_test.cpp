// SPDX-License-Identifier: MIT
// The production sheet as a page: what it escapes, what it never holds, its
// date, and what it says of a file that is not a whole image. (Its figures
// against checksum's and show's are in cli_sheet_test.cpp; the page in a
// browser is Sheet.InChromium.)
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <cctype>
#include <vector>

#include "files/plan_file.hpp"
#include "image/image_builder.hpp"
#include "plot/production_sheet.hpp"
#include "test_support.hpp"

namespace quorvel {
namespace {

using plot::DateText;
using plot::HtmlText;
using plot::ProductionSheetHtml;
using plot::SheetFacts;

EpromImage ExampleImage() {
    PlanFile plan;
    std::string error;
    EXPECT_EQ(ParsePlanText(test::ExampleText("plan.txt"), plan, error), 1) << error;
    EpromImage image{};
    BuildImage(image, plan.plan);
    return image;
}

SheetFacts Facts(const std::string& name = "radio.bin") {
    SheetFacts facts;
    facts.file_name = name;
    facts.date = 1766620800;  // 2025-12-25
    facts.generator = "quorvel-cli test";
    return facts;
}

void Put(EpromImage& image, std::size_t offset, std::size_t size, std::string_view text) {
    std::memset(image.data() + offset, 0, size);
    std::memcpy(image.data() + offset, text.data(), std::min(size, text.size()));
}

// The attributes of a tag's text ("<name a=\"v\" b ..."), names in lower case.
struct Attribute {
    std::string name, value;
};
std::vector<Attribute> Attributes(const std::string& tag) {
    std::vector<Attribute> out;
    std::size_t at = tag.find_first_of(" \t\n/");  // after the element's name
    while (at != std::string::npos && at < tag.size()) {
        at = tag.find_first_not_of(" \t\n/", at);
        if (at == std::string::npos) break;
        const std::size_t end = std::min(tag.find_first_of(" \t\n=/", at), tag.size());
        Attribute a{tag.substr(at, end - at), ""};
        for (char& c : a.name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        at = end;
        if (at < tag.size() && tag[at] == '=') {
            const char quote = tag[at + 1];
            if (quote == '"' || quote == '\'') {
                const std::size_t last = tag.find(quote, at + 2);
                a.value = tag.substr(at + 2, last - at - 2);
                at = last == std::string::npos ? last : last + 1;
            } else {
                const std::size_t last = std::min(tag.find_first_of(" \t\n", at + 1), tag.size());
                a.value = tag.substr(at + 1, last - at - 1);
                at = last;
            }
        }
        out.push_back(a);
    }
    return out;
}

TEST(HtmlText, EscapesMarkupAndShowsEveryByte) {
    struct Case {
        const char* name;
        std::string text, html;
    } cases[] = {
        {"markup", "<b>&\"'</b>", "&lt;b&gt;&amp;&quot;&#39;&lt;/b&gt;"},
        {"a reference typed as text", "&amp;", "&amp;amp;"},
        {"control bytes as escapes", std::string("a\x01\n\x7F", 4), "a\\x01\\x0a\\x7f"},
        {"a Latin-1 byte as its character", "28\xB0", "28\xC2\xB0"},
        {"a C1 byte of an 8-bit set", "\x9B", "\\x9b"},
        {"UTF-8 as it is",
         "Stra\xC3\x9F"
         "e \xE7\x84\xA1",
         "Stra\xC3\x9F"
         "e \xE7\x84\xA1"},
        {"a NUL", std::string("x\0y", 3), "x\\x00y"},
    };
    for (const Case& c : cases) EXPECT_EQ(HtmlText(c.text), c.html) << c.name;
}

TEST(DateText, DaysOfTimes) {
    struct Case {
        std::int64_t seconds;
        const char* day;
    } cases[] = {
        {0, "1970-01-01"},
        {86399, "1970-01-01"},
        {-1, "1969-12-31"},  // before 1970: the day it is in, not the next
        {-86400, "1969-12-31"},
        {-86401, "1969-12-30"},
        {951782400, "2000-02-29"},
        {1766620800, "2025-12-25"},
        {4107542400, "2100-03-01"},  // 2100 is no leap year
        {plot::kSheetDateLast, "9999-12-31"},
        {plot::kSheetDateFirst, "0000-01-01"},
        {std::numeric_limits<std::int64_t>::max(), "9999-12-31"},
        {std::numeric_limits<std::int64_t>::min(), "0000-01-01"},
    };
    for (const Case& c : cases) EXPECT_EQ(DateText(c.seconds), c.day) << c.seconds;
}

// Every text that comes from the image or its name reaches the page as
// text: the markup it holds appears nowhere raw, its escaped form does.
TEST(ProductionSheet, EveryTextFromTheImageIsEscaped) {
    struct Case {
        const char* where;
        std::size_t offset, size;  // 0, 0: the file name
        std::string text;
    } cases[] = {
        {"memory 0 TX", TextSlotOffset(kModemHalf, 0, kTxSlot), kSlotSize, "<i>x</i>"},
        {"memory 3 RX", TextSlotOffset(kModemHalf, 3, kRxSlot), kSlotSize, "a&b\"c'"},
        {"memory 7 RC", TextSlotOffset(kModemHalf, 7, kRcSlot), kSlotSize, "<hr>"},
        {"tune-up 5", TextSlotOffset(kTuneupHalf, 5, kTxSlot), kSlotSize, "</body>x"},
        {"modem notice", kModemHalf + kTableBlockOffset + kNoticeOffset, kNoticeSize,
         "<script>alert(1)</script><img src=x onerror=alert(2)>"},
        {"tune-up notice", kTuneupHalf + kTableBlockOffset + kNoticeOffset, kNoticeSize, "</p><style>*{}</style>"},
        {"file name (no / in it: the name part is shown)", 0, 0, "<b>radio&\"'.bin<i>"},
    };
    for (const Case& c : cases) {
        EpromImage image = ExampleImage();
        if (c.size) Put(image, c.offset, c.size, c.text);
        const std::string page = ProductionSheetHtml(image, Facts(c.size ? "radio.bin" : c.text));
        EXPECT_EQ(page.find(c.text), std::string::npos) << c.where;
        EXPECT_NE(page.find(HtmlText(c.text)), std::string::npos) << c.where;
        EXPECT_EQ(page.find("<script"), std::string::npos) << c.where;
    }
}

// Whatever the image holds, the page runs nothing and asks for nothing: no
// script, no event handler, no address outside itself; and its policy says so.
TEST(ProductionSheet, RunsNothingAndFetchesNothing) {
    EpromImage image = ExampleImage();
    Put(image, kModemHalf + kTableBlockOffset + kNoticeOffset, kNoticeSize,
        "javascript:alert(1) <a href=\"http://example.org/\" onclick=\"x()\">url(http://x/)</a>");
    const std::string page = ProductionSheetHtml(image, Facts());
    EXPECT_NE(page.find("<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none';"),
              std::string::npos);
    EXPECT_EQ(page.find("<script"), std::string::npos);
    // Inside any tag: no on...= attribute, no src or href but a fragment, and
    // an address only as a namespace's name, which nothing fetches. (Read by
    // hand: a path of the plot is too long a tag for std::regex.)
    for (std::size_t open = page.find('<'); open != std::string::npos; open = page.find('<', open + 1)) {
        const std::size_t close = page.find('>', open);
        ASSERT_NE(close, std::string::npos);
        const std::string tag = page.substr(open, close - open);
        for (const Attribute& a : Attributes(tag)) {
            EXPECT_FALSE(a.name.rfind("on", 0) == 0) << tag.substr(0, 80);
            if (a.name == "src" || a.name == "href" || a.name == "xlink:href" || a.name == "action") {
                EXPECT_EQ(a.value.rfind('#', 0), 0u) << tag.substr(0, 80);
            }
            if (a.name.rfind("xmlns", 0) != 0) {
                EXPECT_EQ(a.value.find("://"), std::string::npos) << a.name;
            }
        }
    }
    // The style sheet fetches nothing either.
    const std::size_t style = page.find("<style>");
    ASSERT_NE(style, std::string::npos);
    const std::string css = page.substr(style, page.find("</style>") - style);
    EXPECT_EQ(css.find("url("), std::string::npos);
    EXPECT_EQ(css.find("@import"), std::string::npos);
    EXPECT_EQ(page.find("<style", style + 1), std::string::npos) << "a second style sheet";
}

TEST(ProductionSheet, PrintsOnA4AndDatesAsGiven) {
    const std::string page = ProductionSheetHtml(ExampleImage(), Facts());
    EXPECT_NE(page.find("@page { size: A4;"), std::string::npos);
    EXPECT_NE(page.find("@media print"), std::string::npos);
    EXPECT_NE(page.find(">2025-12-25<"), std::string::npos);
    EXPECT_NE(page.find("<title>Production sheet: radio.bin</title>"), std::string::npos);
}

// A file that is not a whole image is said to be so, and its figures are of
// the bytes it gave.
TEST(ProductionSheet, FileOfAnotherSizeIsSaid) {
    struct Case {
        std::size_t bytes;
        bool longer;
        const char* said;
    } cases[] = {
        {100, false, "The file holds 100 bytes, not 32768: the checksums are of the 100 bytes read"},
        {kImageSize, true, "The file holds more than 32768 bytes, not 32768: the checksums are of the 32768 bytes"},
        {kImageSize, false, nullptr},
    };
    for (const Case& c : cases) {
        SheetFacts facts = Facts();
        facts.bytes = c.bytes;
        facts.longer = c.longer;
        const std::string page = ProductionSheetHtml(ExampleImage(), facts);
        if (c.said) {
            EXPECT_NE(page.find(c.said), std::string::npos) << c.bytes;
            EXPECT_NE(page.find("<td class=\"text\">" + std::to_string(c.bytes) + "</td>"), std::string::npos);
        } else {
            EXPECT_EQ(page.find("class=\"warning\""), std::string::npos);
        }
    }
}

}  // namespace
}  // namespace quorvel
