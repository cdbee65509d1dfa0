// Text to bitmap over FreeType, with fonts found through fontconfig.
#include "engine/platform/text_renderer.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <sys/stat.h>
#include <map>
#include <mutex>
#include <type_traits>

#include "clib/file/anchored_paths.h"
#include "clib/memory/memory_manager.h"
#include "engine/platform/image_decoder.h"
#include "engine/platform/system.h"

namespace engine {
namespace platform {

void TextBitmap::freePixels() {
    if (pixels) clib::memory_manager::get_mutable_instance().free(pixels);
    pixels = nullptr;
    width = height = 0;
}

bool parseFontAliases(const char* text, std::vector<std::pair<std::string, std::string>>* out, std::string* why) {
    std::vector<std::pair<std::string, std::string>> aliases;
    bool whole = true;
    if (text) {
        auto trim = [](std::string s) {
            const char* blanks = " \t\r\n";
            const std::size_t a = s.find_first_not_of(blanks);
            if (a == std::string::npos) return std::string();
            const std::size_t b = s.find_last_not_of(blanks);
            return s.substr(a, b - a + 1);
        };
        std::string all(text);
        std::size_t start = 0;
        while (start <= all.size()) {
            std::size_t end = all.find(';', start);
            if (end == std::string::npos) end = all.size();
            const std::string item = all.substr(start, end - start);
            const std::size_t eq = item.find('=');
            std::string from = eq == std::string::npos ? trim(item) : trim(item.substr(0, eq));
            std::string to = eq == std::string::npos ? std::string() : trim(item.substr(eq + 1));
            if (!from.empty() && !to.empty())
                aliases.emplace_back(std::move(from), std::move(to));
            else if (!trim(item).empty())
                whole = false;  // a name without its installed font, or the reverse
            start = end + 1;
        }
    }
    if (!whole && why) *why = "expected Name=Installed name entries separated by ;";
    if (out) *out = std::move(aliases);
    return whole;
}

std::vector<std::pair<std::string, std::string>> parseFontAliases(const char* text) {
    std::vector<std::pair<std::string, std::string>> out;
    parseFontAliases(text, &out, nullptr);
    return out;
}

namespace {

constexpr const char* kSubstituteFont = "MarkerFelt-Wide";
constexpr const char* kDefaultFallbackFont = "WenQuanYi Micro Hei";

struct Renderer {
    std::mutex mutex;
    FT_Library library = nullptr;
    bool fontconfigReady = false;
    bool settingsRead = false;
    std::vector<std::pair<std::string, std::string>> aliases;
    std::string fallbackName;
    std::map<std::string, FT_Face> faces;          // "file#index" -> face
    std::map<FT_Face, int> faceSizes;              // face -> pixel size last set on it
    std::map<std::string, FontChoice> resolved;    // requested name -> choice
    bool fallbackResolved = false;
    FontChoice fallback;
};

Renderer& renderer() {
    static Renderer* r = new Renderer();  // lives for the process
    return *r;
}

void readSettings(Renderer& r) {
    if (r.settingsRead) return;
    r.settingsRead = true;
    r.aliases = parseFontAliases(getSetting("GAMECLIENT_FONT_ALIASES"));
    const char* fallback = getSetting("GAMECLIENT_FONT_FALLBACK");
    r.fallbackName = fallback && *fallback ? fallback : kDefaultFallbackFont;
}

bool ensureFontconfig(Renderer& r) {
    if (!r.fontconfigReady) r.fontconfigReady = FcInit() == FcTrue;
    return r.fontconfigReady;
}

// A font whose `object` (postscript name, full name or family) is exactly
// `name`; fontconfig's list does no substitution, so nothing else answers.
// Among several faces the upright, regular-weight, normal-width one wins.
bool findExact(const char* object, const char* name, FontChoice* out) {
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) return false;
    FcPatternAddString(pattern, object, reinterpret_cast<const FcChar8*>(name));
    FcObjectSet* objects = FcObjectSetBuild(FC_FILE, FC_INDEX, FC_WEIGHT, FC_SLANT, FC_WIDTH, nullptr);
    FcFontSet* set = objects ? FcFontList(nullptr, pattern, objects) : nullptr;
    bool found = false;
    int bestScore = 0;
    if (set) {
        for (int i = 0; i < set->nfont; ++i) {
            FcChar8* file = nullptr;
            if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch) continue;
            int index = 0, weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN, width = FC_WIDTH_NORMAL;
            FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, &index);
            FcPatternGetInteger(set->fonts[i], FC_WEIGHT, 0, &weight);
            FcPatternGetInteger(set->fonts[i], FC_SLANT, 0, &slant);
            FcPatternGetInteger(set->fonts[i], FC_WIDTH, 0, &width);
            const int score = std::abs(weight - FC_WEIGHT_REGULAR) + std::abs(slant - FC_SLANT_ROMAN) * 4 +
                              std::abs(width - FC_WIDTH_NORMAL) * 2;
            const std::string path(reinterpret_cast<const char*>(file));
            // Ties go to the first file name, so the choice does not depend on
            // the order of fontconfig's cache.
            if (!found || score < bestScore ||
                (score == bestScore && (path < out->file || (path == out->file && index < out->faceIndex)))) {
                found = true;
                bestScore = score;
                out->file = path;
                out->faceIndex = index;
            }
        }
        FcFontSetDestroy(set);
    }
    if (objects) FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return found;
}

bool findByName(const char* name, FontChoice* out) {
    if (!name || !*name) return false;
    return findExact(FC_POSTSCRIPT_NAME, name, out) || findExact(FC_FULLNAME, name, out) ||
           findExact(FC_FAMILY, name, out);
}

bool findWithAlias(Renderer& r, const char* name, FontChoice* out) {
    if (findByName(name, out)) return true;
    if (!name) return false;
    for (const auto& alias : r.aliases) {
        if (strcasecmp(alias.first.c_str(), name) == 0 && findByName(alias.second.c_str(), out)) return true;
    }
    return false;
}

// Whatever fontconfig offers for sans-serif: the last step of the chain.
bool findSystemFont(FontChoice* out) {
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif"));
    if (!pattern) return false;
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    bool found = false;
    if (match) {
        FcChar8* file = nullptr;
        if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
            int index = 0;
            FcPatternGetInteger(match, FC_INDEX, 0, &index);
            out->file = reinterpret_cast<const char*>(file);
            out->faceIndex = index;
            found = true;
        }
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return found;
}

// A name that is the path of a font file (".ttf", ".ttc" or ".otf", any
// case) names that file, when it exists.
bool findFontFile(const char* name, FontChoice* out) {
    if (!name || !std::strchr(name, '/')) return false;
    const std::size_t n = std::strlen(name);
    if (n < 4) return false;
    const char* ext = name + n - 4;
    if (strcasecmp(ext, ".ttf") != 0 && strcasecmp(ext, ".ttc") != 0 && strcasecmp(ext, ".otf") != 0) return false;
    struct stat st;
    if (::stat(name, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    out->file = name;
    out->faceIndex = 0;
    return true;
}

FontChoice resolveLocked(Renderer& r, const char* fontName) {
    readSettings(r);
    FontChoice choice;
    if (!ensureFontconfig(r)) return choice;
    const std::string key = fontName ? fontName : "";
    auto it = r.resolved.find(key);
    if (it != r.resolved.end()) return it->second;
    if (findFontFile(fontName, &choice) || findWithAlias(r, fontName, &choice)) {
        choice.exact = true;
    } else if (!findWithAlias(r, kSubstituteFont, &choice) && !findSystemFont(&choice)) {
        choice = FontChoice();
    }
    r.resolved[key] = choice;
    return choice;
}

// FreeType reads a face through these, from a descriptor opened here: a font
// file below the write root is opened without following a link planted
// since it was found. FreeType closes the stream when the face goes (or
// fails to open), which closes the descriptor and frees the record.
//
// FreeType asks for a few bytes at a time (a table entry, one glyph's
// outline): the stream keeps the last blocks it read, so a text's glyphs,
// which lie near each other in the file, cost a system call each block
// rather than each piece. A glyph's pieces come from a few places at once
// (its offset in one table, its outline in another): a block each.
struct FontStream {
    FT_StreamRec rec;  // first: FreeType's FT_Stream points here
    static constexpr unsigned long kBlock = 4096;
    static constexpr int kBlocks = 4;
    struct Block {
        unsigned long start = 0;
        unsigned long length = 0;  // 0: empty
        unsigned long used = 0;    // when last read from (a counter)
        unsigned char bytes[kBlock];
    };
    Block blocks[kBlocks];
    unsigned long reads = 0;
};
static_assert(std::is_standard_layout<FontStream>::value, "the record is reached from FreeType's stream");

// pread until count bytes or the end of the file.
unsigned long readAt(int fd, unsigned long offset, unsigned char* buffer, unsigned long count) {
    unsigned long done = 0;
    while (done < count) {
        const ssize_t n = pread(fd, buffer + done, count - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<unsigned long>(n);
    }
    return done;
}

unsigned long readFontStream(FT_Stream stream, unsigned long offset, unsigned char* buffer, unsigned long count) {
    if (count == 0) return offset > stream->size ? 1 : 0;  // a seek: 0 is success
    auto* s = reinterpret_cast<FontStream*>(stream);
    const int fd = static_cast<int>(stream->descriptor.value);
    // Large reads (a whole table) go straight to the caller's buffer.
    if (count >= FontStream::kBlock) return readAt(fd, offset, buffer, count);
    unsigned long done = 0;
    while (done < count) {
        const unsigned long at = offset + done;
        const unsigned long start = at - at % FontStream::kBlock;
        FontStream::Block* block = nullptr;
        FontStream::Block* oldest = &s->blocks[0];
        for (FontStream::Block& b : s->blocks) {
            if (b.length && b.start == start) block = &b;
            if (b.used < oldest->used) oldest = &b;
        }
        if (!block) {
            block = oldest;
            block->start = start;
            block->length = readAt(fd, start, block->bytes, FontStream::kBlock);
        }
        block->used = ++s->reads;
        if (at - start >= block->length) break;  // past the end of the file
        const unsigned long n = std::min(count - done, block->length - (at - start));
        std::memcpy(buffer + done, block->bytes + (at - start), n);
        done += n;
    }
    return done;
}

void closeFontStream(FT_Stream stream) {
    close(static_cast<int>(stream->descriptor.value));
    delete reinterpret_cast<FontStream*>(stream);
}

FT_Face openFaceFile(FT_Library library, const std::string& path, long index) {
    const int fd = clib::file_util::open_found_file(path, O_RDONLY);
    if (fd < 0) return nullptr;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) {
        close(fd);
        return nullptr;
    }
    auto* record = new FontStream();
    FT_Stream stream = &record->rec;
    stream->size = static_cast<unsigned long>(st.st_size);
    stream->descriptor.value = fd;
    stream->read = readFontStream;
    stream->close = closeFontStream;
    FT_Open_Args args{};
    args.flags = FT_OPEN_STREAM;
    args.stream = stream;
    FT_Face face = nullptr;
    if (FT_Open_Face(library, &args, index, &face) != 0) face = nullptr;
    return face;
}

FT_Face openFace(Renderer& r, const FontChoice& choice) {
    if (choice.file.empty()) return nullptr;
    if (!r.library && FT_Init_FreeType(&r.library) != 0) {
        r.library = nullptr;
        return nullptr;
    }
    const std::string key = choice.file + "#" + std::to_string(choice.faceIndex);
    auto it = r.faces.find(key);
    if (it != r.faces.end()) return it->second;
    FT_Face face = openFaceFile(r.library, choice.file, choice.faceIndex);
    if (face && !FT_IS_SCALABLE(face) && face->num_fixed_sizes == 0) {
        FT_Done_Face(face);
        face = nullptr;
    }
    r.faces[key] = face;
    return face;
}

FT_Face fallbackFace(Renderer& r) {
    if (!r.fallbackResolved) {
        r.fallbackResolved = true;
        if (!findWithAlias(r, r.fallbackName.c_str(), &r.fallback)) r.fallback = FontChoice();
    }
    return openFace(r, r.fallback);
}

std::u32string decodeUtf8(const char* text) {
    std::u32string out;
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    while (*s) {
        const unsigned c = *s;
        int extra = 0;
        char32_t cp = 0;
        if (c < 0x80) {
            cp = c;
        } else if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F, extra = 1;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F, extra = 2;
        } else if ((c & 0xF8) == 0xF0) {
            cp = c & 0x07, extra = 3;
        } else {
            out.push_back(0xFFFD);
            ++s;
            continue;
        }
        int i = 1;
        for (; i <= extra; ++i) {
            if ((s[i] & 0xC0) != 0x80) break;
            cp = (cp << 6) | (s[i] & 0x3F);
        }
        if (i <= extra) {
            out.push_back(0xFFFD);
            s += i;
            continue;
        }
        const bool overlong = (extra == 1 && cp < 0x80) || (extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000);
        out.push_back(overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) ? 0xFFFD : cp);
        s += extra + 1;
    }
    return out;
}

// Ideographs and kana may break anywhere, like spaces.
bool breaksAround(char32_t c) {
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x2FFFF);
}

bool isSpace(char32_t c) { return c == ' ' || c == '\t' || c == 0x3000; }

struct Glyph {
    FT_Face face;
    FT_UInt index;
    FT_Pos advance;  // 26.6
    bool space;
    bool ideograph;
};

struct Line {
    std::size_t begin, end;  // glyph range
    FT_Pos width;            // 26.6, trailing spaces excluded
};

struct Layout {
    std::vector<Glyph> glyphs;
    std::vector<Line> lines;
    int lineHeight = 0;
    int ascender = 0;
    std::uint32_t blockWidth = 0;
    std::uint32_t blockHeight = 0;
};

FT_Pos ceil26(FT_Pos v) { return (v + 63) & ~FT_Pos(63); }

bool setFaceSize(FT_Face face, int size) {
    if (FT_IS_SCALABLE(face)) return FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(size)) == 0;
    // Bitmap-only fonts: the nearest strike.
    int best = 0;
    for (int i = 1; i < face->num_fixed_sizes; ++i) {
        if (std::abs(face->available_sizes[i].height - size) < std::abs(face->available_sizes[best].height - size))
            best = i;
    }
    return FT_Select_Size(face, best) == 0;
}

// Sets the size only when it changes: FreeType runs a hinted font's set-up
// program again after every size request, at the next glyph it loads.
bool setSize(Renderer& r, FT_Face face, int size) {
    auto known = r.faceSizes.find(face);
    if (known != r.faceSizes.end() && known->second == size) return true;
    r.faceSizes.erase(face);
    if (!setFaceSize(face, size)) return false;
    r.faceSizes[face] = size;
    return true;
}

// Width of glyphs [begin, end), without the spaces at its end when trimmed.
FT_Pos rangeWidth(const std::vector<Glyph>& glyphs, std::size_t begin, std::size_t end, bool trimSpaces) {
    while (trimSpaces && end > begin && glyphs[end - 1].space) --end;
    FT_Pos width = 0;
    for (std::size_t i = begin; i < end; ++i) width += glyphs[i].advance;
    return width;
}

// The last place in (begin, end] where a line may end: after a space, or
// before or after an ideograph. 0 when there is none.
std::size_t lastBreak(const std::vector<Glyph>& glyphs, std::size_t begin, std::size_t end) {
    for (std::size_t i = end; i > begin; --i) {
        const Glyph& before = glyphs[i - 1];
        if (before.space || before.ideograph) return i;
        if (i < end && glyphs[i].ideograph) return i;
    }
    return 0;
}

// Lays the text out in lines no wider than maxWidth (pixels; 0 = no limit),
// measuring the block as the platform does: the widest line, and the sum of
// each paragraph's height, a paragraph keeping only the lines that fit
// maxHeight when one is given. Words wider than a line break between letters.
bool layoutText(Renderer& r, const char* text, int maxWidth, int maxHeight, const char* fontName, int fontSize,
                Layout* out) {
    const FontChoice choice = resolveLocked(r, fontName);
    FT_Face primary = openFace(r, choice);
    if (!primary) return false;
    if (fontSize <= 0) fontSize = 12;
    FT_Face fallback = fallbackFace(r);
    if (fallback == primary) fallback = nullptr;
    if (!setSize(r, primary, fontSize)) return false;
    if (fallback && !setSize(r, fallback, fontSize)) fallback = nullptr;

    out->lineHeight = static_cast<int>(ceil26(primary->size->metrics.height) >> 6);
    out->ascender = static_cast<int>(ceil26(primary->size->metrics.ascender) >> 6);
    if (out->lineHeight <= 0) out->lineHeight = fontSize;

    const std::u32string chars = decodeUtf8(text);
    const FT_Pos limit = maxWidth > 0 ? FT_Pos(maxWidth) << 6 : 0;
    std::uint64_t blockHeight = 0;
    FT_Pos widest = 0;
    std::vector<Glyph>& glyphs = out->glyphs;

    std::size_t p = 0;
    while (true) {
        std::size_t stop = chars.find(U'\n', p);
        const bool last = stop == std::u32string::npos;
        if (last) stop = chars.size();
        std::size_t paragraphLines = 0;
        std::size_t lineStart = glyphs.size();
        // A line ended by wrapping loses its trailing spaces (they are the
        // break); the last line of a paragraph keeps them.
        auto endLine = [&](std::size_t end, bool wrapped) {
            FT_Pos width = rangeWidth(glyphs, lineStart, end, wrapped);
            if (limit && width > limit) width = rangeWidth(glyphs, lineStart, end, true);
            out->lines.push_back(Line{lineStart, end, width});
            widest = std::max(widest, width);
            ++paragraphLines;
        };
        for (std::size_t i = p; i < stop; ++i) {
            const char32_t c = (chars[i] == U'\r' || chars[i] == U'\t') ? U' ' : chars[i];
            FT_Face face = primary;
            FT_UInt index = FT_Get_Char_Index(primary, c);
            if (index == 0 && fallback) {
                const FT_UInt other = FT_Get_Char_Index(fallback, c);
                if (other) face = fallback, index = other;
            }
            if (index == 0) continue;  // in no font: nothing drawn, no room taken
            FT_Pos advance = 0;
            if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) == 0) advance = face->glyph->advance.x;
            const Glyph glyph{face, index, advance, isSpace(c), breaksAround(c)};
            if (glyph.space && glyphs.size() == lineStart && paragraphLines > 0) continue;  // wrapped-line start
            FT_Pos penWidth = 0;  // the line so far, spaces included
            for (std::size_t g = lineStart; limit && g < glyphs.size(); ++g) penWidth += glyphs[g].advance;
            if (limit && !glyph.space && penWidth + advance > limit && glyphs.size() > lineStart) {
                std::size_t end = glyph.ideograph ? glyphs.size() : lastBreak(glyphs, lineStart, glyphs.size());
                if (end <= lineStart) end = glyphs.size();  // no break point: between letters
                endLine(end, true);
                lineStart = end;
                // Spaces carried over to the new line are dropped.
                while (lineStart < glyphs.size() && glyphs[lineStart].space) glyphs.erase(glyphs.begin() + lineStart);
            }
            glyphs.push_back(glyph);
        }
        endLine(glyphs.size(), false);
        std::size_t kept = paragraphLines;
        if (maxHeight > 0) {
            const std::size_t fit = std::max<std::size_t>(1, static_cast<std::size_t>(maxHeight / out->lineHeight));
            kept = std::min(kept, fit);
        }
        blockHeight += std::uint64_t(kept) * out->lineHeight;
        if (last) break;
        p = stop + 1;
    }
    // An empty text measures as nothing at all.
    if (chars.empty()) {
        out->lines.clear();
        blockHeight = 0;
    }
    out->blockWidth = static_cast<std::uint32_t>(std::min<FT_Pos>(ceil26(widest) >> 6, 0x7FFFFFFF));
    out->blockHeight = static_cast<std::uint32_t>(std::min<std::uint64_t>(blockHeight, 0x7FFFFFFF));
    return true;
}

void blit(const FT_Bitmap& bitmap, int left, int top, unsigned char* pixels, std::uint32_t width,
          std::uint32_t height) {
    for (unsigned row = 0; row < bitmap.rows; ++row) {
        const long y = long(top) + row;
        if (y < 0 || y >= long(height)) continue;
        const unsigned char* src = bitmap.buffer + long(row) * bitmap.pitch;
        for (unsigned col = 0; col < bitmap.width; ++col) {
            const long x = long(left) + col;
            if (x < 0 || x >= long(width)) continue;
            unsigned a;
            if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO) {
                a = (src[col >> 3] & (0x80 >> (col & 7))) ? 255 : 0;
            } else {
                a = src[col];
            }
            unsigned char* p = pixels + (std::size_t(y) * width + std::size_t(x)) * 4;
            if (a > p[3]) p[0] = p[1] = p[2] = p[3] = static_cast<unsigned char>(a);
        }
    }
}

}  // namespace

FontChoice resolveFont(const char* fontName) {
    Renderer& r = renderer();
    std::lock_guard<std::mutex> lock(r.mutex);
    return resolveLocked(r, fontName);
}

void resetTextRenderer() {
    Renderer& r = renderer();
    std::lock_guard<std::mutex> lock(r.mutex);
    for (auto& entry : r.faces) {
        if (entry.second) FT_Done_Face(entry.second);
    }
    r.faces.clear();
    r.faceSizes.clear();
    r.resolved.clear();
    r.fallbackResolved = false;
    r.fallback = FontChoice();
    r.settingsRead = false;
}

bool measureText(const char* utf8, int width, int height, const char* fontName, int fontSize,
                 std::uint32_t* blockWidth, std::uint32_t* blockHeight) {
    if (!utf8) return false;
    Renderer& r = renderer();
    std::lock_guard<std::mutex> lock(r.mutex);
    Layout layout;
    if (!layoutText(r, utf8, width, height, fontName, fontSize, &layout)) return false;
    if (blockWidth) *blockWidth = layout.blockWidth;
    if (blockHeight) *blockHeight = layout.blockHeight;
    return true;
}

bool renderText(const char* utf8, int width, int height, int alignCode, const char* fontName, int fontSize,
                TextBitmap* out) {
    if (!out) return false;
    out->freePixels();
    if (!utf8) return false;
    Renderer& r = renderer();
    std::lock_guard<std::mutex> lock(r.mutex);
    Layout layout;
    if (!layoutText(r, utf8, width, height, fontName, fontSize, &layout)) return false;

    const int vertical = (alignCode >> 4) & 0x0F;
    const int horizontal = alignCode & 0x0F;
    std::int64_t offset = 0;
    if (height > 0 && std::uint32_t(height) > layout.blockHeight) {
        const std::int64_t spare = std::int64_t(height) - layout.blockHeight;
        offset = vertical == 1 ? 0 : vertical == 3 ? spare / 2 : spare;
    }
    const std::uint32_t bw = std::max<std::uint32_t>(layout.blockWidth, width > 0 ? std::uint32_t(width) : 0);
    const std::uint32_t bh = std::max<std::uint32_t>(layout.blockHeight, height > 0 ? std::uint32_t(height) : 0);
    if (!imageSizeAllowed(bw, bh)) return false;
    const std::size_t bytes = std::size_t(bw) * bh * 4;
    auto* pixels = static_cast<unsigned char*>(clib::memory_manager::get_mutable_instance().allocate(bytes));
    if (!pixels) return false;
    std::memset(pixels, 0, bytes);

    for (std::size_t n = 0; n < layout.lines.size(); ++n) {
        const Line& line = layout.lines[n];
        const std::int64_t lineTop = offset + std::int64_t(n) * layout.lineHeight;
        if (lineTop >= std::int64_t(bh)) break;
        const std::int64_t lineWidth = ceil26(line.width) >> 6;
        std::int64_t x0 = 0;
        if (horizontal == 3) x0 = (std::int64_t(bw) - lineWidth) / 2;
        else if (horizontal == 2) x0 = std::int64_t(bw) - lineWidth;
        FT_Pos pen = FT_Pos(x0) << 6;
        const std::int64_t baseline = lineTop + layout.ascender;
        for (std::size_t g = line.begin; g < line.end; ++g) {
            const Glyph& glyph = layout.glyphs[g];
            if (FT_Load_Glyph(glyph.face, glyph.index, FT_LOAD_RENDER) == 0) {
                const FT_GlyphSlot slot = glyph.face->glyph;
                blit(slot->bitmap, static_cast<int>((pen >> 6) + slot->bitmap_left),
                     static_cast<int>(baseline - slot->bitmap_top), pixels, bw, bh);
            }
            pen += glyph.advance;
        }
    }
    out->pixels = pixels;
    out->width = bw;
    out->height = bh;
    return true;
}

}  // namespace platform
}  // namespace engine
