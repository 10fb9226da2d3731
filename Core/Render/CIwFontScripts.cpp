/*
 * Classifies single bytes of Hebrew and Arabic text, rewrites a Hebrew run for display and cuts
 * runs into units given as byte offset and length. The three cutting functions scan the bytes
 * once, and their units cover the run without gap or overlap; an empty run gives no units. The
 * editing flag is the only state kept here.
 */
#include "Core/Render/CIwFontScripts.h"

#include <algorithm>

namespace iw {

namespace ciwfontscripts_detail {

// Shared by the whole process. HebrewDisplayOrder does not consult it, so the decision to reorder
// rests with its caller.
bool editingRightToLeft = false;

bool IsArabicBreak(uint8_t byte) {
    // Each digit breaks a word too, so "12" becomes two units, the 2 first.
    return byte == ' ' || IsLtrNumberChar(byte);
}

}  // namespace ciwfontscripts_detail

using namespace ciwfontscripts_detail;

bool IsHebrewPoint(uint8_t byte) {
    // Holam (201) is a vowel point like its neighbours.
    return (byte >= 192 && byte <= 201) || byte == 203 || byte == 204 || byte == 209 || byte == 210;
}

bool IsLtrNumberChar(uint8_t byte) {
    return (byte >= '0' && byte <= '9') || byte == '$' || byte == '+' || byte == '-' || byte == '/' || byte == '[' ||
           byte == ']';
}

void ComposeHebrewPoint(uint8_t, uint8_t, int32_t, uint8_t*, int32_t) {
    // No face here has a precomposed glyph of a pointed letter: the caller's
    // code stays, and the pair is shaped instead.
}

bool IsEditingRightToLeft() {
    return editingRightToLeft;
}

void SetEditingRightToLeft(bool on) {
    editingRightToLeft = on;
}

// For example "(12-34)" becomes ")43-21(": the parentheses are swapped in place, then the stretch
// "12-34" is reversed as a whole.
std::string HebrewDisplayOrder(std::string_view bytes) {
    std::string out(bytes);
    for (char& c : out) {
        switch (c) {
            case '(': c = ')'; break;
            case ')': c = '('; break;
            case '{': c = '}'; break;
            case '}': c = '{'; break;
            default: break;
        }
    }
    for (size_t i = 0; i < out.size();) {
        if (!IsLtrNumberChar(static_cast<uint8_t>(out[i]))) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < out.size() && IsLtrNumberChar(static_cast<uint8_t>(out[end])))
            ++end;
        std::reverse(out.begin() + static_cast<std::ptrdiff_t>(i), out.begin() + static_cast<std::ptrdiff_t>(end));
        // Going on behind the reversed stretch keeps it from being reversed again.
        i = end;
    }
    return out;
}

std::vector<RunUnit> HebrewUnits(std::string_view bytes) {
    std::vector<RunUnit> units;
    const auto n = static_cast<int32_t>(bytes.size());
    for (int32_t i = 0; i < n;) {
        int32_t end = i;
        while (end < n && IsHebrewPoint(static_cast<uint8_t>(bytes[static_cast<size_t>(end)])))
            ++end;
        if (end < n)
            ++end;  // the character the points sit on
        if (end == i)
            end = i + 1;
        units.push_back({i, end - i});
        i = end;
    }
    return units;
}

// With a letter, a point and a letter, the units are {2, 1} and then {0, 2}.
std::vector<RunUnit> HebrewUnitsFromEnd(std::string_view bytes) {
    std::vector<RunUnit> units;
    auto end = static_cast<int32_t>(bytes.size());
    while (end > 0) {
        int32_t start = end;
        while (start > 0 && IsHebrewPoint(static_cast<uint8_t>(bytes[static_cast<size_t>(start - 1)])))
            --start;
        if (start > 0)
            --start;  // the letter the points sit on
        units.push_back({start, end - start});
        end = start;
    }
    return units;
}

// For two letters, a blank and "7", the units are {3, 1}, {2, 1} and {0, 2}. The bytes inside a
// word keep their logical order.
std::vector<RunUnit> ArabicUnitsFromEnd(std::string_view bytes) {
    std::vector<RunUnit> units;
    auto end = static_cast<int32_t>(bytes.size());
    while (end > 0) {
        int32_t start = end - 1;
        if (!IsArabicBreak(static_cast<uint8_t>(bytes[static_cast<size_t>(start)])))
            while (start > 0 && !IsArabicBreak(static_cast<uint8_t>(bytes[static_cast<size_t>(start - 1)])))
                --start;
        units.push_back({start, end - start});
        end = start;
    }
    return units;
}

}  // namespace iw
