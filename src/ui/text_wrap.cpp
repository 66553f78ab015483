/*
 * Breaks text greedily into lines, taking the width of each trial string from the caller's
 * `width_of`. `wrap_lines` splits at newlines and hands each piece to `wrap_paragraph`, which
 * joins words while they fit and cuts overlong ones with `fitting_prefix`. Finished lines go into
 * one shared vector in reading order. Every paragraph adds at least one line, so empty text gives
 * one empty line.
 */
#include "ui/text_wrap.h"

namespace kestrune {

namespace {

bool is_continuation(char c) noexcept
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The length of the longest prefix of `word` that fits, ending on a character
// boundary; at least one whole character.
std::size_t fitting_prefix(std::string_view word, float max_width,
                           const std::function<float(std::string_view)>& width_of)
{
    // The first character is taken unmeasured with all its bytes, so the caller moves forward even
    // when `max_width` is narrower than one character.
    std::size_t first = 1;
    while (first < word.size() && is_continuation(word[first])) {
        ++first;
    }
    std::size_t best = first;
    for (std::size_t end = first; end < word.size();) {
        std::size_t next = end + 1;
        while (next < word.size() && is_continuation(word[next])) {
            ++next;
        }
        if (width_of(word.substr(0, next)) > max_width) {
            break;
        }
        best = next;
        end = next;
    }
    return best;
}

// At one unit a character and a width of 5, "ab cdefghi" gives "ab", then "cdefg", and "hi" stays
// in `line` for a following word to join.
void wrap_paragraph(std::string_view paragraph, float max_width,
                    const std::function<float(std::string_view)>& width_of, std::vector<std::string>& lines)
{
    std::string line;
    std::size_t at = 0;
    while (at <= paragraph.size()) {
        std::size_t space = paragraph.find(' ', at);
        if (space == std::string_view::npos) {
            space = paragraph.size();
        }
        std::string_view word = paragraph.substr(at, space - at);
        at = space + 1;
        const std::string candidate = line.empty() ? std::string(word) : line + " " + std::string(word);
        if (line.empty() || width_of(candidate) <= max_width) {
            line = candidate;
        } else {
            lines.push_back(line);
            line = std::string(word);
        }
        // A word wider than a whole line goes in pieces.
        while (width_of(line) > max_width && line.size() > 1) {
            const std::size_t cut = fitting_prefix(line, max_width, width_of);
            // A lone multi-byte character that is too wide comes back whole; cutting it off would
            // leave `line` empty.
            if (cut >= line.size()) {
                break;
            }
            lines.push_back(line.substr(0, cut));
            line.erase(0, cut);
        }
    }
    lines.push_back(line);
}

} // namespace

std::vector<std::string> wrap_lines(std::string_view text, float max_width,
                                    const std::function<float(std::string_view)>& width_of)
{
    std::vector<std::string> lines;
    std::size_t at = 0;
    for (;;) {
        const std::size_t end = text.find('\n', at);
        wrap_paragraph(text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at), max_width,
                       width_of, lines);
        if (end == std::string_view::npos) {
            break;
        }
        // After a final newline `at` equals the text's size, which `substr` accepts, so the text
        // ends with an empty line.
        at = end + 1;
    }
    return lines;
}

} // namespace kestrune
