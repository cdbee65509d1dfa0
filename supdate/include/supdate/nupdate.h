#pragma once
// The update protocol on the updater's own session: requests 971 (version
// check) and 972 (file request), replies 973 to 978. Bodies are fixed
// sequences of sio values without names.
#include <cstdint>
#include <string>
#include <vector>

#include "clib/net/sample_handle.h"

namespace clib {
class session;
class npackage;
class sdata_map_reader;
class sistream;
class sostream;
class sio_data;
}  // namespace clib

namespace supdate {

enum : std::uint32_t {
    msg_update_first = 970,
    msg_check_op = 971,
    msg_file_request = 972,
    msg_error_info = 973,
    msg_op_version = 974,
    msg_op_list = 975,
    msg_file_info = 976,
    msg_file_data = 977,
    msg_file_end = 978,
    msg_update_last = 999,
};

// The fixed number of every version check.
constexpr std::uint32_t op_fixed_number = 129;

// The values of a chunk (977): transfer id, offset, length, and its byte
// array (lent by the stream it was read from; got bytes). A chunk whose got
// differs from its length is dropped.
struct file_data_head {
    std::uint32_t transfer_id = 0;
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
    const std::uint8_t* bytes = nullptr;
    std::uint32_t got = 0;
};
// Reads a chunk's values from a memory stream holding its body without
// copying the bytes. False when the byte array cannot be lent in place (the
// caller then reads the values the ordinary way).
bool read_file_data_head(clib::sistream* in, file_data_head& head);

// Base of the records carried in sio maps keyed by small integers.
class nstruct {
public:
    virtual ~nstruct() = default;
    // Passes every pair of the map to set_value; 1.
    virtual int unserial(clib::sdata_map_reader* reader);
    // The fields as a map blob value into the stream; 1 on success.
    virtual int serial_map(clib::sostream* out) const = 0;
    // The fields as raw values in field order.
    virtual int read(clib::sistream* in) = 0;
    virtual int write(clib::sostream* out) const = 0;
    // Sets the field of that id; false for an unknown id.
    virtual bool set_value(std::uint32_t id, const clib::sio_data& value) = 0;
};

// One entry of the file list (975).
class op_data : public nstruct {
public:
    enum : std::uint32_t { key_version = 1, key_kind = 2, key_name = 3, key_size = 4 };
    enum : std::uint8_t { kind_delete = 3 };

    std::uint32_t version = 0;
    std::uint8_t kind = 0;
    std::string name;
    std::uint32_t size = 0;

    int serial_map(clib::sostream* out) const override;
    int read(clib::sistream* in) override;
    int write(clib::sostream* out) const override;
    bool set_value(std::uint32_t id, const clib::sio_data& value) override;
};

// The protocol module: decodes each reply and hands its values on.
class nupdate : public clib::nmodule {
public:
    nupdate() : clib::nmodule(msg_update_first, msg_update_last) {}

    void on_package(clib::session* s, clib::npackage* package) override { dispatch(s, package); }
    // Decodes a reply of 973 to 978 and calls its operation; false for other
    // ids, a missing session or package, and a dropped chunk.
    bool dispatch(clib::session* s, clib::npackage* package);

    virtual bool on_error_info(clib::session* s, clib::npackage* p, const std::string& text1,
                               const std::string& text2) = 0;
    virtual bool on_op_version(clib::session* s, clib::npackage* p, std::uint32_t version,
                               std::uint32_t file_count) = 0;
    virtual bool on_op_list(clib::session* s, clib::npackage* p, const std::vector<op_data>& records) = 0;
    // size is the announced value at full width (a 64-bit integer is not cut).
    virtual bool on_file_info(clib::session* s, clib::npackage* p, const std::string& key, std::uint64_t size,
                              std::uint32_t transfer_id) = 0;
    virtual bool on_file_data(clib::session* s, clib::npackage* p, std::uint32_t transfer_id,
                              std::uint32_t offset, std::uint32_t length, const std::uint8_t* bytes) = 0;
    virtual bool on_file_end(clib::session* s, clib::npackage* p, const std::string& key, std::uint32_t unused,
                             std::uint32_t error) = 0;
    // A chunk whose byte array does not hold its length: it is dropped;
    // got is the count of bytes it did hold. Nothing by default.
    virtual void on_file_data_short(clib::session* /*s*/, clib::npackage* /*p*/, std::uint32_t /*transfer_id*/,
                                    std::uint32_t /*offset*/, std::uint32_t /*length*/, std::uint32_t /*got*/) {}

    // Request senders; nothing is sent without a session. 1 when queued.
    static int send_check_op(clib::session* s, std::uint32_t device_id, std::uint32_t wanted_version,
                             std::uint32_t fixed_number, std::uint32_t channel_id);
    static int send_file_request(clib::session* s, const std::string& key, std::uint32_t device_id,
                                 std::uint32_t offset);

protected:
    ~nupdate() override = default;
};

// The module of the update session: every reply goes to the update manager.
class net_update : public nupdate {
public:
    bool on_error_info(clib::session* s, clib::npackage* p, const std::string& text1,
                       const std::string& text2) override;
    bool on_op_version(clib::session* s, clib::npackage* p, std::uint32_t version,
                       std::uint32_t file_count) override;
    bool on_op_list(clib::session* s, clib::npackage* p, const std::vector<op_data>& records) override;
    bool on_file_info(clib::session* s, clib::npackage* p, const std::string& key, std::uint64_t size,
                      std::uint32_t transfer_id) override;
    bool on_file_data(clib::session* s, clib::npackage* p, std::uint32_t transfer_id, std::uint32_t offset,
                      std::uint32_t length, const std::uint8_t* bytes) override;
    bool on_file_end(clib::session* s, clib::npackage* p, const std::string& key, std::uint32_t unused,
                     std::uint32_t error) override;
    void on_file_data_short(clib::session* s, clib::npackage* p, std::uint32_t transfer_id, std::uint32_t offset,
                            std::uint32_t length, std::uint32_t got) override;

protected:
    ~net_update() override = default;
};

}  // namespace supdate
