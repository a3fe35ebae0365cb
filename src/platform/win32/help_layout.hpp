// SPDX-License-Identifier: MIT
// The help window's layout (help_layout.cpp): a parsed help document laid
// out at a width, measured with GDI, as boxes of text, table frames, links
// and anchors in document coordinates. A function of its own, so that tests
// can see where every line, link and anchor lies.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/help_document.hpp"
#include "platform/win32/win32_backend.hpp"

namespace quorvel::platform::win32_backend {

// The fonts of a layout, made on first use and deleted with the object.
enum HelpFontFlag : unsigned { kHelpBold = 1, kHelpItalic = 2, kHelpFixed = 4, kHelpUnderline = 8 };
class HelpFonts {
public:
    HelpFonts() = default;
    HelpFonts(const HelpFonts&) = delete;
    HelpFonts& operator=(const HelpFonts&) = delete;
    ~HelpFonts();
    // heading: 0 for body text, -1 for preformatted text, else the heading's level 1..6.
    HFONT Get(int heading, unsigned flags);

private:
    struct Entry {
        int heading;
        unsigned flags;
        HFONT font;
    };
    std::vector<Entry> fonts_;
};

// One piece of text on one line, in document coordinates (y from the top of
// the document, not of the window).
struct HelpTextBox {
    RECT rect;
    std::wstring text;
    HFONT font;
    bool link = false;
};
struct HelpLink {
    RECT rect;
    std::string target;  // the href
};
struct HelpFrame {
    RECT rect;  // a table cell's border
    bool header;
};

struct HelpLayout {
    std::vector<HelpTextBox> boxes;  // sorted by top
    int tallest = 0;                 // the greatest box height
    std::vector<HelpFrame> frames;
    std::vector<HelpLink> links;
    std::vector<std::pair<std::string, int>> anchors;  // name and y, in document order
    int height = 0;                                    // of the whole document

    // The y of the first anchor called name, or -1.
    int AnchorY(std::string_view name) const;
    // The link under point (document coordinates), or nullptr.
    const HelpLink* LinkAt(POINT point) const;
};

// Lays doc out for a window whose client area is width pixels wide,
// measuring with dc.
HelpLayout LayOutHelp(const help::Document& doc, HDC dc, int width, HelpFonts& fonts);

}  // namespace quorvel::platform::win32_backend
