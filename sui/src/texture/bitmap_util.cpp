/*
 * Loads images into bitmap_info records and turns them into GL textures in two steps. load_by_file
 * resolves a name to a file on disk or, when the path comes back empty, to an entry in the
 * resource database. It hands the bytes to load_by_filestream, which decodes them by format (taken
 * from the extension by get_format_by_name) into one holder field of the record. create_texture
 * then builds a Texture2D from the first holder set, drops that holder and releases any database
 * entry and region kept for in-place data. release_info frees whatever a record still holds. The
 * largest texture side is shared atomically; it is read from GL once, with a platform default
 * before that.
 */
#include "sui/texture/bitmap_util.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "clib/base/log.h"
#include "clib/file/anchored_paths.h"
#include "clib/file/file_header.h"
#include "clib/file/file_util.h"
#include "clib/file/paths.h"
#include "clib/filedb/file_db.h"
#include "engine/platform/image_decoder.h"
#include "engine/textures/texture2d.h"
#include "engine/textures/texture_compressed.h"
#include "engine/textures/texture_pvr.h"

namespace sui {
namespace bitmap_util {
namespace {

// Zero means not yet known, and get_max_texture_side then falls back to the platform limit.
std::atomic<std::uint32_t> max_side{0};

// Keeps the last ten characters, lowercased, which is enough for ".jpeg.ccz". For example,
// "UI/Bg.PVR.CCZ" becomes "bg.pvr.ccz".
std::string tail_lower(const char* name) {
    std::string tail(name);
    if (tail.size() > 10) tail.erase(0, tail.size() - 10);
    for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return tail;
}

bool ends_with(const std::string& s, const char* suffix) {
    const std::size_t n = std::strlen(suffix);
    return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

// Big-endian reads, the byte order PNG and JPEG headers use.
std::uint32_t be16(const std::uint8_t* p) { return std::uint32_t(p[0]) << 8 | p[1]; }
std::uint32_t be32(const std::uint8_t* p) { return be16(p) << 16 | be16(p + 2); }

// Below the write root no link is followed, cached place or not.
bool read_whole_file(const std::string& path, std::vector<std::uint8_t>& out) {
    std::string bytes;
    if (!clib::file_util::read_found_file(path, bytes)) return false;
    out.assign(bytes.begin(), bytes.end());
    return true;
}

// On failure the holder is released, the slot is left unchanged and false is returned. inflate
// selects the minz mode for the .ccz variants.
template <class Holder>
bool load_holder(Holder*& slot, const void* data, std::uint32_t size, bool inflate, const char* what) {
    auto* holder = new Holder();
    const int mode = inflate ? engine::CompressedTextureHolder::kDataMinz : engine::CompressedTextureHolder::kDataRaw;
    if (!holder->initWithData(data, static_cast<int>(size), mode, 0, 0, false)) {
        holder->release();
        clib::debug_log("[bitmap_util] %s %s initWithContentsOfData failed\n", "load_by_filestream", what);
        return false;
    }
    slot = holder;
    return true;
}

template <class Holder>
bool load_holder_file(Holder*& slot, const std::string& path) {
    auto* holder = new Holder();
    if (!holder->initWithContentsOfFile(path.c_str(), false)) {
        holder->release();
        return false;
    }
    slot = holder;
    return true;
}

// Reuses the caller's texture or makes a new one, then hands the holder over through the adopt
// member function. On failure the holder stays in the record.
template <class Holder, class Adopt>
std::uint32_t make_from_holder(bitmap_info* record, Holder*& holder, engine::Texture2D* texture, Adopt adopt,
                               const char* name, const char* unsupported) {
    if (!holder->createGLTexture()) {
        clib::debug_log("[bitmap_util] %s %s createGLTexture failed\n", "create_texture", name);
        if (unsupported) clib::debug_log("%s", unsupported);
        return 0;
    }
    engine::Texture2D* t = texture ? texture : new engine::Texture2D();
    (t->*adopt)(holder);
    // After adoption the holder's data and reference are released, and the record's field is
    // nulled through the reference.
    holder->releaseData();
    holder->release();
    holder = nullptr;
    record->texture = t;
    return 1;
}

}  // namespace

// Relaxed ordering: only the value itself is shared.
void set_max_texture_side(std::uint32_t side) { max_side.store(side, std::memory_order_relaxed); }

std::uint32_t get_max_texture_side() {
    const std::uint32_t side = max_side.load(std::memory_order_relaxed);
    return side ? side : engine::platform::kMaxImageSide;
}

// Queries GL only while no side is known, which needs a current GL context. A non-positive answer
// leaves 0, so the default still applies.
void refresh_max_texture_side() {
    if (max_side.load(std::memory_order_relaxed)) return;
    GLint side = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &side);
    if (side > 0) set_max_texture_side(static_cast<std::uint32_t>(side));
}

std::uint32_t get_format_by_name(const char* name) {
    if (!name) return decode_unknown;
    const std::string tail = tail_lower(name);
    static const struct {
        const char* ext;
        std::uint32_t format;
    } table[] = {{".png", decode_png}, {".jpg", decode_jpeg}, {".jpeg", decode_jpeg}, {".tga", decode_tga},
                 {".pvr", decode_pvr}, {".dds", decode_dds},  {".ati", decode_ati},   {".pkm", decode_etc}};
    // Matches by substring, and the first row in table order wins. For example, "a.pvr.ccz"
    // matches ".pvr" and returns decode_pvr + 1, the value treated as the .ccz variant.
    for (const auto& row : table) {
        if (tail.find(row.ext) == std::string::npos) continue;
        // A compressed container of a format that has a container variant.
        if (ends_with(tail, ".ccz") && (row.format == decode_pvr || row.format == decode_dds ||
                                        row.format == decode_ati || row.format == decode_etc))
            return row.format + 1;
        return row.format;
    }
    return decode_unknown;
}

// Reads only PNG and JPEG headers. PNG keeps width and height at bytes 16 and 20 of the IHDR
// chunk. A JPEG is walked marker by marker until a start-of-frame marker, which holds height and
// then width.
bool read_image_size(const void* data, std::uint32_t size, std::uint32_t& width, std::uint32_t& height) {
    const auto* b = static_cast<const std::uint8_t*>(data);
    if (!b) return false;
    switch (engine::platform::detectImageFormat(data, size)) {
    case engine::platform::ImageFormat::PNG:
        if (size < 24 || std::memcmp(b + 12, "IHDR", 4) != 0) return false;
        width = be32(b + 16);
        height = be32(b + 20);
        return true;
    case engine::platform::ImageFormat::JPEG: {
        std::uint32_t pos = 2;
        // Four bytes must remain for the marker and its length.
        while (pos + 4 <= size) {
            if (b[pos] != 0xFF) return false;
            const std::uint8_t marker = b[pos + 1];
            if (marker == 0xFF) {
                ++pos;
                continue;
            }
            // Fill bytes and markers that have no length field are stepped over.
            if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
                pos += 2;
                continue;
            }
            const std::uint32_t length = be16(b + pos + 2);
            const bool sof = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
            if (sof) {
                if (pos + 9 > size) return false;
                height = be16(b + pos + 5);
                width = be16(b + pos + 7);
                return true;
            }
            // The length counts its own two bytes, so a value below 2 would not advance.
            if (length < 2) return false;
            pos += 2 + length;
        }
        return false;
    }
    default:
        return false;
    }
}

// Returns 1 with one holder field set, or 0 with nothing set. PNG and JPEG images larger than the
// largest texture side are refused before decoding. A header that cannot be read does not refuse
// the image; the decoder decides.
std::uint32_t load_by_filestream(const void* data, std::uint32_t size, std::uint32_t format, bitmap_info& out) {
    if (!data || size == 0) return 0;
    switch (format) {
    case decode_png:
    case decode_jpeg: {
        std::uint32_t w = 0, h = 0;
        const std::uint32_t limit = get_max_texture_side();
        if (read_image_size(data, size, w, h) && (w > limit || h > limit)) {
            clib::debug_log("[bitmap_util] image %ux%u larger than the largest texture %u\n", w, h, limit);
            return 0;
        }
        auto* image = new engine::Image();
        if (!image->initWithImageData(data, static_cast<int>(size),
                                      format == decode_png ? engine::Image::kFmtPng : engine::Image::kFmtJpg)) {
            // A failed decode releases the image, so out is left untouched.
            image->release();
            if (format == decode_jpeg) clib::debug_log("load jpg image failed.\n");
            return 0;
        }
        out.image = image;
        return 1;
    }
    case decode_tga:
        clib::debug_log("error unsupported image format : tga.");
        return 0;
    case decode_pvr:
    case decode_pvr_ccz: {
        auto* pvr = new engine::TexturePVR();
        const int mode = format == decode_pvr ? engine::TexturePVR::kDataPVR : engine::TexturePVR::kDataCCZ;
        if (!pvr->initWithData(data, static_cast<int>(size), mode, 0, 0, false)) {
            pvr->release();
            clib::debug_log(format == decode_pvr ? "[bitmap_util] %s pvr tex initWithContentsOfData failed\n"
                                                 : "[bitmap_util] %s pvr_ccz tex initWithContentsOfData failed\n",
                            "load_by_filestream");
            return 0;
        }
        out.pvr = pvr;
        return 1;
    }
    case decode_ati:
    // The .ccz variants are inflated while loading.
    case decode_ati_ccz: return load_holder(out.ati, data, size, format == decode_ati_ccz, "patitex") ? 1 : 0;
    case decode_dds:
    case decode_dds_ccz: return load_holder(out.dds, data, size, format == decode_dds_ccz, "pddstex") ? 1 : 0;
    case decode_etc:
    case decode_etc_ccz: return load_holder(out.etc, data, size, format == decode_etc_ccz, "petctex") ? 1 : 0;
    default:
        clib::debug_log("error unsupported format %d\n", static_cast<int>(format));
        return 0;
    }
}

// A path lookup failure gives 0. A non-empty path is read from disk; an empty one sends the lookup
// to the resource database.
std::uint32_t load_by_file(const char* name, bitmap_info& out) {
    if (!name) return 0;
    std::string full;
    if (!clib::get_file_path(name, full)) return 0;
    const std::uint32_t format = get_format_by_name(name);
    if (!full.empty()) {
        switch (format) {
        case decode_png:
        case decode_jpeg: {
            std::vector<std::uint8_t> bytes;
            // The file header is skipped, and a file no longer than the header is refused.
            if (!read_whole_file(full, bytes) || bytes.size() <= clib::file_util::file_header_size) return 0;
            return load_by_filestream(bytes.data() + clib::file_util::file_header_size,
                                      static_cast<std::uint32_t>(bytes.size() - clib::file_util::file_header_size),
                                      format, out);
        }
        case decode_tga: {
            engine::tImageTGA* tga = engine::tgaLoad(full.c_str());
            if (!tga) return 0;
            if (tga->status != engine::TGA_OK) {
                engine::tgaDestroy(tga);
                return 0;
            }
            out.tga = tga;
            return 1;
        }
        case decode_pvr:
        case decode_pvr_ccz: {
            auto* pvr = new engine::TexturePVR();
            // On failure the holder has released itself.
            if (!pvr->initWithContentsOfFile(full.c_str(), false, clib::file_util::file_header_size)) return 0;
            out.pvr = pvr;
            return 1;
        }
        case decode_dds:
        case decode_dds_ccz: return load_holder_file(out.dds, full) ? 1 : 0;
        case decode_ati:
        case decode_ati_ccz: return load_holder_file(out.ati, full) ? 1 : 0;
        case decode_etc:
        case decode_etc_ccz: return load_holder_file(out.etc, full) ? 1 : 0;
        default: return 0;
        }
    }
    // In "res.dat": the entry (and a region when it spans pages) stays with
    // the record until the texture is made, as compressed data is read in
    // place.
    clib::file_read_db* db = clib::file_db_manager::get_instance().acquire_db(clib::resource_db_name);
    // Without the database, nothing can be loaded.
    if (!db) return 0;
    clib::file_chunk_wrap* entry = db->find(name);
    const void* data = nullptr;
    clib::file_util::gmap_region* region = nullptr;
    std::uint32_t size = 0;
    if (entry) {
        size = entry->get_size();
        std::uint64_t available = 0;
        // If the entry's bytes are not all available at one address, a region is mapped over the
        // entry's offset instead.
        data = entry->get_address(0, size, available);
        if (!data || available != size) {
            data = nullptr;
            region = db->create_region(static_cast<std::uint32_t>(entry->get_record().offset), size);
            if (region) data = region->get_address(0);
        }
    }
    // The database reference is dropped, while the entry and region stay with the record.
    db->del_ref();
    out.entry = entry;
    out.region = region;
    // release_info also drops the entry, the region and any partly set holder.
    if (!data || !load_by_filestream(data, size, format, out)) {
        release_info(out);
        return 0;
    }
    return 1;
}

// Only the first holder set is used, in the order image, tga, pvr, dds, ati, etc. A given texture
// is reused. Returns 1 when the texture was made.
std::uint32_t create_texture(bitmap_info* record, engine::Texture2D* texture) {
    if (!record) return 0;
    std::uint32_t made = 0;
    if (record->image) {
        // Reads the GL limit, if still unknown, before the first image texture.
        refresh_max_texture_side();
        engine::Texture2D* t = texture ? texture : new engine::Texture2D();
        // A failing initWithImage has released the texture itself.
        record->texture = t->initWithImage(record->image) ? t : nullptr;
        record->image->release();
        record->image = nullptr;
        made = record->texture ? 1 : 0;
    } else if (record->tga) {
        engine::tImageTGA* tga = record->tga;
        engine::Texture2DPixelFormat pf = engine::kTexture2DPixelFormat_RGBA8888;
        // A 24-bit TGA maps to RGB888 and a 32-bit one to RGBA8888. Any other depth returns 0 and
        // leaves tga, entry and region in the record.
        if (tga->pixelDepth == 24) {
            pf = engine::kTexture2DPixelFormat_RGB888;
        } else if (tga->pixelDepth != 32) {
            std::printf("error unsupported tga pixelDepth %d\n", tga->pixelDepth);
            return 0;
        }
        engine::Texture2D* t = texture ? texture : new engine::Texture2D();
        if (t->initWithData(tga->imageData, pf, tga->width, tga->height, engine::Size(tga->width, tga->height))) {
            record->texture = t;
            made = 1;
        } else if (!texture) {
            t->release();
        }
        engine::tgaDestroy(tga);
        record->tga = nullptr;
    } else if (record->pvr) {
        made = make_from_holder(record, record->pvr, texture, &engine::Texture2D::initWithTexturePVR, "pvrtex",
                                "error unsupported pvr texture data.\n");
    } else if (record->dds) {
        made = make_from_holder(record, record->dds, texture, &engine::Texture2D::initWithTextureDDS, "pddstex",
                                "error unsupported dds texture data.\n");
    } else if (record->ati) {
        made = make_from_holder(record, record->ati, texture, &engine::Texture2D::initWithTextureATI, "patitex",
                                "error unsupported ati texture data.\n");
    } else if (record->etc) {
        made = make_from_holder(record, record->etc, texture, &engine::Texture2D::initWithTextureETC, "petctex",
                                nullptr);
    }
    // In-place data is no longer needed once the texture exists.
    if (record->region) record->region->del_ref();
    if (record->entry) record->entry->del_ref();
    record->region = nullptr;
    record->entry = nullptr;
    return made;
}

// Frees every field that is set and nulls all of them, so a second call finds nothing to do.
void release_info(bitmap_info& record) {
    if (record.image) record.image->release();
    if (record.tga) engine::tgaDestroy(record.tga);
    if (record.pvr) record.pvr->release();
    if (record.dds) record.dds->release();
    if (record.ati) record.ati->release();
    if (record.etc) record.etc->release();
    if (record.region) record.region->del_ref();
    if (record.entry) record.entry->del_ref();
    record.image = nullptr;
    record.tga = nullptr;
    record.pvr = nullptr;
    record.dds = nullptr;
    record.ati = nullptr;
    record.etc = nullptr;
    record.region = nullptr;
    record.entry = nullptr;
}

}  // namespace bitmap_util
}  // namespace sui
