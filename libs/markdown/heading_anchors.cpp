/*
 * Turns a heading's visible text into an anchor id and rewrites the heading node so that it
 * renders with that id. The text is decoded one code point at a time, filtered and lower-cased
 * into a slug, which gets a number if the same id was already handed out. One id dispenser has to
 * serve a whole document, since it knows only the ids it gave itself. A slug holds no quotes or
 * angle brackets, so it goes into the tag text unescaped.
 */
#include "markdown/heading_anchors.h"

#include <cmark-gfm-extension_api.h>

#include <QChar>

namespace vellumora::ui::markdown {
namespace {

// Decodes one code point at `i`, advancing it; malformed bytes yield U+FFFD.
char32_t decodeUtf8(std::string_view text, size_t &i)
{
    const auto byte = [&](size_t at) { return static_cast<unsigned char>(text[at]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) {
        ++i;
        return lead;
    }
    int length = 0;
    char32_t codePoint = 0;
    if ((lead & 0xe0) == 0xc0) {
        length = 2;
        codePoint = lead & 0x1f;
    } else if ((lead & 0xf0) == 0xe0) {
        length = 3;
        codePoint = lead & 0x0f;
    } else if ((lead & 0xf8) == 0xf0) {
        length = 4;
        codePoint = lead & 0x07;
    } else {
        ++i;
        return 0xfffd;
    }
    if (i + length > text.size()) {
        i = text.size();
        return 0xfffd;
    }
    for (int k = 1; k < length; ++k) {
        // Only the bytes before the bad one are skipped, so that one is decoded again as a
        // possible lead: C3 41 gives U+FFFD, then "A".
        if ((byte(i + k) & 0xc0) != 0x80) {
            i += k;
            return 0xfffd;
        }
        // For C3 A9, 0x03 shifted by six and joined with 0x29 is 0xE9, "é".
        codePoint = (codePoint << 6) | (byte(i + k) & 0x3f);
    }
    i += length;
    return codePoint;
}

void appendUtf8(std::string &out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xc0 | (c >> 6));
        out += char(0x80 | (c & 0x3f));
    } else if (c < 0x10000) {
        out += char(0xe0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3f));
        out += char(0x80 | (c & 0x3f));
    } else {
        out += char(0xf0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3f));
        out += char(0x80 | ((c >> 6) & 0x3f));
        out += char(0x80 | (c & 0x3f));
    }
}

bool isKeptInSlug(char32_t c)
{
    if (c == '-' || c == '_' || QChar::isLetterOrNumber(c))
        return true;
    switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
        return true;
    default:
        return false;
    }
}

} // namespace

std::string slugify(std::string_view text)
{
    std::string slug;
    slug.reserve(text.size());
    bool pendingDash = false;
    size_t i = 0;
    while (i < text.size()) {
        const char32_t c = decodeUtf8(text, i);
        if (QChar::isSpace(c)) {
            pendingDash = true;
            continue;
        }
        // pendingDash survives a dropped character, so "a & b" gives "a-b" and not "a--b".
        if (!isKeptInSlug(c))
            continue;
        // Leading and trailing white space never becomes a dash.
        if (pendingDash && !slug.empty())
            slug += '-';
        pendingDash = false;
        if (c < 0x80)
            slug += (c >= 'A' && c <= 'Z') ? char(c + ('a' - 'A')) : char(c);
        else
            appendUtf8(slug, QChar::toLower(c));
    }
    return slug;
}

std::string HeadingIds::take(std::string_view headingText)
{
    if (headingText.find_first_not_of(" \t\n\r\f\v") == std::string_view::npos)
        return {};
    std::string base = slugify(headingText);
    if (base.empty())
        base = "section";
    std::string id = base;
    if (m_taken.contains(id)) {
        // Holds the last number tried for this base. Each candidate is still checked, as a heading
        // may itself read "Intro 1": after "Intro 1" and "Intro", a second "Intro" finds "intro-1"
        // taken and gets "intro-2".
        int &suffix = m_nextSuffix[base];
        do {
            id = base + '-' + std::to_string(++suffix);
        } while (m_taken.contains(id));
    }
    m_taken.insert(id);
    return id;
}

void anchorHeading(cmark_node *heading, std::string_view id)
{
    // Read before the type changes below, after which the node has no heading level.
    const std::string level = std::to_string(cmark_node_get_heading_level(heading));
    const std::string open = id.empty() ? "<h" + level + ">" : "<h" + level + " id=\"" + std::string(id) + "\">";
    const std::string close = "</h" + level + ">";

    cmark_node *tags = cmark_node_new(CMARK_NODE_CUSTOM_INLINE);
    cmark_node_set_on_enter(tags, open.c_str());
    cmark_node_set_on_exit(tags, close.c_str());
    // Appending moves the child out of the heading, so the loop ends once that is empty. `tags`
    // joins the heading only afterwards, or it would be appended to itself.
    while (cmark_node *child = cmark_node_first_child(heading))
        cmark_node_append_child(tags, child);

    cmark_node_set_type(heading, CMARK_NODE_CUSTOM_BLOCK);
    // Empty block tags: the renderer only puts the line breaks around the block.
    cmark_node_set_on_enter(heading, "");
    cmark_node_set_on_exit(heading, "");
    cmark_node_append_child(heading, tags);
}

} // namespace vellumora::ui::markdown
