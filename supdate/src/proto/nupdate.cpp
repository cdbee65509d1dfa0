/*
 * Decodes incoming update-protocol packages into typed hook calls and encodes the two outgoing
 * requests. dispatch checks the header's message id and reads the body's values in wire order with
 * sio_data_read. It narrows integers through as_u32 or as_u64 and calls the matching on_ hook, and
 * net_update implements every hook by forwarding to the update_manager singleton. op_data records
 * arrive as maps inside a list and are filled key by key through nstruct::unserial and set_value,
 * while read and write give a fixed-order binary form. Outgoing messages go through send_values,
 * which builds one header and one package per call and releases both before returning.
 */
#include "supdate/nupdate.h"

#include <limits>

#include "clib/net/npackage.h"
#include "clib/net/session.h"
#include "clib/sio/sdata_map.h"
#include "clib/sio/sio_data.h"
#include "clib/sio/sio_list.h"
#include "supdate/update_manager.h"

namespace supdate {

namespace {

// Accepts every signed and unsigned integer tag, bool included, so a number is read whatever width
// the sender chose; any other tag, such as a string, gives false.
bool is_integer(std::uint32_t tag) {
    switch (tag) {
    case clib::sio_tag_bool:
    case clib::sio_tag_char:
    case clib::sio_tag_uchar:
    case clib::sio_tag_short:
    case clib::sio_tag_ushort:
    case clib::sio_tag_int:
    case clib::sio_tag_uint:
    case clib::sio_tag_int64:
    case clib::sio_tag_long:
    case clib::sio_tag_uint64:
        return true;
    default:
        return false;
    }
}

// The low 32 bits of an integer value, whatever its integer type.
std::uint32_t as_u32(const clib::sio_data& v) {
    // Non-integer values give 0. to_int64 and then the cast keep the low 32 bits, so a 64-bit
    // 4294967297 reads as 1 and -1 reads as 4294967295.
    return is_integer(v.get_tag()) ? static_cast<std::uint32_t>(v.to_int64()) : 0;
}

// An integer at full width; a negative value reads as the largest size, so
// no cap can be slipped past by a sign or a cut.
std::uint64_t as_u64(const clib::sio_data& v) {
    if (!is_integer(v.get_tag())) return 0;
    // A uint64 is read directly because to_int64 could not hold values above the int64 maximum.
    if (v.get_tag() == clib::sio_tag_uint64) return v.get_uint64();
    std::int64_t x = v.to_int64();
    // Example: an int value of -1 yields 18446744073709551615, which any size cap then refuses.
    return x < 0 ? std::numeric_limits<std::uint64_t>::max() : static_cast<std::uint64_t>(x);
}

// Returns 0 without sending when the session is null or when either the header or the package
// cannot be created.
int send_values(clib::session* s, std::uint32_t id, const std::vector<clib::sio_data>& values) {
    if (!s) return 0;
    clib::npackage_header* h = s->new_header();
    clib::npackage* p = s->new_package();
    int ok = 0;
    if (h && p) {
        h->set_message_id(id);
        p->set_header(h);
        ok = 1;
        // ok stays 1 only if every value wrote; after a failed write the loop still runs, but the
        // send is skipped.
        for (const auto& v : values) ok &= clib::sio_data_write(v, p);
        if (ok) ok = s->send(p);
    }
    // Both references are released on every path, whether the send succeeded, failed or never
    // happened.
    if (p) p->del_ref();
    if (h) h->del_ref();
    return ok;
}

}  // namespace

// Sets the transfer id, offset and length from three values either way, then tries to point
// head.bytes at the chunk in place and set head.got; the return says only whether that in-place
// read succeeded.
bool read_file_data_head(clib::sistream* in, file_data_head& head) {
    clib::sio_data a, b, c;
    clib::sio_data_read(a, in);
    clib::sio_data_read(b, in);
    clib::sio_data_read(c, in);
    head.transfer_id = as_u32(a);
    head.offset = as_u32(b);
    head.length = as_u32(c);
    return clib::sio_read_bytes_in_place(in, head.bytes, head.got) != 0;
}

// ---------------------------------------------------------------------------
// Records

int nstruct::unserial(clib::sdata_map_reader* reader) {
    // A null reader is not an error: the record keeps its defaults and 1 is returned.
    if (!reader) return 1;
    clib::sio_data key;
    clib::sio_data value;
    while (reader->next(key, value)) {
        // Entries with non-integer keys are skipped, and set_value returns false for ids it does
        // not know, so unknown fields pass without failing the record.
        if (is_integer(key.get_tag())) set_value(static_cast<std::uint32_t>(key.to_int64()), value);
    }
    // Always 1: no key or value makes unserial fail.
    return 1;
}

int op_data::serial_map(clib::sostream* out) const {
    clib::sdata_map_writer* w = clib::sdata_map_writer::create();
    // Keys 1 to 4 are written as plain integers; the values are written as unsigned int or
    // unsigned char, which as_u32 reads back.
    w->add(clib::sio_data(1), clib::sio_data(static_cast<unsigned int>(version)));
    w->add(clib::sio_data(2), clib::sio_data(static_cast<unsigned char>(kind)));
    w->add(clib::sio_data(3), clib::sio_data(name));
    w->add(clib::sio_data(4), clib::sio_data(static_cast<unsigned int>(size)));
    // The map is wrapped in a value before the local reference taken by create is dropped.
    clib::sio_data value(static_cast<clib::sdata_map*>(w));
    w->del_ref();
    return clib::sio_data_write(value, out);
}

int op_data::read(clib::sistream* in) {
    if (!in) return 0;
    // Fields are read in the order write emits them; && stops at the first failed read and leaves
    // the later fields as they were.
    return in->read_uint(&version) && in->read_uchar(&kind) && in->read_string(name) && in->read_uint(&size);
}

int op_data::write(clib::sostream* out) const {
    if (!out) return 0;
    // Returns 0 for a null stream or at the first failed write; the field order must match read.
    return out->write_uint(version) && out->write_uchar(kind) && out->write_string(name) && out->write_uint(size);
}

bool op_data::set_value(std::uint32_t id, const clib::sio_data& value) {
    switch (id) {
    case key_version: version = as_u32(value); return true;
    // kind keeps only the low 8 bits, so 257 becomes 1.
    case key_kind: kind = static_cast<std::uint8_t>(as_u32(value)); return true;
    case key_name: name = value.get_string(); return true;
    case key_size: size = as_u32(value); return true;
    // Unknown ids return false and leave the record unchanged.
    default: return false;
    }
}

// ---------------------------------------------------------------------------
// The module

bool nupdate::dispatch(clib::session* s, clib::npackage* package) {
    // A package without a header cannot be routed and is refused.
    if (!s || !package || !package->get_header()) return false;
    std::uint32_t id = package->get_header()->get_message_id();
    // Ids outside msg_error_info..msg_file_end are refused before any of the body is read.
    if (id < msg_error_info || id > msg_file_end) return false;
    // Reading consumes the body; the values hold their own copies, except
    // lazy readers, which borrow it (the package outlives this call).
    auto next = [&](clib::sio_data& v) { clib::sio_data_read(v, package); };
    switch (id) {
    case msg_error_info: {
        clib::sio_data a, b;
        next(a);
        next(b);
        return on_error_info(s, package, a.get_string(), b.get_string());
    }
    case msg_op_version: {
        clib::sio_data a, b;
        next(a);
        next(b);
        return on_op_version(s, package, as_u32(a), as_u32(b));
    }
    case msg_op_list: {
        clib::sio_data_buf list;
        next(list);
        std::vector<op_data> records;
        // A body that is not a list gives an empty records vector, which is still passed on.
        if (clib::sio_list_reader* r = list.get_list_reader()) {
            clib::sio_data_buf element;
            while (r->next(element)) {
                op_data rec;
                // An element that is not a map is still pushed as a default record, so the vector
                // has one entry per list element.
                if (clib::sdata_map_reader* m = element.get_map_reader()) rec.unserial(m);
                records.push_back(rec);
            }
        }
        return on_op_list(s, package, records);
    }
    case msg_file_info: {
        clib::sio_data a, b, c;
        next(a);
        next(b);
        next(c);
        // The size goes through as_u64, so a full 64-bit size survives and a negative one becomes
        // the maximum.
        return on_file_info(s, package, a.get_string(), as_u64(b), as_u32(c));
    }
    case msg_file_data: {
        // The chunk's bytes are lent by the package rather than copied into
        // a value of their own: the receiver copies them once, into the file.
        file_data_head h;
        // d is declared outside the if, so bytes it lends to h.bytes in the fallback path stay
        // alive until on_file_data returns.
        clib::sio_data d;
        if (!read_file_data_head(package, h)) {
            next(d);
            // Fallback when the in-place read fails: the bytes come from a byte-array value, and
            // get_bytearray sets h.got.
            h.bytes = d.get_bytearray(h.got);
        }
        // A chunk whose bytes do not match its length is dropped.
        if (h.got != h.length) {
            // Example: a length of 4096 with 1000 bytes received is reported to the handler with
            // both numbers, and dispatch then returns false.
            on_file_data_short(s, package, h.transfer_id, h.offset, h.length, h.got);
            return false;
        }
        return on_file_data(s, package, h.transfer_id, h.offset, h.length, h.bytes);
    }
    case msg_file_end: {
        clib::sio_data a, b, c;
        next(a);
        next(b);
        next(c);
        // The second value goes, as received, to the hook's parameter named unused.
        return on_file_end(s, package, a.get_string(), as_u32(b), as_u32(c));
    }
    default:
        return false;
    }
}

int nupdate::send_check_op(clib::session* s, std::uint32_t device_id, std::uint32_t wanted_version,
                           std::uint32_t fixed_number, std::uint32_t channel_id) {
    // channel_id is sent as a signed int and the other three as unsigned, in this fixed order.
    return send_values(s, msg_check_op,
                       {clib::sio_data(static_cast<unsigned int>(device_id)),
                        clib::sio_data(static_cast<unsigned int>(wanted_version)),
                        clib::sio_data(static_cast<unsigned int>(fixed_number)),
                        clib::sio_data(static_cast<int>(channel_id))});
}

int nupdate::send_file_request(clib::session* s, const std::string& key, std::uint32_t device_id,
                               std::uint32_t offset) {
    // The key string comes first, then the device id and the offset.
    return send_values(s, msg_file_request,
                       {clib::sio_data(key), clib::sio_data(static_cast<unsigned int>(device_id)),
                        clib::sio_data(static_cast<unsigned int>(offset))});
}

// ---------------------------------------------------------------------------
// The session's module: everything goes to the manager.

bool net_update::on_error_info(clib::session*, clib::npackage*, const std::string& text1,
                               const std::string& text2) {
    // Session and package are ignored; each net_update hook forwards its values to the
    // update_manager singleton and reports success.
    update_manager::instance().error_info(text1, text2);
    return true;
}

bool net_update::on_op_version(clib::session*, clib::npackage*, std::uint32_t version, std::uint32_t file_count) {
    update_manager::instance().op_version(version, file_count);
    return true;
}

bool net_update::on_op_list(clib::session*, clib::npackage*, const std::vector<op_data>& records) {
    update_manager::instance().op_list(records);
    return true;
}

bool net_update::on_file_info(clib::session*, clib::npackage*, const std::string& key, std::uint64_t size,
                              std::uint32_t transfer_id) {
    update_manager::instance().file_info(key, size, transfer_id);
    return true;
}

bool net_update::on_file_data(clib::session*, clib::npackage*, std::uint32_t transfer_id, std::uint32_t offset,
                              std::uint32_t length, const std::uint8_t* bytes) {
    update_manager::instance().file_data(transfer_id, offset, length, bytes);
    return true;
}

void net_update::on_file_data_short(clib::session*, clib::npackage*, std::uint32_t transfer_id, std::uint32_t offset,
                                    std::uint32_t length, std::uint32_t got) {
    // Returns nothing; dispatch itself returns false after this call.
    update_manager::instance().file_data_short(transfer_id, offset, length, got);
}

bool net_update::on_file_end(clib::session*, clib::npackage*, const std::string& key, std::uint32_t unused,
                             std::uint32_t error) {
    update_manager::instance().file_end(key, unused, error);
    return true;
}

}  // namespace supdate
